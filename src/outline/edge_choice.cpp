#include "outline/edge_choice.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "math/vector.hpp"
#include "support/parallel_loop.hpp"

namespace wireview {
namespace {

// A point in its object's own coordinates, kept beside the links that need
// it so that a frame reads 12 bytes a point, not the whole scene record.
struct Position {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
};

// A link that may be a silhouette: its two points and the third corners of
// its two faces.
struct Candidate {
  std::int16_t j = 0;
  std::int16_t k = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
};
static_assert(sizeof(Candidate) == 8);

constexpr std::size_t kWordBits = 64;
// The links a task of the frame judges: enough to outweigh handing a task
// over, few enough that a million links make some hundreds of tasks.
constexpr std::size_t kChunkWords = 32;
// A task takes the points its candidates read from the eye once, into a
// window on its stack, where they stay in the processor's nearest cache: in
// a mesh whose neighbours have near numbers, as most have, they span some
// hundreds of points. A task whose points span more reads them as it goes.
constexpr std::size_t kWindowPoints = 2048;

std::size_t WordsFor(std::size_t bits) { return (bits + kWordBits - 1) / kWordBits; }

bool Bit(const std::uint64_t* words, std::size_t i) {
  return ((words[i / kWordBits] >> (i % kWordBits)) & 1U) != 0;
}

void SetBit(std::vector<std::uint64_t>& words, std::size_t i) {
  words[i / kWordBits] |= std::uint64_t{1} << (i % kWordBits);
}

Vector Difference(const Position& a, const Position& b) {
  return Vector{static_cast<double>(a.x) - static_cast<double>(b.x),
                static_cast<double>(a.y) - static_cast<double>(b.y),
                static_cast<double>(a.z) - static_cast<double>(b.z)};
}

// The vector products without the checks of math/vector.hpp: no product of
// a scene's float coordinates can overflow a double.
Vector PlainCross(const Vector& a, const Vector& b) {
  return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double PlainDot(const Vector& a, const Vector& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

Vector Scaled(const Vector& v) {
  const double m = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  return Vector{v.x / m, v.y / m, v.z / m};
}

bool IsZero(const Vector& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

// Whether the two faces of the edge from j to k, with third corners x and y,
// bend by more than `crease` degrees, their normals oriented consistently
// across the edge.
bool Creased(const Position& pj, const Position& pk, const Position& px, const Position& py, double crease) {
  Vector n1 = PlainCross(Difference(pk, pj), Difference(px, pj));
  Vector n2 = PlainCross(Difference(pj, pk), Difference(py, pk));
  if (IsZero(n1) || IsZero(n2)) return false;
  // Scaled to a largest part of 1, so that the products below stay finite
  // for any float coordinates.
  n1 = Scaled(n1);
  n2 = Scaled(n2);
  const Vector c = PlainCross(n1, n2);
  const double angle = std::atan2(std::sqrt(PlainDot(c, c)), PlainDot(n1, n2)) * (180.0 / kPi);
  return angle > crease;
}

// What the faces say of one object's links.
struct ObjectEdges {
  // Point j's first link; one entry more than points, the last the count.
  std::vector<std::uint32_t> first_link;
  std::size_t links = 0;
  std::vector<EdgeKind> kind;
  // A bit a link: drawn under EdgeMode::Feature (lines, borders, creases;
  // every link of an object without faces).
  std::vector<std::uint64_t> fixed;
  // A bit a point: a corner of a face.
  std::vector<std::uint64_t> corner;
  // The candidates in link order, and what they are judged on.
  std::vector<Candidate> candidates;
  std::vector<Position> positions;
  // Where the object's words start in a frame's choice.
  std::size_t word_offset = 0;
};

// A task of the frame: words [word_begin, word_end) of an object, whose
// first candidate is candidate_begin, and the points its candidates read,
// from point_begin to before point_end.
struct Chunk {
  int slot = 0;
  std::size_t word_begin = 0;
  std::size_t word_end = 0;
  std::size_t candidate_begin = 0;
  std::size_t point_begin = 0;
  std::size_t point_end = 0;
};

}  // namespace

struct EdgeFaces::Impl {
  std::array<ObjectEdges, kSlotCount> objects;
  std::vector<Chunk> chunks;
  std::size_t silhouette_words = 0;
  bool empty = true;
  double crease_degrees = 30.0;
};

namespace {

void BuildObject(const SceneObject& object, double crease, ObjectEdges& out) {
  if (!object.Points.allocated()) return;
  const PointArray& points = object.Points;
  const std::size_t n = points.size();
  out.first_link.resize(n + 1);
  std::uint32_t total = 0;
  for (std::size_t j = 0; j < n; ++j) {
    out.first_link[j] = total;
    total += static_cast<std::uint32_t>(points[j].Links.targets().size());
  }
  out.first_link[n] = total;
  const std::size_t links = total;
  out.links = links;
  out.kind.assign(links, EdgeKind::Line);
  out.fixed.assign(WordsFor(links), 0);
  out.corner.assign(WordsFor(n), 0);
  if (object.faces.empty()) {
    for (std::size_t l = 0; l < links; ++l) SetBit(out.fixed, l);
    return;
  }

  // The faces of every link: how many (2 stands for two, 3 for more), and
  // the third corners of the first two.
  std::vector<std::uint8_t> count(links, 0);
  std::vector<std::array<std::int16_t, 2>> third(links);
  const auto add_side = [&](int u, int v, std::int16_t t) {
    const auto targets = points[static_cast<std::size_t>(u)].Links.targets();
    const auto it = std::lower_bound(targets.begin(), targets.end(), static_cast<std::int16_t>(v));
    if (it == targets.end() || *it != v) return;
    const std::size_t link =
        out.first_link[static_cast<std::size_t>(u)] + static_cast<std::size_t>(it - targets.begin());
    const std::uint8_t c = count[link];
    if (c < 2) third[link][c] = t;
    if (c < 3) count[link] = static_cast<std::uint8_t>(c + 1);
  };
  const int size = static_cast<int>(n);
  for (const Face& face : object.faces) {
    const int a = face.a;
    const int b = face.b;
    const int c = face.c;
    if (a < 0 || b < 0 || c < 0 || a >= size || b >= size || c >= size || a == b || b == c || a == c)
      continue;
    SetBit(out.corner, static_cast<std::size_t>(a));
    SetBit(out.corner, static_cast<std::size_t>(b));
    SetBit(out.corner, static_cast<std::size_t>(c));
    add_side(a, b, face.c);
    add_side(b, a, face.c);
    add_side(b, c, face.a);
    add_side(c, b, face.a);
    add_side(c, a, face.b);
    add_side(a, c, face.b);
  }

  out.positions.resize(n);
  for (std::size_t j = 0; j < n; ++j) out.positions[j] = Position{points[j].x, points[j].y, points[j].z};
  std::size_t candidates = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const auto targets = points[j].Links.targets();
    for (std::size_t place = 0; place < targets.size(); ++place) {
      const std::size_t link = out.first_link[j] + place;
      EdgeKind kind = EdgeKind::Line;
      if (count[link] == 1 || count[link] == 3) {
        kind = EdgeKind::Border;
      } else if (count[link] == 2) {
        const auto k = static_cast<std::size_t>(targets[place]);
        const auto x = static_cast<std::size_t>(third[link][0]);
        const auto y = static_cast<std::size_t>(third[link][1]);
        kind = Creased(out.positions[j], out.positions[k], out.positions[x], out.positions[y], crease)
                   ? EdgeKind::Crease
                   : EdgeKind::Candidate;
      }
      out.kind[link] = kind;
      if (kind == EdgeKind::Candidate) {
        ++candidates;
      } else {
        SetBit(out.fixed, link);
      }
    }
  }
  if (candidates == 0) {
    out.positions = {};
    return;
  }
  out.candidates.reserve(candidates);
  for (std::size_t j = 0; j < n; ++j) {
    const auto targets = points[j].Links.targets();
    for (std::size_t place = 0; place < targets.size(); ++place) {
      const std::size_t link = out.first_link[j] + place;
      if (out.kind[link] != EdgeKind::Candidate) continue;
      out.candidates.push_back(
          Candidate{static_cast<std::int16_t>(j), targets[place], third[link][0], third[link][1]});
    }
  }
}

// A point in world coordinates less the eye: (Pos + p) − E.
inline Vector FromEye(const Position& p, const Vector& pos, const Vector& eye) {
  return Vector{(pos.x + static_cast<double>(p.x)) - eye.x, (pos.y + static_cast<double>(p.y)) - eye.y,
                (pos.z + static_cast<double>(p.z)) - eye.z};
}

// Whether the candidate is a silhouette seen from the eye: its third corners
// on the same side of the plane through the eye and the edge, or on it.
// from_eye(i) is point i as FromEye gives it.
template <typename FromEyeOf>
inline bool Silhouette(const FromEyeOf& from_eye, const Candidate& c) {
  const Vector n = PlainCross(from_eye(c.j), from_eye(c.k));
  const double s1 = PlainDot(n, from_eye(c.x));
  const double s2 = PlainDot(n, from_eye(c.y));
  return !((s1 > 0.0 && s2 < 0.0) || (s1 < 0.0 && s2 > 0.0));
}

}  // namespace

EdgeFaces::EdgeFaces() : impl_(std::make_unique<Impl>()) {}

EdgeFaces::EdgeFaces(const SceneTable& objects, double crease_degrees) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // NaN stays NaN: no angle exceeds it.
  impl.crease_degrees = std::isnan(crease_degrees) ? crease_degrees : std::clamp(crease_degrees, 0.0, 180.0);
  for (const SceneObject& object : objects) {
    if (!object.faces.empty()) impl.empty = false;
  }
  if (impl.empty) return;

  std::vector<int> slots;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (objects[static_cast<std::size_t>(slot)].Points.allocated()) slots.push_back(slot);
  }
  ParallelLoop(slots.size(), [&](std::size_t i) {
    const auto slot = static_cast<std::size_t>(slots[i]);
    BuildObject(objects[slot], impl.crease_degrees, impl.objects[slot]);
  });

