// The plain path of the projection (project.cpp) on AVX2: for four points at
// once (ProjectPoints), and for one point with its H and V steps side by side
// (ProjectPoint).
//
// Each lane does the scalar path's operations in the scalar path's order:
// additions, subtractions, products, quotients, square roots, floors and
// comparisons are correctly rounded IEEE operations and give the same bits in
// a lane as in a scalar register. Nothing may be fused into a multiply-add
// (the build says -ffp-contract=off, and the functions here are compiled for
// AVX2 alone, which has no fused instructions). Where the scalar path
// branches, a lane takes both sides and keeps the one the branch would take;
// the arc tangent is the C library's, called for each lane. A point that the
// plain path does not cover (a cosine outside -1..1, which shows the box, or
// an h or v beyond the tame bound) is projected step by step, in its turn.
//
// Only the functions marked WIREVIEW_AVX2 are compiled for AVX2, so that the
// inline functions of the headers keep one baseline definition; the choice
// between the paths is made at run time (ChooseProjectionPath).
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "math/vector.hpp"
#include "render/project.hpp"
#include "render/project_paths.hpp"

namespace wireview {
namespace {

#define WIREVIEW_AVX2 __attribute__((target("avx2")))

// The points a block holds: the arc tangents of a block are called in one run,
// where the processor can overlap them.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kLanes = 4;

// Four doubles, one per point.
using Lanes = __m256d;

struct Basis {
  Lanes lx, ly, lz;
  Lanes nx, ny, nz;
  Lanes mx, my, mz;  // n2
  Lanes px, py, pz;  // the object's Pos
  Lanes cx, cy, cz;  // CamPos
  // l's 10-decimal numerators and what the text comparison reads of l.
  Lanes ulx, uly, ulz;        // floor(10^10 · l.c + 0.5)
  Lanes uax, uay, uaz;        // floor(10^10 · |l.c| + 0.5)
  Lanes zlx, zly, zlz;        // l.c == 0, as a mask
  Lanes neglx, negly, neglz;  // l.c < 0, as a mask
};

WIREVIEW_AVX2 inline Lanes Splat(double value) { return _mm256_set1_pd(value); }
WIREVIEW_AVX2 inline Lanes Mask(bool value) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(value ? -1 : 0));
}
WIREVIEW_AVX2 inline Lanes Add(Lanes a, Lanes b) { return _mm256_add_pd(a, b); }
WIREVIEW_AVX2 inline Lanes Sub(Lanes a, Lanes b) { return _mm256_sub_pd(a, b); }
WIREVIEW_AVX2 inline Lanes Mul(Lanes a, Lanes b) { return _mm256_mul_pd(a, b); }
WIREVIEW_AVX2 inline Lanes Div(Lanes a, Lanes b) { return _mm256_div_pd(a, b); }
WIREVIEW_AVX2 inline Lanes Sqrt(Lanes a) { return _mm256_sqrt_pd(a); }
WIREVIEW_AVX2 inline Lanes Floor(Lanes a) { return _mm256_floor_pd(a); }
WIREVIEW_AVX2 inline Lanes Negate(Lanes a) { return _mm256_xor_pd(a, Splat(-0.0)); }
WIREVIEW_AVX2 inline Lanes Abs(Lanes a) { return _mm256_andnot_pd(Splat(-0.0), a); }
WIREVIEW_AVX2 inline Lanes And(Lanes a, Lanes b) { return _mm256_and_pd(a, b); }
WIREVIEW_AVX2 inline Lanes Or(Lanes a, Lanes b) { return _mm256_or_pd(a, b); }
WIREVIEW_AVX2 inline Lanes AndNot(Lanes a, Lanes b) { return _mm256_andnot_pd(a, b); }  // !a && b
WIREVIEW_AVX2 inline Lanes Not(Lanes a) { return _mm256_xor_pd(a, Mask(true)); }
// Where `mask` is set, `yes`, else `no`.
WIREVIEW_AVX2 inline Lanes Select(Lanes mask, Lanes yes, Lanes no) { return _mm256_blendv_pd(no, yes, mask); }
// The comparisons as C++ writes them: ==, <, <=, > and >= are false for NaN,
// != is true.
WIREVIEW_AVX2 inline Lanes Equal(Lanes a, Lanes b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
WIREVIEW_AVX2 inline Lanes NotEqual(Lanes a, Lanes b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
WIREVIEW_AVX2 inline Lanes Less(Lanes a, Lanes b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
WIREVIEW_AVX2 inline Lanes LessEqual(Lanes a, Lanes b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
WIREVIEW_AVX2 inline Lanes Greater(Lanes a, Lanes b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
WIREVIEW_AVX2 inline Lanes GreaterEqual(Lanes a, Lanes b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
// std::isfinite: the magnitude is below infinity (NaN compares false).
WIREVIEW_AVX2 inline Lanes Finite(Lanes a) { return Less(Abs(a), Splat(HUGE_VAL)); }
WIREVIEW_AVX2 inline int Bits(Lanes mask) { return _mm256_movemask_pd(mask); }

// floor(p · x + 0.5): the rounding numerator of RoundedUnits.
WIREVIEW_AVX2 inline Lanes Units(double p, Lanes x) { return Floor(Add(Mul(Splat(p), x), Splat(0.5))); }

struct LaneVector {
  Lanes x, y, z;
};

// (a.x·b.x + a.y·b.y) + a.z·b.z
WIREVIEW_AVX2 inline Lanes Dot3(Lanes ax, Lanes ay, Lanes az, Lanes bx, Lanes by, Lanes bz) {
  return Add(Add(Mul(ax, bx), Mul(ay, by)), Mul(az, bz));
}

// (x² + y²) + z²
WIREVIEW_AVX2 inline Lanes SumOfSquares3(const LaneVector& v) {
  return Add(Add(Mul(v.x, v.x), Mul(v.y, v.y)), Mul(v.z, v.z));
}

// TryUnitRejection: d − Dot(d, axis)·axis normalised, or zero where a step is
// not finite (the statement fails) or the length is 0.
WIREVIEW_AVX2 inline LaneVector UnitRejection(const LaneVector& d, Lanes ax, Lanes ay, Lanes az) {
  const Lanes along = Dot3(d.x, d.y, d.z, ax, ay, az);
  const LaneVector rejected{Sub(d.x, Mul(along, ax)), Sub(d.y, Mul(along, ay)), Sub(d.z, Mul(along, az))};
  const Lanes squares = SumOfSquares3(rejected);
  const Lanes ok = And(And(Finite(along), Finite(rejected.x)),
                       And(And(Finite(rejected.y), Finite(rejected.z)), Finite(squares)));
  const Lanes length = Sqrt(squares);
  const Lanes keep = And(ok, NotEqual(length, Splat(0.0)));
  return LaneVector{And(keep, Div(rejected.x, length)), And(keep, Div(rejected.y, length)),
                    And(keep, Div(rejected.z, length))};
}

// Normalize(Cross(a, b)) for operands within the tame bound.
WIREVIEW_AVX2 inline LaneVector UnitCross(Lanes ax, Lanes ay, Lanes az, Lanes bx, Lanes by, Lanes bz) {
  const LaneVector c{Sub(Mul(ay, bz), Mul(az, by)), Sub(Mul(az, bx), Mul(ax, bz)),
                     Sub(Mul(ax, by), Mul(ay, bx))};
  const Lanes length = Sqrt(SumOfSquares3(c));
  const Lanes keep = NotEqual(length, Splat(0.0));
  return LaneVector{And(keep, Div(c.x, length)), And(keep, Div(c.y, length)), And(keep, Div(c.z, length))};
}

// SignFactor: the quotient of the last component through the 5-decimal guard,
// or `s` where none passes. Only that quotient is formed; its bits are the
// scalar quotient's.
WIREVIEW_AVX2 inline Lanes SignFactor(const LaneVector& r, Lanes ax, Lanes ay, Lanes az, Lanes s) {
  const Lanes zero = Splat(0.0);
  const Lanes gx = NotEqual(Units(1e5, r.x), zero);
  const Lanes gy = NotEqual(Units(1e5, r.y), zero);
  const Lanes gz = NotEqual(Units(1e5, r.z), zero);
  const Lanes numerator = Select(gz, r.z, Select(gy, r.y, r.x));
  const Lanes divisor = Select(gz, az, Select(gy, ay, ax));
  return Select(Or(Or(gx, gy), gz), Div(numerator, divisor), s);
}

// A component of h matches l's: equal 10-decimal numerators, with either sign
// of h's.
WIREVIEW_AVX2 inline Lanes ComponentMatches(Lanes hc, Lanes ul) {
  const Lanes uh = Units(1e10, hc);
  return Or(Equal(uh, ul), Equal(Negate(uh), ul));
}

// One component of the text comparison of l and v: both zero, or both
// non-zero with the same sign and the same numerator of the magnitude.
WIREVIEW_AVX2 inline Lanes SameComponentText(Lanes vc, Lanes ua, Lanes zl, Lanes negl) {
  const Lanes zero = Splat(0.0);
  const Lanes zv = Equal(vc, zero);
  const Lanes negv = Less(vc, zero);
  const Lanes ub = Units(1e10, Abs(vc));
  const Lanes same_zero = Not(_mm256_xor_pd(zl, zv));
  const Lanes same_sign = Not(_mm256_xor_pd(negl, negv));
  return And(same_zero, Or(zl, And(same_sign, Equal(ua, ub))));
}

// ArcCosDeg's steps: RoundTo(15, y); the tangent q = √(1 − r²) ÷ r (a cosine
// of 0 gives 90 degrees, whatever its q); the angle from q's arc tangent.
WIREVIEW_AVX2 inline Lanes RoundedCosine(Lanes y) { return Div(Units(1e15, y), Splat(1e15)); }
WIREVIEW_AVX2 inline Lanes Tangent(Lanes r) { return Div(Sqrt(Sub(Splat(1.0), Mul(r, r))), r); }
WIREVIEW_AVX2 inline Lanes Angle(Lanes r, Lanes atan_q) {
  const Lanes zero = Splat(0.0);
  const Lanes angle = Mul(Div(atan_q, Splat(kPi)), Splat(180.0));
  const Lanes turned = Select(Less(r, zero), Add(angle, Splat(180.0)), angle);
  return Select(Equal(r, zero), Splat(90.0), turned);
}

// Everything a lane needs before and after its arc tangents.
struct Pending {
  Lanes rh, rv;          // the rounded cosines
  Lanes qh, qv;          // the arc tangents' arguments
  Lanes signed_h;        // whether H is multiplied by its sign factor
  Lanes sh, sv;          // the sign factors of H and V
  Lanes at_camera;       // the result is (0, 0)
  int step_by_step = 0;  // lanes the plain path does not cover
};

WIREVIEW_AVX2 Basis LoadBasis(const CameraState& camera, const SceneObject& object) {
  const Vector& l = camera.l;
  const auto units = [](double c) { return std::floor(1e10 * c + 0.5); };
  return Basis{Splat(l.x),
               Splat(l.y),
               Splat(l.z),
               Splat(camera.n.x),
               Splat(camera.n.y),
               Splat(camera.n.z),
               Splat(camera.n2.x),
               Splat(camera.n2.y),
               Splat(camera.n2.z),
               Splat(object.Pos.x),
               Splat(object.Pos.y),
               Splat(object.Pos.z),
               Splat(camera.CamPos.x),
               Splat(camera.CamPos.y),
               Splat(camera.CamPos.z),
               Splat(units(l.x)),
               Splat(units(l.y)),
               Splat(units(l.z)),
               Splat(units(std::fabs(l.x))),
               Splat(units(std::fabs(l.y))),
               Splat(units(std::fabs(l.z))),
               Mask(l.x == 0.0),
               Mask(l.y == 0.0),
               Mask(l.z == 0.0),
               Mask(l.x < 0.0),
               Mask(l.y < 0.0),
               Mask(l.z < 0.0)};
}

// A point's coordinate as a double in each lane.
WIREVIEW_AVX2 inline Lanes Coordinate(const ScenePoint* const* p, float ScenePoint::*member) {
  const __m128 floats = _mm_set_ps((*p[3]).*member, (*p[2]).*member, (*p[1]).*member, (*p[0]).*member);
  return _mm256_cvtps_pd(floats);  // exact, as the scalar conversion
}

// The plain path up to the arc tangents for four points.
WIREVIEW_AVX2 Pending Prepare(const Basis& b, const ScenePoint* const* p) {
  const Lanes zero = Splat(0.0);
  // The offset d; a component that is not finite leaves d zero.
  const Lanes ox = Sub(Add(Coordinate(p, &ScenePoint::x), b.px), b.cx);
  const Lanes oy = Sub(Add(Coordinate(p, &ScenePoint::y), b.py), b.cy);
  const Lanes oz = Sub(Add(Coordinate(p, &ScenePoint::z), b.pz), b.cz);
  const Lanes finite = And(And(Finite(ox), Finite(oy)), Finite(oz));
  const LaneVector d{And(finite, ox), And(finite, oy), And(finite, oz)};
  const Lanes squared = SumOfSquares3(d);
  Pending out;
  out.at_camera = And(Finite(squared), Not(Greater(squared, zero)));

  const LaneVector h = UnitRejection(d, b.nx, b.ny, b.nz);
  const LaneVector v = UnitRejection(d, b.mx, b.my, b.mz);
  const Lanes bound = Splat(kTameBound);
  const Lanes bounded = And(And(And(LessEqual(Abs(h.x), bound), LessEqual(Abs(h.y), bound)),
                                And(LessEqual(Abs(h.z), bound), LessEqual(Abs(v.x), bound))),
                            And(LessEqual(Abs(v.y), bound), LessEqual(Abs(v.z), bound)));

  out.rh = RoundedCosine(Dot3(h.x, h.y, h.z, b.lx, b.ly, b.lz));
  out.rv = RoundedCosine(Dot3(v.x, v.y, v.z, b.lx, b.ly, b.lz));
  const Lanes one = Splat(1.0);
  const Lanes minus_one = Splat(-1.0);
  const Lanes in_range = And(And(GreaterEqual(out.rh, minus_one), LessEqual(out.rh, one)),
                             And(GreaterEqual(out.rv, minus_one), LessEqual(out.rv, one)));
  out.step_by_step = Bits(AndNot(out.at_camera, Not(And(bounded, in_range))));

  out.qh = Tangent(out.rh);
  out.qv = Tangent(out.rv);

  // The horizontal sign.
  const Lanes all_match =
      And(And(ComponentMatches(h.x, b.ulx), ComponentMatches(h.y, b.uly)), ComponentMatches(h.z, b.ulz));
  out.signed_h = Not(all_match);
  const LaneVector rh_axis = UnitCross(b.lx, b.ly, b.lz, h.x, h.y, h.z);
  out.sh = And(out.signed_h, SignFactor(rh_axis, b.nx, b.ny, b.nz, zero));

  // The vertical sign: only where the texts of l and v differ.
  const Lanes same_text =
      And(And(SameComponentText(v.x, b.uax, b.zlx, b.neglx), SameComponentText(v.y, b.uay, b.zly, b.negly)),
          SameComponentText(v.z, b.uaz, b.zlz, b.neglz));
  const LaneVector rv_axis = UnitCross(v.x, v.y, v.z, b.lx, b.ly, b.lz);
  out.sv = Select(same_text, out.sh, SignFactor(rv_axis, b.mx, b.my, b.mz, out.sh));
  return out;
}

// Projects points[first, first + count) (count at most kBlock) and writes
// their results in order. Returns how many were written before a point that
// went step by step, that point included; the caller goes on after it with
// the camera as it then stands.
WIREVIEW_AVX2 std::size_t ProjectBlock(CameraState& camera, const SceneObject& object,
                                       std::span<const ScenePoint> points, std::size_t first,
                                       std::size_t count, MessageSink& messages,
                                       std::span<ViewAngles> results) {
  const Basis basis = LoadBasis(camera, object);
  Pending pending[kBlock / kLanes];
  alignas(32) double q[2][kBlock];
  const std::size_t groups = (count + kLanes - 1) / kLanes;
  for (std::size_t g = 0; g < groups; ++g) {
    // A short last group repeats its last point in the unused lanes.
    const ScenePoint* p[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) {
      p[k] = &points[first + std::min(g * kLanes + k, count - 1)];
    }
    pending[g] = Prepare(basis, p);
    _mm256_store_pd(&q[0][g * kLanes], pending[g].qh);
    _mm256_store_pd(&q[1][g * kLanes], pending[g].qv);
  }
  alignas(32) double tangent[2][kBlock];
  for (std::size_t i = 0; i < groups * kLanes; ++i) {
    tangent[0][i] = std::atan(q[0][i]);
    tangent[1][i] = std::atan(q[1][i]);
  }
  for (std::size_t g = 0; g < groups; ++g) {
    const Pending& w = pending[g];
    const Lanes angle_h = Angle(w.rh, _mm256_load_pd(&tangent[0][g * kLanes]));
    const Lanes angle_v = Angle(w.rv, _mm256_load_pd(&tangent[1][g * kLanes]));
    const Lanes H = AndNot(w.at_camera, Select(w.signed_h, Mul(angle_h, w.sh), angle_h));
    const Lanes V = AndNot(w.at_camera, Mul(angle_v, w.sv));
    alignas(32) double hs[kLanes];
    alignas(32) double vs[kLanes];
    _mm256_store_pd(hs, H);
    _mm256_store_pd(vs, V);
    for (std::size_t k = 0; k < kLanes; ++k) {
      const std::size_t i = g * kLanes + k;
      if (i >= count) break;
      if ((w.step_by_step >> k & 1) != 0) {
        ProjectPointBy(ProjectionPath::Avx2, camera, object, points[first + i], messages, results[first + i]);
        return i + 1;
      }
      results[first + i] = ViewAngles{vs[k], hs[k]};
    }
  }
  return count;
}

// ---- One point, its H in the low lane and its V in the high lane.

using Pair = __m128d;

WIREVIEW_AVX2 inline Pair Splat2(double value) { return _mm_set1_pd(value); }
WIREVIEW_AVX2 inline Pair Add(Pair a, Pair b) { return _mm_add_pd(a, b); }
WIREVIEW_AVX2 inline Pair Sub(Pair a, Pair b) { return _mm_sub_pd(a, b); }
WIREVIEW_AVX2 inline Pair Mul(Pair a, Pair b) { return _mm_mul_pd(a, b); }
WIREVIEW_AVX2 inline Pair Div(Pair a, Pair b) { return _mm_div_pd(a, b); }
WIREVIEW_AVX2 inline Pair Sqrt(Pair a) { return _mm_sqrt_pd(a); }
WIREVIEW_AVX2 inline Pair Abs(Pair a) { return _mm_andnot_pd(Splat2(-0.0), a); }
WIREVIEW_AVX2 inline Pair And(Pair a, Pair b) { return _mm_and_pd(a, b); }
WIREVIEW_AVX2 inline Pair Or(Pair a, Pair b) { return _mm_or_pd(a, b); }
WIREVIEW_AVX2 inline Pair Select(Pair mask, Pair yes, Pair no) { return _mm_blendv_pd(no, yes, mask); }
WIREVIEW_AVX2 inline Pair Equal(Pair a, Pair b) { return _mm_cmp_pd(a, b, _CMP_EQ_OQ); }
WIREVIEW_AVX2 inline Pair NotEqual(Pair a, Pair b) { return _mm_cmp_pd(a, b, _CMP_NEQ_UQ); }
WIREVIEW_AVX2 inline Pair Less(Pair a, Pair b) { return _mm_cmp_pd(a, b, _CMP_LT_OQ); }
WIREVIEW_AVX2 inline Pair LessEqual(Pair a, Pair b) { return _mm_cmp_pd(a, b, _CMP_LE_OQ); }
WIREVIEW_AVX2 inline Pair GreaterEqual(Pair a, Pair b) { return _mm_cmp_pd(a, b, _CMP_GE_OQ); }
WIREVIEW_AVX2 inline Pair Finite(Pair a) { return Less(Abs(a), Splat2(HUGE_VAL)); }
WIREVIEW_AVX2 inline Pair Units(double p, Pair x) {
  return _mm_floor_pd(Add(Mul(Splat2(p), x), Splat2(0.5)));
}
WIREVIEW_AVX2 inline double Low(Pair a) { return _mm_cvtsd_f64(a); }
WIREVIEW_AVX2 inline double High(Pair a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)); }

// A component of h matches l's (the lane of h).
WIREVIEW_AVX2 inline Pair Matches(Pair hc, double lc) {
  const Pair uh = Units(1e10, hc);
  const Pair ul = Splat2(std::floor(1e10 * lc + 0.5));
  return Or(Equal(uh, ul), Equal(_mm_xor_pd(uh, Splat2(-0.0)), ul));
}

// A component of v has the text of l's (the lane of v): both zero, or both
// non-zero with the same sign and the same numerator of the magnitude.
WIREVIEW_AVX2 inline Pair SameText(Pair vc, double lc) {
  const Pair zero = Splat2(0.0);
  if (lc == 0.0) return Equal(vc, zero);
  const Pair same_sign = lc < 0.0 ? Less(vc, zero) : _mm_cmp_pd(vc, zero, _CMP_NLT_UQ);
  const Pair ua = Splat2(std::floor(1e10 * std::fabs(lc) + 0.5));
  return And(NotEqual(vc, zero), And(same_sign, Equal(Units(1e10, Abs(vc)), ua)));
}

// ArcCosDeg's angle from the rounded cosine r and its tangent q.
inline double AngleOf(double r, double q) {
  if (r == 0.0) return 90.0;
  double angle = (std::atan(q) / kPi) * 180.0;
  if (r < 0.0) angle += 180.0;
  return angle;
}

}  // namespace

// The plain path (project.cpp) with the two rejections, cosines, tangents and
// sign steps of one point side by side: H's in the low lane, V's in the high
// lane. The sign steps differ only in their operands (l × h against n for H,
// v × l against n2 for V) and in what decides whether they run.
WIREVIEW_AVX2 bool ProjectPointPlainTwoLanes(const CameraState& camera, const SceneObject& object,
                                             const ScenePoint& point, ViewAngles& result) {
  const Vector& l = camera.l;
  const Vector& pos = object.Pos;
  const Vector& cam = camera.CamPos;
  Vector d{(static_cast<double>(point.x) + pos.x) - cam.x, (static_cast<double>(point.y) + pos.y) - cam.y,
           (static_cast<double>(point.z) + pos.z) - cam.z};
  if (!(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z))) d = Vector{};
  const double squared = (d.x * d.x + d.y * d.y) + d.z * d.z;
  if (std::isfinite(squared) && !(squared > 0.0)) {
    result = ViewAngles{};
    return true;
  }

  // The axes: n for h, n2 for v.
  const Pair ax = _mm_set_pd(camera.n2.x, camera.n.x);
  const Pair ay = _mm_set_pd(camera.n2.y, camera.n.y);
  const Pair az = _mm_set_pd(camera.n2.z, camera.n.z);
  const Pair dx = Splat2(d.x);
  const Pair dy = Splat2(d.y);
  const Pair dz = Splat2(d.z);
  const Pair along = Add(Add(Mul(dx, ax), Mul(dy, ay)), Mul(dz, az));
  const Pair rx = Sub(dx, Mul(along, ax));
  const Pair ry = Sub(dy, Mul(along, ay));
  const Pair rz = Sub(dz, Mul(along, az));
  const Pair squares = Add(Add(Mul(rx, rx), Mul(ry, ry)), Mul(rz, rz));
  const Pair ok = And(And(Finite(along), Finite(rx)), And(And(Finite(ry), Finite(rz)), Finite(squares)));
  const Pair length = Sqrt(squares);
  const Pair keep = And(ok, NotEqual(length, Splat2(0.0)));
  // (h.c, v.c)
  const Pair hx = And(keep, Div(rx, length));
  const Pair hy = And(keep, Div(ry, length));
  const Pair hz = And(keep, Div(rz, length));
  const Pair bound = Splat2(kTameBound);
  const Pair bounded =
      And(And(LessEqual(Abs(hx), bound), LessEqual(Abs(hy), bound)), LessEqual(Abs(hz), bound));
  if (_mm_movemask_pd(bounded) != 3) return false;

  const Pair lx = Splat2(l.x);
  const Pair ly = Splat2(l.y);
  const Pair lz = Splat2(l.z);
  const Pair r = Div(Units(1e15, Add(Add(Mul(hx, lx), Mul(hy, ly)), Mul(hz, lz))), Splat2(1e15));
  const Pair in_range = And(GreaterEqual(r, Splat2(-1.0)), LessEqual(r, Splat2(1.0)));
  if (_mm_movemask_pd(in_range) != 3) return false;
  const Pair q = Div(Sqrt(Sub(Splat2(1.0), Mul(r, r))), r);

  // H's sign step runs unless h matches l component by component (low lane);
  // V's unless the texts of l and v agree (high lane).
  const Pair zero = Splat2(0.0);

  const bool all_match =
      (_mm_movemask_pd(And(And(Matches(hx, l.x), Matches(hy, l.y)), Matches(hz, l.z))) & 1) != 0;
  const bool texts_same =
      (_mm_movemask_pd(And(And(SameText(hx, l.x), SameText(hy, l.y)), SameText(hz, l.z))) & 2) != 0;

  // l × h in the low lane, v × l in the high lane.
  const Pair high = _mm_castsi128_pd(_mm_set_epi64x(-1, 0));
  const Pair px = Select(high, hx, lx);
  const Pair py = Select(high, hy, ly);
  const Pair pz = Select(high, hz, lz);
  const Pair qx = Select(high, lx, hx);
  const Pair qy = Select(high, ly, hy);
  const Pair qz = Select(high, lz, hz);
  const Pair cx = Sub(Mul(py, qz), Mul(pz, qy));
  const Pair cy = Sub(Mul(pz, qx), Mul(px, qz));
  const Pair cz = Sub(Mul(px, qy), Mul(py, qx));
  const Pair cross_length = Sqrt(Add(Add(Mul(cx, cx), Mul(cy, cy)), Mul(cz, cz)));
  const Pair cross_keep = NotEqual(cross_length, zero);
  const Pair ux = And(cross_keep, Div(cx, cross_length));
  const Pair uy = And(cross_keep, Div(cy, cross_length));
  const Pair uz = And(cross_keep, Div(cz, cross_length));
  const Pair gx = NotEqual(Units(1e5, ux), zero);
  const Pair gy = NotEqual(Units(1e5, uy), zero);
  const Pair gz = NotEqual(Units(1e5, uz), zero);
  const Pair factor = Div(Select(gz, uz, Select(gy, uy, ux)), Select(gz, az, Select(gy, ay, ax)));
  const int through = _mm_movemask_pd(Or(Or(gx, gy), gz));

  double s = 0.0;
  if (!all_match && (through & 1) != 0) s = Low(factor);
  const double s_horizontal = s;
  if (!texts_same && (through & 2) != 0) s = High(factor);

  const double rh = Low(r);
  const double rv = High(r);
  double H = AngleOf(rh, Low(q));
  if (!all_match) H = H * s_horizontal;
  const double V = AngleOf(rv, High(q)) * s;
  result = ViewAngles{V, H};
  return true;
}

WIREVIEW_AVX2 void ArcCosDegFourLanes(std::span<const double> cosines, std::span<double> angles) {
  for (std::size_t i = 0; i < cosines.size(); i += kLanes) {
    alignas(32) double y[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) y[k] = cosines[std::min(i + k, cosines.size() - 1)];
    const Lanes r = RoundedCosine(_mm256_load_pd(y));
    alignas(32) double q[kLanes];
    _mm256_store_pd(q, Tangent(r));
    alignas(32) double tangent[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) tangent[k] = std::atan(q[k]);
    alignas(32) double out[kLanes];
    _mm256_store_pd(out, Angle(r, _mm256_load_pd(tangent)));
    for (std::size_t k = 0; k < kLanes && i + k < cosines.size(); ++k) angles[i + k] = out[k];
  }
}

WIREVIEW_AVX2 void ProjectPointsFourLanes(CameraState& camera, const SceneObject& object,
                                          std::span<const ScenePoint> points, MessageSink& messages,
                                          std::span<ViewAngles> results) {
  std::size_t i = 0;
  while (i < points.size()) {
    if (!TameBasis(camera)) {
      // Not built yet (this point builds it) or not tame: step by step.
      ProjectPointBy(ProjectionPath::Avx2, camera, object, points[i], messages, results[i]);
      ++i;
      continue;
    }
    i += ProjectBlock(camera, object, points, i, std::min(kBlock, points.size() - i), messages, results);
  }
}

}  // namespace wireview
