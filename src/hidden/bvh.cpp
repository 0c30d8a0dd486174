/*
 * Builds a bounding-volume hierarchy over the usable faces of an object. BuildFaceBvh filters the
 * faces, computes their normals and makes a light sorting item for each; Builder then splits the
 * items recursively, reordering them in place while it appends nodes depth first. Afterwards the
 * triangles are copied out in the items' final order, so that a leaf's range indexes them
 * directly.
 */
#include "hidden/bvh.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace wireview::hidden {
namespace {

constexpr int kLeafSize = 4;
// From this depth on, splits halve the count, which bounds the depth however unevenly the faces
// lie.
constexpr int kMiddleSplitDepth = 48;

// A face being sorted into the hierarchy: its box and the centre of the box.
struct Item {
  float lo[3];
  float hi[3];
  float centre[3];
  std::int32_t triangle;
};

class Builder {
 public:
  Builder(std::vector<Item>& items, std::vector<BvhNode>& nodes) : items_(items), nodes_(nodes) {}

  // The largest magnitude of any coordinate of the root box.
  double extent() const { return extent_; }

  // Needs a range that is not empty, as the boxes start from its first item. The node is addressed
  // by index throughout, because the recursive calls append to `nodes_` and may move its storage.
  void Build(std::size_t begin, std::size_t end, int depth) {
    const std::size_t index = nodes_.size();
    nodes_.push_back(BvhNode{});
    float lo[3] = {items_[begin].lo[0], items_[begin].lo[1], items_[begin].lo[2]};
    float hi[3] = {items_[begin].hi[0], items_[begin].hi[1], items_[begin].hi[2]};
    float clo[3] = {items_[begin].centre[0], items_[begin].centre[1], items_[begin].centre[2]};
    float chi[3] = {clo[0], clo[1], clo[2]};
    for (std::size_t i = begin + 1; i < end; ++i) {
      const Item& item = items_[i];
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], item.lo[a]);
        hi[a] = std::max(hi[a], item.hi[a]);
        clo[a] = std::min(clo[a], item.centre[a]);
        chi[a] = std::max(chi[a], item.centre[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      nodes_[index].centre[a] = 0.5F * (lo[a] + hi[a]);
      nodes_[index].half[a] = 0.5F * (hi[a] - lo[a]);
    }
    // Index 0 is the root only if `nodes_` was empty at the first call.
    if (index == 0) {
      for (int a = 0; a < 3; ++a) {
        extent_ =
            std::max({extent_, std::fabs(static_cast<double>(lo[a])), std::fabs(static_cast<double>(hi[a]))});
      }
    }
    const std::size_t count = end - begin;
    if (count <= static_cast<std::size_t>(kLeafSize)) {
      nodes_[index].first = static_cast<std::int32_t>(begin);
      nodes_[index].count = static_cast<std::int32_t>(count);
      return;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (chi[a] - clo[a] > chi[axis] - clo[axis]) axis = a;
    }
    // The middle of the centres' box: one pass, and boxes of even size for an
    // even mesh. Where it leaves a side empty, or the tree grows too deep, the
    // median by count.
    std::size_t middle = begin;
    if (depth < kMiddleSplitDepth) {
      // Halved before adding, so that two large floats cannot overflow. For centres 0, 1, 2, 10
      // and 20 the cut is 10, and the strict comparison gives {0, 1, 2} and {10, 20}.
      const float cut = 0.5F * clo[axis] + 0.5F * chi[axis];
      const auto split = std::partition(items_.begin() + static_cast<std::ptrdiff_t>(begin),
                                        items_.begin() + static_cast<std::ptrdiff_t>(end),
                                        [&](const Item& item) { return item.centre[axis] < cut; });
      middle = static_cast<std::size_t>(split - items_.begin());
    }
    // Equal centres all fail the strict comparison and land here, as does every split from depth
    // 48, where `middle` was left at `begin`. Five items then split into 2 and 3, so neither side
    // is empty.
    if (middle == begin || middle == end) {
      middle = begin + count / 2;
      std::nth_element(items_.begin() + static_cast<std::ptrdiff_t>(begin),
                       items_.begin() + static_cast<std::ptrdiff_t>(middle),
                       items_.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const Item& x, const Item& y) { return x.centre[axis] < y.centre[axis]; });
    }
    // The first half must be built directly after its parent, which makes it the next node; only
    // the second child's index needs storing.
    Build(begin, middle, depth + 1);
    const std::size_t right = nodes_.size();
    Build(middle, end, depth + 1);
    nodes_[index].first = static_cast<std::int32_t>(right);
    nodes_[index].count = 0;
  }

 private:
  std::vector<Item>& items_;
  std::vector<BvhNode>& nodes_;
  double extent_ = 0.0;
};

}  // namespace

FaceBvh BuildFaceBvh(const SceneObject& object) {
  FaceBvh bvh;
  const std::size_t point_count = object.Points.allocated() ? object.Points.size() : 0;
  std::vector<BvhTriangle> faces;
  faces.reserve(object.faces.size());
  for (const Face& face : object.faces) {
    const std::int16_t corner[3] = {face.a, face.b, face.c};
    bool usable = true;
    // Checked before any point is read: corners are signed and may be negative or past the end.
    for (const std::int16_t c : corner)
      usable = usable && c >= 0 && static_cast<std::size_t>(c) < point_count;
    if (!usable) continue;
    BvhTriangle t{};
    for (int i = 0; i < 3; ++i) {
      const ScenePoint& p = object.Points[static_cast<std::size_t>(corner[i])];
      t.p[i][0] = p.x;
      t.p[i][1] = p.y;
      t.p[i][2] = p.z;
      t.corner[i] = corner[i];
      usable = usable && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    if (!usable) continue;
    double e1[3];
    double e2[3];
    for (int a = 0; a < 3; ++a) {
      // Widened before subtracting, as products of large floats could overflow in float. Corners
      // (0,0,0), (1,0,0) and (0,1,0) give the normal (0, 0, 1).
      e1[a] = static_cast<double>(t.p[1][a]) - static_cast<double>(t.p[0][a]);
      e2[a] = static_cast<double>(t.p[2][a]) - static_cast<double>(t.p[0][a]);
    }
    t.n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    t.n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    t.n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    if (t.n[0] == 0.0 && t.n[1] == 0.0 && t.n[2] == 0.0) continue;  // no area: hides nothing
    if (!std::isfinite(t.n[0]) || !std::isfinite(t.n[1]) || !std::isfinite(t.n[2])) continue;
    faces.push_back(t);
  }
  // Build cannot take an empty range, so the hierarchy stays without nodes.
  if (faces.empty()) return bvh;

  std::vector<Item> items(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    Item& item = items[f];
    for (int a = 0; a < 3; ++a) {
      item.lo[a] = std::min({faces[f].p[0][a], faces[f].p[1][a], faces[f].p[2][a]});
      item.hi[a] = std::max({faces[f].p[0][a], faces[f].p[1][a], faces[f].p[2][a]});
      item.centre[a] = 0.5F * item.lo[a] + 0.5F * item.hi[a];
    }
    // Remembers the face, since sorting moves the items but not `faces`.
    item.triangle = static_cast<std::int32_t>(f);
  }
  bvh.nodes.reserve(2 * faces.size() / 2 + 1);
  Builder builder(items, bvh.nodes);
  builder.Build(0, items.size(), 0);
  bvh.extent = builder.extent();
  bvh.triangles.resize(faces.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    bvh.triangles[i] = faces[static_cast<std::size_t>(items[i].triangle)];
  }
  return bvh;
}

}  // namespace wireview::hidden
