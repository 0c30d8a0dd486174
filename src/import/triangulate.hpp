#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wireview {

// One corner of a polygon: the point it is (corners at the same position are
// the same point and have the same id) and where it is.
struct PolygonCorner {
  std::uint32_t id = 0;
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
};

// A triangle by the ids of its corners, in the polygon's winding.
using CornerTriangle = std::array<std::uint32_t, 3>;

// Whether three corners span a triangle of some area: the cross product of
// two of its sides, worked in double, is not zero.
bool HasArea(const PolygonCorner& a, const PolygonCorner& b, const PolygonCorner& c);

// Splits polygons into triangles that cover each exactly, keeping its
// winding. A triangle stays as it is. A larger polygon is cut by ear
// clipping in its mean plane: it is projected onto the coordinate plane most
// nearly parallel to the plane of its Newell normal, which for a flat polygon
// is an affine map of its own plane (the same ears, the same insides), and
// which keeps every projected coordinate one of the file's floats, so that
// the turn at each corner, worked in double, has an exact sign: collinear
// corners are found collinear. Repeated corners (one after another) count
// once; a corner where the outline turns straight back (a needle of no
// width) adds nothing and is passed over; a corner on a straight side stays a
// corner of a triangle. A polygon of no area, and any triangle whose corners
// are fewer than three points or on one line, give nothing: what has no
// area hides nothing.
//
// The work is O(n + n * r) for n corners of which r turn inwards, and
// bounded: a polygon that takes more than a fixed budget per corner (one made
// to be slow) has the rest of its outline fanned, in one pass.
//
// The working memory is kept from polygon to polygon: after the first few,
// a polygon costs no allocation.
class Triangulator {
 public:
  // Appends the triangles of `polygon` to `out`.
  void Triangulate(std::span<const PolygonCorner> polygon, std::vector<CornerTriangle>& out);

 private:
  struct Vertex {
    PolygonCorner corner;
    double u = 0.0;  // the projected coordinates
    double v = 0.0;
    std::uint32_t prev = 0;  // the neighbours along the outline still to be cut
    std::uint32_t next = 0;
    bool removed = false;
  };
  double Turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;
  double Turn(std::uint32_t i) const { return Turn(ring_[i].prev, i, ring_[i].next); }
  bool IsEar(std::uint32_t i, std::uint64_t& work);
  void Remove(std::uint32_t i);

  std::vector<Vertex> ring_;
  std::vector<std::uint32_t> inward_;  // corners that turned inwards or not at all when last seen
};

}  // namespace wireview
