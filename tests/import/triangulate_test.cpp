// Polygons cut into triangles, checked against a brute-force reference: the
// triangles' area in the polygon's mean plane is the polygon's, and sample
// points of the plane are covered by exactly one triangle inside the
// polygon and by none outside.
#include "import/triangulate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace wireview {
namespace {

using Point = std::array<double, 3>;

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Point& a) { return std::sqrt(Dot(a, a)); }

// The corners of a polygon given by its positions, the same position being
// the same point, as the converter joins them.
std::vector<PolygonCorner> Corners(const std::vector<std::array<float, 3>>& positions) {
  std::map<std::tuple<float, float, float>, std::uint32_t> ids;
  std::vector<PolygonCorner> corners;
  for (const auto& p : positions) {
    const auto [at, added] = ids.try_emplace({p[0], p[1], p[2]}, static_cast<std::uint32_t>(ids.size()));
    corners.push_back(PolygonCorner{at->second, p[0], p[1], p[2]});
  }
  return corners;
}

// The position of each point by its id.
std::map<std::uint32_t, Point> Positions(const std::vector<PolygonCorner>& corners) {
  std::map<std::uint32_t, Point> at;
  for (const PolygonCorner& c : corners) at[c.id] = {c.x, c.y, c.z};
  return at;
}

// Twice the vector area of the outline (Newell), worked independently of the
// code under test: the sum of the cross products of consecutive corners.
Point VectorArea(const std::vector<PolygonCorner>& corners) {
  Point sum = {0, 0, 0};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const PolygonCorner& a = corners[i];
    const PolygonCorner& b = corners[(i + 1) % corners.size()];
    const Point c = Cross({a.x, a.y, a.z}, {b.x, b.y, b.z});
    for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)];
  }
  return sum;
}

struct Plane {
  Point origin;
  Point u;
  Point v;
  Point normal;
};

// An orthonormal frame of the polygon's mean plane.
Plane MeanPlane(const std::vector<PolygonCorner>& corners) {
  const Point area = VectorArea(corners);
  const double length = Length(area);
  const Point n = {area[0] / length, area[1] / length, area[2] / length};
  const Point helper = std::fabs(n[0]) < 0.6 ? Point{1, 0, 0} : Point{0, 1, 0};
  Point u = Cross(helper, n);
  const double lu = Length(u);
  u = {u[0] / lu, u[1] / lu, u[2] / lu};
  return {{corners[0].x, corners[0].y, corners[0].z}, u, Cross(n, u), n};
}

std::array<double, 2> Project(const Plane& plane, const Point& p) {
  const Point d = Sub(p, plane.origin);
  return {Dot(d, plane.u), Dot(d, plane.v)};
}

using Flat = std::array<double, 2>;

