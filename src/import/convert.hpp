#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/scalar.hpp"
#include "scene/scene.hpp"

namespace wireview {

enum class EdgeMode { All, Feature };

// How a foreign model becomes a scene.
struct ImportOptions {
  // Keep the file's coordinates instead of fitting the model into the start
  // camera's view.
  bool keep_units = false;
  EdgeMode edges = EdgeMode::All;
  // With EdgeMode::Feature, an edge between two faces is kept when their
  // normals differ by more than this many degrees.
  double crease_degrees = 30.0;
};

// One mesh as the import library hands it over, already in the file's world
// coordinates (its node transforms applied). Indices refer to its vertices;
// they are checked, so a damaged file cannot make the converter read outside
// them.
struct MeshInput {
  std::string name;                         // empty: "mesh N"
  std::vector<float> positions;             // x, y, z of each vertex
  std::vector<Colour> colours;              // one per vertex, or none
  std::vector<std::uint32_t> face_sizes;    // vertices of each polygon (3 or more)
  std::vector<std::uint32_t> face_indices;  // the polygons' vertices, one after another
  std::vector<std::uint32_t> lines;         // segments: two vertex indices each
  std::vector<std::uint32_t> points;        // point primitives: one vertex index each

  std::size_t VertexCount() const { return positions.size() / 3; }
};

struct ConvertResult {
  std::unique_ptr<SceneTable> table;  // null on failure
  std::string error;                  // one line, empty on success
  bool ok() const { return table != nullptr; }
};

// The largest number of points one object holds: indices are 16 bits.
inline constexpr int kMaxObjectPoints = kMaxUpper + 1;

// The colours given in turn to meshes without vertex colours: dark enough to
// stand out on the light grey background, and far enough apart to tell
// neighbouring objects apart.
inline constexpr std::array<Colour, 8> kMeshPalette = {
    RGB(20, 60, 170), RGB(170, 25, 25), RGB(0, 105, 40),  RGB(115, 35, 150),
    RGB(150, 85, 0),  RGB(0, 110, 130), RGB(190, 0, 110), RGB(55, 55, 55),
};

// A colour of the import library (channels 0 to 1) as a scene colour; values
// outside the range are clamped, NaN is 0.
Colour PackColour(float red, float green, float blue);

// Builds the scene of a model, one object per mesh in order (a mesh of more
// than kMaxObjectPoints points becomes several), through AllocPoints,
// SetPoint and LinkPoints. Coincident vertices of a mesh are joined; every
// face's boundary and every segment is drawn once, from the lower point
// index to the higher. Unless `keep_units`, the model is scaled so that its
// largest side is 2, each object is centred on its own points, and the whole
// is placed in front of the start camera so that it fills about two thirds
// of the view.
ConvertResult ConvertMeshes(const std::vector<MeshInput>& meshes, const ImportOptions& options);

}  // namespace wireview
