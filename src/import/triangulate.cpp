#include "import/triangulate.hpp"

#include <algorithm>
#include <cmath>

namespace wireview {
namespace {

// The work a polygon may take, in corners visited and turns tested, before
// the rest of it is fanned: this much per corner, and never less than the
// floor, which no polygon of a real model comes near.
constexpr std::uint64_t kWorkPerCorner = 64;
constexpr std::uint64_t kMinWork = std::uint64_t{1} << 22;

}  // namespace

bool HasArea(const PolygonCorner& a, const PolygonCorner& b, const PolygonCorner& c) {
  const double ux = static_cast<double>(b.x) - a.x;
  const double uy = static_cast<double>(b.y) - a.y;
  const double uz = static_cast<double>(b.z) - a.z;
  const double vx = static_cast<double>(c.x) - a.x;
  const double vy = static_cast<double>(c.y) - a.y;
  const double vz = static_cast<double>(c.z) - a.z;
  return uy * vz - uz * vy != 0.0 || uz * vx - ux * vz != 0.0 || ux * vy - uy * vx != 0.0;
}

// Twice the signed area of the projected triangle a, b, c: positive where
// the outline turns left (outwards, the polygon being counter-clockwise).
double Triangulator::Turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
  const Vertex& p = ring_[a];
  const Vertex& q = ring_[b];
  const Vertex& r = ring_[c];
  return (q.u - p.u) * (r.v - p.v) - (q.v - p.v) * (r.u - p.u);
}

void Triangulator::Remove(std::uint32_t i) {
  Vertex& x = ring_[i];
  ring_[x.prev].next = x.next;
  ring_[x.next].prev = x.prev;
  x.removed = true;
}

// Whether the corner i, which turns outwards, is an ear: no other corner
// lies in or on its triangle. Only corners that turn inwards or go straight
// on can (in a simple outline); those that have come to turn outwards since
// are dropped from the list as it is read. A corner at the same point as one
// of the triangle's is one of its corners, not inside it.
bool Triangulator::IsEar(std::uint32_t i, std::uint64_t& work) {
  const std::uint32_t p = ring_[i].prev;
  const std::uint32_t q = ring_[i].next;
  const std::uint32_t ids[3] = {ring_[p].corner.id, ring_[i].corner.id, ring_[q].corner.id};
  for (std::size_t k = 0; k < inward_.size();) {
    ++work;
    const std::uint32_t b = inward_[k];
    if (ring_[b].removed || Turn(b) > 0.0) {
      inward_[k] = inward_.back();
      inward_.pop_back();
      continue;
    }
    ++k;
    const std::uint32_t id = ring_[b].corner.id;
    if (id == ids[0] || id == ids[1] || id == ids[2]) continue;
    if (Turn(p, i, b) >= 0.0 && Turn(i, q, b) >= 0.0 && Turn(q, p, b) >= 0.0) return false;
  }
  return true;
}