double Orient(const Flat& a, const Flat& b, const Flat& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

double SegmentDistance(const Flat& p, const Flat& a, const Flat& b) {
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2 : 0.0;
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// The winding number of the outline about p.
int Winding(const std::vector<Flat>& outline, const Flat& p) {
  int winding = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Flat& a = outline[i];
    const Flat& b = outline[(i + 1) % outline.size()];
    if (a[1] <= p[1]) {
      if (b[1] > p[1] && Orient(a, b, p) > 0) ++winding;
    } else if (b[1] <= p[1] && Orient(a, b, p) < 0) {
      --winding;
    }
  }
  return winding;
}

struct Check {
  std::size_t triangles = 0;
  double area_error = 0.0;  // relative to the polygon's area
  int samples = 0;          // sample points checked
  std::string fault;        // the first fault found, or ""
};

// Cuts `corners` and checks the triangles against the reference.
Check CutAndCheck(const std::vector<PolygonCorner>& corners) {
  Triangulator triangulator;
  std::vector<CornerTriangle> out = {{7, 7, 7}};  // what was there stays
  triangulator.Triangulate(corners, out);
  Check check;
  if (out.front() != CornerTriangle{7, 7, 7}) check.fault = "the list was not appended to";
  out.erase(out.begin());
  check.triangles = out.size();
  const auto at = Positions(corners);
  const Point area = VectorArea(corners);
  const double polygon_area = Length(area) / 2;
  if (polygon_area == 0.0) {
    if (!out.empty() && check.fault.empty()) check.fault = "a polygon of no area gave triangles";
    return check;
  }
  const Plane plane = MeanPlane(corners);
  double sum = 0.0;
  std::vector<std::array<Flat, 3>> flat;
  for (const CornerTriangle& t : out) {
    if (check.fault.empty() && (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || !at.contains(t[0]) ||
                                !at.contains(t[1]) || !at.contains(t[2]))) {
      check.fault = "a triangle is not of three corners of the polygon";
      return check;
    }
    const Point a = at.at(t[0]);
    const Point b = at.at(t[1]);
    const Point c = at.at(t[2]);
    const double in_plane = Dot(Cross(Sub(b, a), Sub(c, a)), plane.normal) / 2;
    if (!(in_plane > 0) && check.fault.empty()) check.fault = "a triangle is of no area or turned over";
    sum += in_plane;
    flat.push_back({Project(plane, a), Project(plane, b), Project(plane, c)});
  }
  check.area_error = std::fabs(sum - polygon_area) / polygon_area;

  std::vector<Flat> outline;
  double low[2] = {1e300, 1e300};
  double high[2] = {-1e300, -1e300};
  for (const PolygonCorner& c : corners) {
    outline.push_back(Project(plane, {c.x, c.y, c.z}));
    for (int k = 0; k < 2; ++k) {
      low[k] = std::fmin(low[k], outline.back()[static_cast<std::size_t>(k)]);
      high[k] = std::fmax(high[k], outline.back()[static_cast<std::size_t>(k)]);
    }
  }
  const double size = std::fmax(high[0] - low[0], high[1] - low[1]);
  // Points this close to a side of the polygon or of a triangle are not
  // told apart: a millionth of the polygon's size.
  const double margin = 1e-6 * size;
  constexpr int kSteps = 97;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      // A grid pushed off the corners' round numbers.
      const Flat p = {low[0] - 0.05 * size + (1.1 * size) * (i + 0.3183) / (kSteps + 1),
                      low[1] - 0.05 * size + (1.1 * size) * (j + 0.2718) / (kSteps + 1)};
      bool near = false;
      for (std::size_t k = 0; k < outline.size() && !near; ++k) {
        near = SegmentDistance(p, outline[k], outline[(k + 1) % outline.size()]) < margin;
      }
      for (const auto& t : flat) {
        for (int k = 0; k < 3 && !near; ++k) {
          near = SegmentDistance(p, t[static_cast<std::size_t>(k)],
                                 t[static_cast<std::size_t>((k + 1) % 3)]) < margin;
        }
      }
      if (near) continue;
      ++check.samples;
      int covered = 0;
      for (const auto& t : flat) {
        if (Orient(t[0], t[1], p) > 0 && Orient(t[1], t[2], p) > 0 && Orient(t[2], t[0], p) > 0) ++covered;
      }
      const int expected = Winding(outline, p) != 0 ? 1 : 0;
      if (covered != expected && check.fault.empty()) {
        check.fault = "the point (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ") is covered " +
                      std::to_string(covered) + " times, not " + std::to_string(expected);
      }
    }
  }
  return check;
}

struct Shape {
  const char* name;
  std::vector<std::array<float, 3>> positions;
  // The triangles it is cut into: its corners less 2 once repeats in a row
  // are taken once (a needle's tip may stay a corner), and 0 for no area.
  std::size_t triangles;
};

// A regular star of `points` points about the origin in the plane z = 0,
// tilted out of it by turning y into z a little.
std::vector<std::array<float, 3>> Star(int points, float outer, float inner) {
  std::vector<std::array<float, 3>> star;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 2 * points; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = pi * i / points;
    star.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a) * 0.8),
                    static_cast<float>(r * std::sin(a) * 0.6)});
  }
  return star;
}