  for (int slot = 0; slot < kSlotCount; ++slot) {
    ObjectEdges& object = impl.objects[static_cast<std::size_t>(slot)];
    if (object.candidates.empty()) continue;
    object.word_offset = impl.silhouette_words;
    const std::size_t words = object.fixed.size();
    impl.silhouette_words += words;
    std::size_t candidate = 0;
    for (std::size_t begin = 0; begin < words; begin += kChunkWords) {
      const std::size_t end = std::min(words, begin + kChunkWords);
      Chunk chunk{slot, begin, end, candidate, object.positions.size(), 0};
      for (std::size_t w = begin; w < end; ++w) {
        std::uint64_t bits = ~object.fixed[w];
        if (w + 1 == words && object.links % kWordBits != 0) {
          bits &= (std::uint64_t{1} << (object.links % kWordBits)) - 1;
        }
        candidate += static_cast<std::size_t>(std::popcount(bits));
      }
      for (std::size_t c = chunk.candidate_begin; c < candidate; ++c) {
        const Candidate& d = object.candidates[c];
        for (const std::int16_t i : {d.j, d.k, d.x, d.y}) {
          chunk.point_begin = std::min(chunk.point_begin, static_cast<std::size_t>(i));
          chunk.point_end = std::max(chunk.point_end, static_cast<std::size_t>(i) + 1);
        }
      }
      impl.chunks.push_back(chunk);
    }
  }
}

EdgeFaces::~EdgeFaces() = default;
EdgeFaces::EdgeFaces(EdgeFaces&&) noexcept = default;
EdgeFaces& EdgeFaces::operator=(EdgeFaces&&) noexcept = default;

bool EdgeFaces::empty() const { return !impl_ || impl_->empty; }

double EdgeFaces::crease_degrees() const { return impl_->crease_degrees; }

EdgeKind EdgeFaces::Kind(int slot, std::size_t link) const {
  return impl_->objects[static_cast<std::size_t>(slot)].kind[link];
}

std::size_t EdgeFaces::LinkCount(int slot) const {
  return impl_->objects[static_cast<std::size_t>(slot)].links;
}

struct EdgeChoice::Impl {
  const EdgeFaces::Impl* faces = nullptr;
  bool all = true;
  // Each slot's words of the frame: its fixed links, or the frame's own
  // words where its silhouettes are judged.
  std::array<const std::uint64_t*, kSlotCount> drawn{};
  std::vector<std::uint64_t> words;
  // The chunks judged this frame.
  std::vector<std::size_t> active;
};

EdgeChoice::EdgeChoice() : impl_(std::make_unique<Impl>()) {}
EdgeChoice::~EdgeChoice() = default;
EdgeChoice::EdgeChoice(EdgeChoice&&) noexcept = default;
EdgeChoice& EdgeChoice::operator=(EdgeChoice&&) noexcept = default;

void EdgeChoice::Choose(const EdgeFaces& faces, const SceneTable& objects, const Vector& eye, EdgeMode mode) {
  Impl& s = *impl_;
  if (mode == EdgeMode::All || faces.empty()) {
    s.all = true;
    return;
  }
  const EdgeFaces::Impl& f = faces.impl();
  s.all = false;
  s.faces = &f;
  for (std::size_t slot = 0; slot < kSlotCount; ++slot) s.drawn[slot] = f.objects[slot].fixed.data();
  if (mode != EdgeMode::Outline) return;

  // The words are taken when a scene needs more than any before.
  if (s.words.size() < f.silhouette_words) s.words.resize(f.silhouette_words);
  s.active.clear();
  s.active.reserve(f.chunks.size());
  for (std::size_t i = 0; i < f.chunks.size(); ++i) {
    const auto slot = static_cast<std::size_t>(f.chunks[i].slot);
    if (!objects[slot].Visible) continue;
    s.active.push_back(i);
    s.drawn[slot] = s.words.data() + f.objects[slot].word_offset;
  }

  const auto judge = [&](std::size_t i) {
    const Chunk& chunk = f.chunks[s.active[i]];
    const auto slot = static_cast<std::size_t>(chunk.slot);
    const ObjectEdges& object = f.objects[slot];
    const Vector pos = objects[slot].Pos;
    const Position* positions = object.positions.data();
    const auto words = [&](const auto& from_eye) {
      const Candidate* candidate = object.candidates.data() + chunk.candidate_begin;
      std::uint64_t* out = s.words.data() + object.word_offset;
      const std::size_t last = object.fixed.size() - 1;
      const std::size_t tail = object.links % kWordBits;
      for (std::size_t w = chunk.word_begin; w < chunk.word_end; ++w) {
        const std::uint64_t fixed = object.fixed[w];
        std::uint64_t open = ~fixed;
        if (w == last && tail != 0) open &= (std::uint64_t{1} << tail) - 1;
        std::uint64_t result = fixed;
        while (open != 0) {
          const int bit = std::countr_zero(open);
          open &= open - 1;
          result |= static_cast<std::uint64_t>(Silhouette(from_eye, *candidate++)) << bit;
        }
        out[w] = result;
      }
    };
    if (chunk.point_end - chunk.point_begin <= kWindowPoints) {
      // Left uninitialised: every place read is written first.
      std::array<double, 3 * kWindowPoints> window;
      const std::size_t first = chunk.point_begin;
      for (std::size_t j = first; j < chunk.point_end; ++j) {
        const Vector v = FromEye(positions[j], pos, eye);
        double* at = &window[3 * (j - first)];
        at[0] = v.x;
        at[1] = v.y;
        at[2] = v.z;
      }
      words([&window, first](std::int16_t p) {
        const double* at = &window[3 * (static_cast<std::size_t>(p) - first)];
        return Vector{at[0], at[1], at[2]};
      });
    } else {
      words([&](std::int16_t p) { return FromEye(positions[static_cast<std::size_t>(p)], pos, eye); });
    }
  };
  if (s.active.size() == 1) {
    judge(0);
  } else {
    ParallelLoop(s.active.size(), judge);
  }
}

bool EdgeChoice::all() const { return impl_->all; }

std::size_t EdgeChoice::FirstLink(int slot, std::size_t point) const {
  return impl_->faces->objects[static_cast<std::size_t>(slot)].first_link[point];
}

bool EdgeChoice::EdgeDrawn(int slot, std::size_t link) const {
  return Bit(impl_->drawn[static_cast<std::size_t>(slot)], link);
}

bool EdgeChoice::DotDrawn(int slot, std::size_t point) const {
  return !Bit(impl_->faces->objects[static_cast<std::size_t>(slot)].corner.data(), point);
}

}  // namespace wireview
