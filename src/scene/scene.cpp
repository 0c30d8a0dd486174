/*
 * Builds and edits the objects of a scene table: sizing, placing points, joining them by edges,
 * adding triangles and centring. AllocPoints comes first, since it gives an object its points and
 * each point its row of links, and the other edits raise a subscript error on an object not yet
 * sized. Table functions reach their object through SlotAt, so a bad slot is refused before
 * anything is written.
 */
#include "scene/scene.hpp"

#include <algorithm>

namespace wireview {

void LinkFlags::Allocate(int count) {
  count_ = count;
  targets_.clear();
  allocated_ = true;
}

std::int16_t LinkFlags::UBound() const {
  if (!allocated_) Raise(ErrorKind::SubscriptOutOfRange);
  // A count of 0 gives -1, so a loop from 0 to the bound runs no times.
  return static_cast<std::int16_t>(count_ - 1);
}

void LinkFlags::Check(int k) const {
  if (!allocated_ || k < 0 || k >= count_) Raise(ErrorKind::SubscriptOutOfRange);
}

bool LinkFlags::Get(int k) const {
  Check(k);
  return std::binary_search(targets_.begin(), targets_.end(), static_cast<std::int16_t>(k));
}

void LinkFlags::Set(int k) {
  Check(k);
  const auto target = static_cast<std::int16_t>(k);
  // Links usually arrive in increasing order: appending is the common case.
  if (targets_.empty() || targets_.back() < target) {
    targets_.push_back(target);
    return;
  }
  const auto at = std::lower_bound(targets_.begin(), targets_.end(), target);
  // The last target is not below this one here, so lower_bound cannot return the end and reading
  // it is valid. With 2, 5, 9 stored, setting 7 inserts before 9, and setting 5 changes nothing.
  if (*at != target) targets_.insert(at, target);
}

void LinkFlags::ClearAll() {
  UBound();  // an unallocated array has no entries to clear
  targets_.clear();
}

SceneObject& SlotAt(SceneTable& objects, int slot) {
  if (slot < 0 || slot >= kSlotCount) Raise(ErrorKind::SubscriptOutOfRange);
  return objects[static_cast<std::size_t>(slot)];
}

void AllocPoints(SceneTable& objects, int slot, int upper) {
  SceneObject& object = SlotAt(objects, slot);
  if (upper < 0) Raise(ErrorKind::SubscriptOutOfRange);
  // Tested before upper + 1 is computed; the largest size is thus 32767 points, whose indices all
  // fit in 16 bits.
  if (upper > kMaxUpper) Raise(ErrorKind::Overflow);
  object.Points.Allocate(upper + 1);
  // Old faces could name points beyond the new size.
  object.faces.clear();
  for (int i = 0; i <= upper; ++i) {
    ScenePoint& point = object.Points.At(i);
    point.Links.Allocate(upper + 1);
    ClearLinks(objects, slot, i);
  }
  object.Visible = false;
}

void AddFace(SceneTable& objects, int slot, int a, int b, int c) {
  SceneObject& object = SlotAt(objects, slot);
  const auto in_range = [&](int i) {
    return object.Points.allocated() && i >= 0 && static_cast<std::size_t>(i) < object.Points.size();
  };
  if (!in_range(a) || !in_range(b) || !in_range(c) || a == b || b == c || a == c) {
    Raise(ErrorKind::SubscriptOutOfRange);
  }
  object.faces.push_back(
      Face{static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), static_cast<std::int16_t>(c)});
}

void SetPoint(SceneTable& objects, int slot, int index, float x, float y, float z, Colour colour,
              const std::string& label) {
  ScenePoint& point = SlotAt(objects, slot).Points.At(index);
  point.x = x;
  point.y = y;
  point.z = z;
  point.Color = colour;
  point.Label = label;
}

void LinkPoints(SceneTable& objects, int slot, int from, int to) {
  // The edge is stored one way: linking 0 to 2 leaves point 2's own links unchanged.
  SlotAt(objects, slot).Points.At(from).Links.Set(to);
}

void ClearLinks(SceneTable& objects, int slot, int point) {
  SlotAt(objects, slot).Points.At(point).Links.ClearAll();
}

Vector CenterObject(SceneObject& object) {
  const int last = object.Points.UBound();
  double sx = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  for (int i = 0; i <= last; ++i) {
    const ScenePoint& p = object.Points.At(i);
    sx += static_cast<double>(p.x);
    sy += static_cast<double>(p.y);
    sz += static_cast<double>(p.z);
  }
  const double count = static_cast<double>(last) + 1.0;
  const double mx = sx / count;
  const double my = sy / count;
  const double mz = sz / count;
  // A second pass, because the mean needs every original coordinate: x values 1, 2 and 6 have mean
  // 3 and become -2, -1 and 3.
  for (int i = 0; i <= last; ++i) {
    ScenePoint& p = object.Points.At(i);
    p.x = static_cast<float>(static_cast<double>(p.x) - mx);
    p.y = static_cast<float>(static_cast<double>(p.y) - my);
    p.z = static_cast<float>(static_cast<double>(p.z) - mz);
  }
  return Vector{mx, my, mz};
}

}  // namespace wireview