std::vector<Shape> Shapes() {
  return {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1},
      {"convex quad", {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {0, 1, 0}}, 2},
      {"convex quad, turned the other way", {{0, 1, 0}, {3, 2, 0}, {2, 0, 0}, {0, 0, 0}}, 2},
      {"concave quad (a dart)", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, 2},
      {"concave L-shape, upright", {{0, 0, 0}, {0, 0, 2}, {0, 1, 2}, {0, 1, 1}, {0, 2, 1}, {0, 2, 0}}, 4},
      {"five-pointed star, tilted", Star(5, 1.0F, 0.38F), 8},
      {"comb of 12 teeth",
       [] {
         std::vector<std::array<float, 3>> comb = {{0, 0, 0}, {24, 0, 0}};
         for (int i = 12; i > 0; --i) {
           const auto x = static_cast<float>(2 * i);
           comb.push_back({x, 5, 0});
           comb.push_back({x - 1, 5, 0});
           comb.push_back({x - 1, 1, 0});
           comb.push_back({x - 2, 1, 0});
         }
         comb.back() = {0, 5, 0};
         return comb;
       }(),
       48},
      {"square with corners on its sides",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1.5F, 0}, {3, 3, 0}, {0, 3, 0}, {0, 2, 0}},
       6},
      {"square with a needle along a side",
       {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {3, 1.5F, 0}, {3, 3, 0}, {0, 3, 0}},
       3},
      {"needle into a square",
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
       5},
      {"non-planar quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, 2},
      {"non-planar hexagon, a saddle",
       {{1, 0, 0.3F},
        {0.5F, 0.87F, -0.3F},
        {-0.5F, 0.87F, 0.3F},
        {-1, 0, -0.3F},
        {-0.5F, -0.87F, 0.3F},
        {0.5F, -0.87F, -0.3F}},
       4},
      {"repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 2},
      {"zero area, on a line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 0},
      {"zero area, out and back", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}}, 0},
      {"zero area triangle", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}}, 0},
      {"all one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0},
      {"two points", {{1, 1, 1}, {2, 1, 1}, {1, 1, 1}}, 0},
  };
}

TEST(TriangulateTest, TrianglesCoverEachPolygonExactlyOnce) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const Check check = CutAndCheck(Corners(shape.positions));
    EXPECT_EQ(check.fault, "");
    EXPECT_EQ(check.triangles, shape.triangles);
    EXPECT_LT(check.area_error, 1e-12);
    if (shape.triangles > 0) {
      EXPECT_GT(check.samples, 3000);
    }
  }
}

// A model scaled by a millionth or a million, or moved far off, is cut the
// same: no tolerance of the cut is absolute.
TEST(TriangulateTest, TheCutDoesNotDependOnTheScale) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    Triangulator triangulator;
    std::vector<CornerTriangle> reference;
    triangulator.Triangulate(Corners(shape.positions), reference);
    for (const float scale : {1e-6F, 1e6F, 0.1F}) {
      SCOPED_TRACE(scale);
      std::vector<std::array<float, 3>> scaled = shape.positions;
      for (auto& p : scaled) {
        for (float& c : p) c *= scale;
      }
      std::vector<CornerTriangle> out;
      triangulator.Triangulate(Corners(scaled), out);
      EXPECT_EQ(out, reference);
      EXPECT_EQ(CutAndCheck(Corners(scaled)).fault, "");
    }
  }
}

// A polygon of many corners, most turning inwards, is still cut exactly;
// and one made to take far more work than its size (a huge spiral of
// inward corners) ends, within its budget, with triangles of its corners.
TEST(TriangulateTest, LargePolygonsAreCutAndEnd) {
  std::vector<std::array<float, 3>> comb = {{0, 0, 0}, {400, 0, 0}};
  for (int i = 200; i > 0; --i) {
    const auto x = static_cast<float>(2 * i);
    comb.push_back({x, 5, 0});
    comb.push_back({x - 1, 5, 0});
    comb.push_back({x - 1, 1, 0});
    comb.push_back({x - 2, 1, 0});
  }
  comb.back() = {0, 5, 0};
  const Check check = CutAndCheck(Corners(comb));
  EXPECT_EQ(check.fault, "");
  EXPECT_EQ(check.triangles, comb.size() - 2);
  EXPECT_LT(check.area_error, 1e-12);

  // A zigzag of 300,000 corners between two lines: every other corner turns
  // inwards.
  std::vector<PolygonCorner> zigzag;
  constexpr std::uint32_t kTeeth = 150000;
  for (std::uint32_t i = 0; i < kTeeth; ++i) {
    zigzag.push_back({2 * i, static_cast<float>(i), 0, 0});
    zigzag.push_back({2 * i + 1, static_cast<float>(i) + 0.5F, 1, 0});
  }
  zigzag.push_back({2 * kTeeth, static_cast<float>(kTeeth), -1, 0});
  zigzag.push_back({2 * kTeeth + 1, 0, -1, 0});
  Triangulator triangulator;
  std::vector<CornerTriangle> out;
  triangulator.Triangulate(zigzag, out);
  EXPECT_GT(out.size(), 0U);
  EXPECT_LE(out.size(), zigzag.size() - 2);
  for (const CornerTriangle& t : out) {
    ASSERT_TRUE(t[0] < zigzag.size() && t[1] < zigzag.size() && t[2] < zigzag.size());
    ASSERT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
  }
}

}  // namespace
}  // namespace wireview