void Triangulator::Triangulate(std::span<const PolygonCorner> polygon, std::vector<CornerTriangle>& out) {
  const auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    out.push_back({ring_[a].corner.id, ring_[b].corner.id, ring_[c].corner.id});
  };
  // The outline with repeated corners taken once.
  ring_.clear();
  for (const PolygonCorner& c : polygon) {
    if (ring_.empty() || ring_.back().corner.id != c.id) ring_.push_back(Vertex{.corner = c});
  }
  while (ring_.size() > 1 && ring_.back().corner.id == ring_.front().corner.id) ring_.pop_back();
  const std::size_t n = ring_.size();
  if (n < 3) return;
  if (n == 3) {
    if (HasArea(ring_[0].corner, ring_[1].corner, ring_[2].corner)) emit(0, 1, 2);
    return;
  }

  // The Newell normal, taken about the first corner.
  const PolygonCorner& o = ring_[0].corner;
  double normal[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    const PolygonCorner& a = ring_[i].corner;
    const PolygonCorner& b = ring_[i + 1 == n ? 0 : i + 1].corner;
    const double ax = static_cast<double>(a.x) - o.x;
    const double ay = static_cast<double>(a.y) - o.y;
    const double az = static_cast<double>(a.z) - o.z;
    const double bx = static_cast<double>(b.x) - o.x;
    const double by = static_cast<double>(b.y) - o.y;
    const double bz = static_cast<double>(b.z) - o.z;
    normal[0] += (ay - by) * (az + bz);
    normal[1] += (az - bz) * (ax + bx);
    normal[2] += (ax - bx) * (ay + by);
  }
  // The normal's largest part names the plane to project onto (z first on
  // ties), its sign the order of the two axes that keeps the outline
  // counter-clockwise there: each part is twice the area of the outline
  // projected onto its coordinate plane.
  const double size[3] = {std::fabs(normal[0]), std::fabs(normal[1]), std::fabs(normal[2])};
  int axis = 2;
  if (size[0] > size[axis]) axis = 0;
  if (size[1] > size[axis]) axis = 1;
  if (!(size[axis] > 0.0) || !std::isfinite(size[axis])) return;  // no area
  for (std::size_t i = 0; i < n; ++i) {
    Vertex& v = ring_[i];
    const float xyz[3] = {v.corner.x, v.corner.y, v.corner.z};
    int first = (axis + 1) % 3;
    int second = (axis + 2) % 3;
    if (normal[axis] < 0.0) std::swap(first, second);
    v.u = xyz[first];
    v.v = xyz[second];
    v.prev = static_cast<std::uint32_t>(i == 0 ? n - 1 : i - 1);
    v.next = static_cast<std::uint32_t>(i + 1 == n ? 0 : i + 1);
  }
  inward_.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (Turn(i) <= 0.0) inward_.push_back(i);
  }

  const std::uint64_t budget = std::max(kMinWork, kWorkPerCorner * n);
  std::uint64_t work = 0;
  std::size_t remaining = n;
  std::uint32_t i = 0;
  std::size_t idle = 0;  // corners visited since the last cut
  bool force = false;    // a full round found no ear: cut the next corner that turns outwards
  while (remaining > 3) {
    if (++work > budget) {
      // Out of budget: the rest is fanned from here, each triangle that
      // turns outwards kept.
      for (std::uint32_t b = ring_[i].next; ring_[b].next != i; b = ring_[b].next) {
        if (Turn(i, b, ring_[b].next) > 0.0) emit(i, b, ring_[b].next);
      }
      return;
    }
    const Vertex& x = ring_[i];
    const std::uint32_t p = x.prev;
    const std::uint32_t q = x.next;
    const double turn = Turn(p, i, q);
    if (turn == 0.0) {
      // On a line with its neighbours: a corner on a straight side waits
      // for a neighbour to be cut; one where the outline turns straight
      // back, or one at the same place as the next, encloses nothing.
      const double ahead = (x.u - ring_[p].u) * (ring_[q].u - x.u) + (x.v - ring_[p].v) * (ring_[q].v - x.v);
      if (ahead <= 0.0) {
        Remove(i);
        --remaining;
        i = q;
        idle = 0;
        continue;
      }
    } else if (turn > 0.0 && (force || IsEar(i, work))) {
      emit(p, i, q);
      Remove(i);
      --remaining;
      i = q;
      idle = 0;
      force = false;
      continue;
    }
    i = q;
    if (++idle > remaining) {
      // A round without a cut. An outline that is not simple (a polygon
      // that is far from flat can project onto one) may have no ear: the
      // next corner that turns outwards is cut anyway. With none, what is
      // left encloses nothing that turns the polygon's way.
      if (force) return;
      force = true;
      idle = 0;
    }
  }
  if (Turn(ring_[i].prev, i, ring_[i].next) > 0.0) emit(ring_[i].prev, i, ring_[i].next);
}

}  // namespace wireview
