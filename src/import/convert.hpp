#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_options.hpp"
#include "math/colour.hpp"
#include "scene/io/scene_read.hpp"
#include "scene/scene.hpp"

namespace wireview {

// One placement of a mesh as the import library hands it over, already in
// the viewer's world coordinates (its node transforms and the axis turn
// applied). Indices refer to its vertices; they are checked, so a damaged
// file cannot make the converter read outside them.
struct MeshInput {
  std::string name;                         // empty: "mesh N"
  std::size_t mesh = 0;                     // the file's mesh this places (placements share it)
  std::vector<float> positions;             // x, y, z of each vertex
  std::vector<Colour> colours;              // one per vertex, or none
  std::vector<std::uint32_t> face_sizes;    // vertices of each polygon (3 or more)
  std::vector<std::uint32_t> face_indices;  // the polygons' vertices, one after another
  std::vector<std::uint32_t> lines;         // segments: two vertex indices each
  std::vector<std::uint32_t> points;        // point primitives: one vertex index each
  // One per vertex, or none. A labelled vertex is a point of its own, never
  // joined with another at the same place: the label names it (a joint of a
  // skeleton), and two joints at one place are still two joints.
  std::vector<std::string> labels;

  std::size_t VertexCount() const { return positions.size() / 3; }
  // A mesh without faces or segments is a point cloud: its vertices are dots.
  bool IsPointCloud() const { return face_sizes.empty() && lines.empty(); }
};

// The largest number of points one object holds: indices are 16 bits.
inline constexpr int kMaxObjectPoints = kMaxUpper + 1;
// The most points a scene holds: every slot full.
inline constexpr long kMaxModelPoints = long{kSlotCount} * kMaxObjectPoints;

// The reason for a model with nothing to draw.
inline constexpr std::string_view kNoGeometry = "the file holds no geometry to show";

// The reason for a model of more points than a scene holds, `joints` of
// them the joints of its skeletons.
std::string TooManyPoints(std::uint64_t points, std::uint64_t joints = 0);

// The reason for a model of more faces (triangles, once its polygons are
// cut) than a scene holds.
std::string TooManyFaces(std::uint64_t faces);

// The number of distinct positions among `xyz` (x, y, z of each vertex),
// -0 and +0 alike, as the converter joins them; positions that are not
// finite numbers are not counted.
std::size_t DistinctPositions(std::span<const float> xyz);

// The colours given in turn to meshes without vertex colours: dark enough to
// stand out on the light grey background, and far enough apart to tell
// neighbouring objects apart.
inline constexpr std::array<Colour, 8> kMeshPalette = {
    RGB(20, 60, 170), RGB(170, 25, 25), RGB(0, 105, 40),  RGB(115, 35, 150),
    RGB(150, 85, 0),  RGB(0, 110, 130), RGB(190, 0, 110), RGB(55, 55, 55),
};

// The colour of a skeleton's joints and bones: a bright orange, lighter and
// more saturated than any colour of the palette, so that a stick figure stands
// apart from the meshes around it.
inline constexpr Colour kSkeletonColour = RGB(230, 90, 0);

// A colour of the import library (channels 0 to 1) as a scene colour; values
// outside the range are clamped, NaN is 0.
Colour PackColour(float red, float green, float blue);

// Builds the scene of a model through AllocPoints, SetPoint, LinkPoints and
// AddFace. Coincident vertices of a placement are joined; every face's
// boundary and every segment is drawn once, from the lower point index to the
// higher, whatever `options.edges` and `options.crease_degrees` say (those
// are the drawing's: it chooses the edges a frame shows); every polygon is
// kept as triangles that cover it (triangulate.hpp), faces that hide and are
// never drawn; a point cloud's vertices are dots, and those that are not
// finite numbers are left out (with a warning). Labelled vertices are not
// joined, and each point keeps its vertex's label. The placements fill objects
// of up to kMaxObjectPoints points in turn, a large one spread over several,
// so any model of up to kMaxModelPoints points fits; where a mesh is spread,
// an edge's object holds its faces too (convert.cpp, Pack). Unless `keep_units`, the model
// is scaled so that its largest side is 2, each object is centred on its own
// points, and the whole is placed in front of the start camera so that it
// fills about two thirds of the view. No object flies.
SceneReadResult ConvertMeshes(const std::vector<MeshInput>& meshes, const ImportOptions& options);

}  // namespace wireview
