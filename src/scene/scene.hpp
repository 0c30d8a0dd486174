#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "math/colour.hpp"
#include "math/error.hpp"
#include "math/vector.hpp"
#include "scene/drawing_style.hpp"

namespace wireview {

// One point's outgoing edges: entry k set means an edge from this point to
// point k of the same object. The array has a fixed number of entries, like a
// row of flags, but only the set entries are stored, as a sorted list of
// their indices, so that a mesh of 32,767 points costs memory and frame time
// in proportion to its edges, not to the square of its points. An array that
// was never allocated has no entries and no last index.
class LinkFlags {
 public:
  bool allocated() const { return allocated_; }
  void Allocate(int count);  // count entries, all false
  std::int16_t UBound() const;
  bool Get(int k) const;
  void Set(int k);
  void ClearAll();

  // The set entries in increasing order.
  std::span<const std::int16_t> targets() const { return targets_; }

  // Calls f(k) for every set entry, in increasing k.
  template <typename F>
  void ForEachSet(F&& f) const {
    for (const std::int16_t k : targets_) f(k);
  }

 private:
  void Check(int k) const;
  std::vector<std::int16_t> targets_;
  int count_ = 0;
  bool allocated_ = false;
};

struct ScenePoint {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  Colour Color = 0;
  LinkFlags Links;
  std::string Label;
};

// An object's points: unallocated until the object is first sized.
class PointArray {
 public:
  bool allocated() const { return allocated_; }
  void Allocate(int count) {
    items_.assign(static_cast<std::size_t>(count), ScenePoint{});
    allocated_ = true;
  }
  std::int16_t UBound() const {
    if (!allocated_) Raise(ErrorKind::SubscriptOutOfRange);
    return static_cast<std::int16_t>(items_.size() - 1);
  }
  ScenePoint& At(int index) {
    if (!allocated_ || index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
      Raise(ErrorKind::SubscriptOutOfRange);
    }
    return items_[static_cast<std::size_t>(index)];
  }
  const ScenePoint& At(int index) const { return const_cast<PointArray*>(this)->At(index); }
  // Unchecked access for the renderer, which reads allocated objects only.
  const ScenePoint& operator[](std::size_t index) const { return items_[index]; }
  std::size_t size() const { return items_.size(); }
  // All the points at once, for a renderer that projects a block at a time.
  std::span<const ScenePoint> items() const { return items_; }

 private:
  std::vector<ScenePoint> items_;
  bool allocated_ = false;
};

// A triangle of an object's own points, by their indices. Faces are never
// drawn: they only hide what lies behind them (a line drawing with hidden
// lines removed or dashed, and the outline's silhouettes). A model keeps its
// surfaces as faces; the built-in scene, point clouds and line files have
// none.
struct Face {
  std::int16_t a = 0;
  std::int16_t b = 0;
  std::int16_t c = 0;
  friend bool operator==(const Face&, const Face&) = default;
};
static_assert(sizeof(Face) == 6);

struct SceneObject {
  Vector Pos;
  PointArray Points;
  bool Visible = false;
  std::string Name;
  std::vector<Face> faces;
};

inline constexpr int kSlotCount = 101;  // slots 0 to 100
using SceneTable = std::array<SceneObject, kSlotCount>;

// The slot of no object: a scene in which nothing flies.
inline constexpr int kNoFlight = -1;

// A whole scene as it is loaded: the table, and the object that Enter's
// flight moves, if any. In the built-in scene that is the viper; a scene
// file names its own or none, and an imported model never has one.
struct Scene {
  SceneTable Objects;
  int flight_slot = kNoFlight;
  SceneStyle style;
  // The vertices of the model file the scene was imported from, each
  // position once; 0 for a scene that was not imported.
  std::uint64_t model_vertices = 0;
};

// The highest upper bound AllocPoints accepts: point and link loops count in
// 16 bits.
inline constexpr int kMaxUpper = 32766;

SceneObject& SlotAt(SceneTable& objects, int slot);

void AllocPoints(SceneTable& objects, int slot, int upper);
void SetPoint(SceneTable& objects, int slot, int index, float x, float y, float z, Colour colour,
              const std::string& label);
void LinkPoints(SceneTable& objects, int slot, int from, int to);
// Adds the triangle of points a, b and c of the object (each within its
// points, all three different); a subscript error otherwise. AllocPoints
// removes an object's faces with its points.
void AddFace(SceneTable& objects, int slot, int a, int b, int c);
void ClearLinks(SceneTable& objects, int slot, int point);
// Moves the object's points so that their mean is at its origin, the mean
// taken in double over the points in order; returns the mean taken away.
// Pos is left as it is.
Vector CenterObject(SceneObject& object);

}  // namespace wireview
