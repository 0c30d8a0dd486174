// The choice of edges and dots against a reference of its own: for each link,
// its faces found by scanning every face of its object, judged by the rules
// in long double. A link whose judgement lies within the margin of a tie (an
// angle within 1e-6 degrees of the crease angle, a determinant under 1e-9 of
// the product of its vectors' lengths, a normal under 1e-9 of the product of
// its sides' lengths) may go either way in double and is left out; the
// checks count them and fail if they are more than a few.
#include "outline/edge_choice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/outline_meshes.hpp"

namespace wireview {
namespace {

using testing::AddMesh;
using testing::CubeMesh;
using testing::FaceMesh;
using testing::GridMesh;
using testing::SideLinks;
using testing::SphereMesh;

using Long = long double;
using LongVector = std::array<Long, 3>;

constexpr Long kAngleMargin = 1e-6L;
constexpr Long kRelativeMargin = 1e-9L;

LongVector Sub(const LongVector& a, const LongVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
LongVector CrossL(const LongVector& a, const LongVector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Long DotL(const LongVector& a, const LongVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Long LengthL(const LongVector& a) { return std::sqrt(DotL(a, a)); }

LongVector Local(const SceneObject& object, int i) {
  const ScenePoint& p = object.Points[static_cast<std::size_t>(i)];
  return {Long{p.x}, Long{p.y}, Long{p.z}};
}

// One link as the reference judges it.
struct ReferenceLink {
  int j = 0;
  int k = 0;
  EdgeKind kind = EdgeKind::Line;
  bool near_tie = false;  // of the crease angle
  int x = -1;             // the third corners, for two faces
  int y = -1;
};

bool ValidFace(const SceneObject& object, const Face& f) {
  const int n = static_cast<int>(object.Points.size());
  const auto in = [&](int i) { return i >= 0 && i < n; };
  return in(f.a) && in(f.b) && in(f.c) && f.a != f.b && f.b != f.c && f.a != f.c;
}

std::vector<ReferenceLink> ReferenceLinks(const SceneObject& object, double crease,
                                          Long angle_margin = kAngleMargin) {
  std::vector<ReferenceLink> links;
  if (!object.Points.allocated()) return links;
  for (std::size_t j = 0; j < object.Points.size(); ++j) {
    for (const std::int16_t k : object.Points[j].Links.targets()) {
      ReferenceLink link;
      link.j = static_cast<int>(j);
      link.k = k;
      std::vector<int> thirds;
      if (!object.faces.empty() && link.j != link.k) {
        for (const Face& f : object.faces) {
          if (!ValidFace(object, f)) continue;
          const int corners[3] = {f.a, f.b, f.c};
          int found = 0;
          int third = -1;
          for (const int c : corners) {
            if (c == link.j || c == link.k) {
              ++found;
            } else {
              third = c;
            }
          }
          if (found == 2) thirds.push_back(third);
        }
      }
      if (thirds.size() == 1 || thirds.size() > 2) link.kind = EdgeKind::Border;
      if (thirds.size() == 2) {
        link.x = thirds[0];
        link.y = thirds[1];
        const LongVector pj = Local(object, link.j);
        const LongVector pk = Local(object, link.k);
        const LongVector e1 = Sub(pk, pj);
        const LongVector u1 = Sub(Local(object, link.x), pj);
        const LongVector e2 = Sub(pj, pk);
        const LongVector u2 = Sub(Local(object, link.y), pk);
        const LongVector n1 = CrossL(e1, u1);
        const LongVector n2 = CrossL(e2, u2);
        const Long l1 = LengthL(n1);
        const Long l2 = LengthL(n2);
        link.kind = EdgeKind::Candidate;
        if (l1 == 0 || l2 == 0) {
          // A face of no area: no crease.
        } else if (l1 <= kRelativeMargin * LengthL(e1) * LengthL(u1) ||
                   l2 <= kRelativeMargin * LengthL(e2) * LengthL(u2)) {
          link.near_tie = true;  // so near no area that double may say either
        } else {
          const Long angle = std::atan2(LengthL(CrossL(n1, n2)), DotL(n1, n2)) * 180.0L / 3.14159265358979L;
          if (angle > crease) link.kind = EdgeKind::Crease;
          link.near_tie = angle != crease && std::fabs(angle - crease) < angle_margin;
        }
      }
      links.push_back(link);
    }
  }
  return links;
}

// The silhouette test from the eye in long double world coordinates; `near`
// says a determinant is within the margin of 0 without being 0.
bool ReferenceSilhouette(const SceneObject& object, const ReferenceLink& link, const Vector& eye, bool& near,
                         Long margin = kRelativeMargin) {
  const LongVector pos{Long{object.Pos.x}, Long{object.Pos.y}, Long{object.Pos.z}};
  const LongVector e{Long{eye.x}, Long{eye.y}, Long{eye.z}};
  const auto rel = [&](int i) {
    const LongVector p = Local(object, i);
    return Sub({pos[0] + p[0], pos[1] + p[1], pos[2] + p[2]}, e);
  };
  const LongVector a = rel(link.j);
  const LongVector b = rel(link.k);
  const LongVector c = rel(link.x);
  const LongVector d = rel(link.y);
  const LongVector n = CrossL(a, b);
  const Long s1 = DotL(n, c);
  const Long s2 = DotL(n, d);
  const auto close = [&](Long s, const LongVector& v) {
    return s != 0 && std::fabs(s) < margin * LengthL(a) * LengthL(b) * LengthL(v);
  };
  near = close(s1, c) || close(s2, d);
  const int sign1 = (s1 > 0) - (s1 < 0);
  const int sign2 = (s2 > 0) - (s2 < 0);
  return sign1 * sign2 >= 0;
}

std::vector<bool> ReferenceCorners(const SceneObject& object) {
  std::vector<bool> corner(object.Points.size(), false);
  for (const Face& f : object.faces) {
    if (!ValidFace(object, f)) continue;
    corner[static_cast<std::size_t>(f.a)] = true;
    corner[static_cast<std::size_t>(f.b)] = true;
    corner[static_cast<std::size_t>(f.c)] = true;
  }
  return corner;
}

const char* ModeName(EdgeMode mode) {
  switch (mode) {
    case EdgeMode::All: return "all";
    case EdgeMode::Feature: return "feature";
    case EdgeMode::Outline: return "outline";
  }
  return "?";
}

constexpr EdgeMode kModes[] = {EdgeMode::All, EdgeMode::Feature, EdgeMode::Outline};

// Compares one frame's choice with the reference over every object; returns
// the links left out as near a tie, and adds the links compared.
// The reference's links and corners of every object of a scene.
struct Reference {
  Reference(const SceneTable& objects, double crease) {
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
      links[slot] = ReferenceLinks(objects[slot], crease);
      corners[slot] = ReferenceCorners(objects[slot]);
    }
  }
  std::array<std::vector<ReferenceLink>, kSlotCount> links;
  std::array<std::vector<bool>, kSlotCount> corners;
};

std::size_t ExpectMatchesReference(const EdgeFaces& faces, EdgeChoice& choice, const SceneTable& objects,
                                   const Reference& reference, const Vector& eye, EdgeMode mode,
                                   std::size_t* compared) {
  SCOPED_TRACE(std::string("mode ") + ModeName(mode) + ", eye (" + std::to_string(eye.x) + ", " +
               std::to_string(eye.y) + ", " + std::to_string(eye.z) + ")");
  choice.Choose(faces, objects, eye, mode);
  bool any_faces = false;
  for (const SceneObject& object : objects) any_faces = any_faces || !object.faces.empty();
  EXPECT_EQ(choice.all(), mode == EdgeMode::All || !any_faces);
  EXPECT_EQ(faces.empty(), !any_faces);
  if (choice.all()) return 0;
  std::size_t near = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = objects[static_cast<std::size_t>(slot)];
    if (!object.Points.allocated()) continue;
    SCOPED_TRACE("slot " + std::to_string(slot));
    const std::vector<ReferenceLink>& links = reference.links[static_cast<std::size_t>(slot)];
    EXPECT_EQ(faces.LinkCount(slot), links.size());
    std::size_t link_number = 0;
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      EXPECT_EQ(choice.FirstLink(slot, j), link_number) << "point " << j;
      link_number += object.Points[j].Links.targets().size();
    }
    for (std::size_t l = 0; l < links.size(); ++l) {
      const ReferenceLink& link = links[l];
      bool near_tie = link.near_tie;
      bool drawn = link.kind != EdgeKind::Candidate;
      if (!drawn && mode == EdgeMode::Outline && object.Visible) {
        bool near_plane = false;
        drawn = ReferenceSilhouette(object, link, eye, near_plane);
        near_tie = near_tie || near_plane;
      }
      if (object.faces.empty()) drawn = true;
      if (near_tie) {
        ++near;
        continue;
      }
      ++*compared;
      EXPECT_EQ(faces.Kind(slot, l), link.kind) << "link " << l << " from " << link.j << " to " << link.k;
      EXPECT_EQ(choice.EdgeDrawn(slot, l), drawn) << "link " << l << " from " << link.j << " to " << link.k;
    }
    const std::vector<bool>& corner = reference.corners[static_cast<std::size_t>(slot)];
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      EXPECT_EQ(choice.DotDrawn(slot, j), !corner[j]) << "point " << j;
    }
  }
  return near;
}

// The drawn links of one object as pairs of points.
std::set<std::pair<int, int>> DrawnEdges(const EdgeChoice& choice, const SceneTable& objects, int slot) {
  std::set<std::pair<int, int>> drawn;
  const SceneObject& object = objects[static_cast<std::size_t>(slot)];
  for (std::size_t j = 0; j < object.Points.size(); ++j) {
    const auto targets = object.Points[j].Links.targets();
    for (std::size_t place = 0; place < targets.size(); ++place) {
      if (choice.all() || choice.EdgeDrawn(slot, choice.FirstLink(slot, j) + place)) {
        drawn.emplace(static_cast<int>(j), targets[place]);
      }
    }
  }
  return drawn;
}

std::unique_ptr<SceneTable> Table() { return std::make_unique<SceneTable>(); }

// ---------------------------------------------------------------------------
// The table of scenes against the reference, every mode, several eyes.

struct SceneCase {
  const char* name;
  std::function<void(SceneTable&)> build;
  double crease;
  std::vector<Vector> eyes;
};

// A triangle pair with a line to a point off the surface and a point of no
// link at all.
FaceMesh PairWithLine() {
  FaceMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}, {2, 2, 2}, {-1, -1, -1}};
  mesh.faces = {{0, 1, 2}, {0, 2, 3}};
  return mesh;
}

// Three triangles round one edge (0, 1), a seam that is no surface.
FaceMesh ThreeFin() {
  FaceMesh mesh;
  mesh.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0.5}, {-0.5, 0.8, 0.5}, {-0.5, -0.8, 0.4}};
  mesh.faces = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
  return mesh;
}

// A strip whose middle triangle has its three corners in a line.
FaceMesh StripWithSliver() {
  FaceMesh mesh;
  mesh.points = {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {1, -1, 0.3}};
  mesh.faces = {{0, 2, 1}, {0, 1, 3}, {0, 4, 2}, {2, 4, 1}};
  return mesh;
}

std::vector<SceneCase> SceneCases() {
  const std::vector<Vector> cube_eyes = {{2.7, 3.1, 2.3}, {0.5, 0.4, 4.0}, {-3, 0.3, 0.6}, {0.3, 0.6, 0.45}};
  return {
      {"cube crease 30", [](SceneTable& t) { AddMesh(t, 0, CubeMesh(), SideLinks::LowToHigh); }, 30,
       cube_eyes},
      {"cube crease 100", [](SceneTable& t) { AddMesh(t, 0, CubeMesh(), SideLinks::LowToHigh); }, 100,
       cube_eyes},
      {"cube both directions", [](SceneTable& t) { AddMesh(t, 0, CubeMesh(), SideLinks::Both); }, 100,
       cube_eyes},
      {"sphere 12x16 crease 30",
       [](SceneTable& t) {
         AddMesh(t, 0, SphereMesh(12, 16), SideLinks::LowToHigh, {0.1, 0.2, 5});
       },
       30,
       {{0, 0, 0}, {3, -2, 4}, {0.1, 0.2, 5.5}}},
      // The diagonal of each quad of the sphere is flat (its four points lie
      // in a plane), which rounding makes a tie with a crease angle of 0.
      {"sphere 12x16 crease 5",
       [](SceneTable& t) { AddMesh(t, 0, SphereMesh(12, 16), SideLinks::Both); },
       5,
       {{3, 4, 5}}},
      {"grid crease 0",
       [](SceneTable& t) { AddMesh(t, 0, GridMesh(3, 2), SideLinks::Both); },
       0,
       {{1, 1, 1}}},
      {"grid",
       [](SceneTable& t) { AddMesh(t, 0, GridMesh(5, 4), SideLinks::LowToHigh); },
       30,
       {{2, 2, 3}, {-4, 1, -2}, {2.5, 1.5, 0}}},
      {"three faces on an edge",
       [](SceneTable& t) { AddMesh(t, 0, ThreeFin(), SideLinks::Both); },
       30,
       {{3, 1, 2}}},
      {"a line and an isolated point",
       [](SceneTable& t) {
         AddMesh(t, 0, PairWithLine(), SideLinks::LowToHigh);
         LinkPoints(t, 0, 2, 4);
         LinkPoints(t, 0, 3, 3);  // to itself
       },
       30,
       {{0.5, 0.5, 3}, {0.5, -2, -0.1}}},
      {"a sliver of no area",
       [](SceneTable& t) { AddMesh(t, 0, StripWithSliver(), SideLinks::LowToHigh); },
       30,
       {{1, 0.2, 3}, {1, 0, 3}, {5, 0, 0}}},
      {"objects without faces beside one with",
       [](SceneTable& t) {
         AddMesh(t, 3, CubeMesh(), SideLinks::LowToHigh, {0, 0, 4});
         AddMesh(t, 7, CubeMesh(), SideLinks::None, {2, 0, 4});
         SlotAt(t, 7).faces.clear();
         for (int j = 0; j < 8; ++j) LinkPoints(t, 7, j, (j + 3) % 8);
         AllocPoints(t, 9, 2);  // points, no links, no faces
       },
       100,
       {{0.4, 0.3, 0.2}, {5, 5, 5}}},
      {"an object that is not visible",
       [](SceneTable& t) {
         AddMesh(t, 0, SphereMesh(6, 8), SideLinks::LowToHigh, {0, 0, 3});
         AddMesh(t, 1, SphereMesh(6, 8), SideLinks::LowToHigh, {3, 0, 3});
         SlotAt(t, 1).Visible = false;
       },
       60,
       {{0.2, 0.1, 0}}},
  };
}

TEST(EdgeChoiceReference, SceneTableInEveryMode) {
  for (const SceneCase& c : SceneCases()) {
    SCOPED_TRACE(c.name);
    auto objects = Table();
    c.build(*objects);
    const EdgeFaces faces(*objects, c.crease);
    const Reference reference(*objects, c.crease);
    EdgeChoice choice;
    std::size_t compared = 0;
    std::size_t near = 0;
    for (const Vector& eye : c.eyes) {
      for (const EdgeMode mode : kModes) {
        near += ExpectMatchesReference(faces, choice, *objects, reference, eye, mode, &compared);
      }
    }
    EXPECT_GT(compared, 0U);
    EXPECT_EQ(near, 0U);
  }
}

// ---------------------------------------------------------------------------
// What each shape must show, stated in its own terms.

// The cube from beyond its corner (1, 1, 1): the silhouette is the hexagon of
// the six edges that touch neither (1, 1, 1) nor (0, 0, 0).
TEST(EdgeChoiceCube, CreasesAndTheSilhouetteHexagon) {
  auto objects = Table();
  AddMesh(*objects, 0, CubeMesh(), SideLinks::LowToHigh);
  std::set<std::pair<int, int>> cube_edges;
  std::set<std::pair<int, int>> hexagon;
  for (int a = 0; a < 8; ++a) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      const int b = a | bit;
      if (b == a) continue;
      cube_edges.emplace(a, b);
      if (a != 0 && b != 7) hexagon.emplace(a, b);
    }
  }
  ASSERT_EQ(cube_edges.size(), 12U);
  ASSERT_EQ(hexagon.size(), 6U);
  const Vector corner_eye{2.7, 3.1, 2.3};
  EdgeChoice choice;

  const EdgeFaces at30(*objects, 30);
  for (const EdgeMode mode : {EdgeMode::Feature, EdgeMode::Outline}) {
    choice.Choose(at30, *objects, corner_eye, mode);
    EXPECT_EQ(DrawnEdges(choice, *objects, 0), cube_edges) << ModeName(mode);
  }
  std::size_t creases = 0;
  for (std::size_t l = 0; l < at30.LinkCount(0); ++l) creases += at30.Kind(0, l) == EdgeKind::Crease;
  EXPECT_EQ(creases, 12U);

  const EdgeFaces at100(*objects, 100);
  choice.Choose(at100, *objects, corner_eye, EdgeMode::Feature);
  EXPECT_TRUE(DrawnEdges(choice, *objects, 0).empty());
  choice.Choose(at100, *objects, corner_eye, EdgeMode::Outline);
  EXPECT_EQ(DrawnEdges(choice, *objects, 0), hexagon);
  for (std::size_t j = 0; j < 8; ++j) EXPECT_FALSE(choice.DotDrawn(0, j));
  choice.Choose(at100, *objects, corner_eye, EdgeMode::All);
  EXPECT_TRUE(choice.all());
  EXPECT_EQ(DrawnEdges(choice, *objects, 0).size(), 18U);
}

// A lat-long sphere: the outline is a ring of silhouette edges, closed (every
// point of it has an even number of its edges), near the circle where the
// rays from the eye touch the sphere: each drawn edge's points within two
// steps of the mesh (in angle about the centre) of that circle.
TEST(EdgeChoiceSphere, OutlineIsTheRingOfTheSilhouetteCircle) {
  const int stacks = 40;
  const int slices = 48;
  const Vector centre{0.3, -0.2, 6};
  const double radius = 1.5;
  const double step = 2 * 3.14159265358979 / slices;
  const Vector eyes[] = {{0, 0, 0}, {4, 3, 9}, {0.3, -0.2, 10}, {0.31, -0.2, 2}};
  auto objects = Table();
  AddMesh(*objects, 0, SphereMesh(stacks, slices, radius, centre), SideLinks::LowToHigh);
  const EdgeFaces faces(*objects, 30);
  EdgeChoice choice;
  for (const Vector& eye : eyes) {
    SCOPED_TRACE(std::to_string(eye.x) + " " + std::to_string(eye.y) + " " + std::to_string(eye.z));
    choice.Choose(faces, *objects, eye, EdgeMode::Feature);
    EXPECT_TRUE(DrawnEdges(choice, *objects, 0).empty());  // closed and smooth
    choice.Choose(faces, *objects, eye, EdgeMode::Outline);
    const auto drawn = DrawnEdges(choice, *objects, 0);
    const Vector to_eye{eye.x - centre.x, eye.y - centre.y, eye.z - centre.z};
    const double distance = std::sqrt(to_eye.x * to_eye.x + to_eye.y * to_eye.y + to_eye.z * to_eye.z);
    const double touch = std::acos(radius / distance);  // the circle's angle from the eye's direction
    const double circle = 2 * 3.14159265358979 * radius * std::sin(touch);
    EXPECT_GE(static_cast<double>(drawn.size()), 0.9 * circle / (radius * step));
    std::vector<int> degree(objects->at(0).Points.size(), 0);
    for (const auto& [j, k] : drawn) {
      ++degree[static_cast<std::size_t>(j)];
      ++degree[static_cast<std::size_t>(k)];
      for (const int i : {j, k}) {
        const ScenePoint& p = objects->at(0).Points[static_cast<std::size_t>(i)];
        const double dx = p.x - centre.x;
        const double dy = p.y - centre.y;
        const double dz = p.z - centre.z;
        const double cosine = (dx * to_eye.x + dy * to_eye.y + dz * to_eye.z) / (radius * distance);
        EXPECT_NEAR(std::acos(std::clamp(cosine, -1.0, 1.0)), touch, 2 * step) << "point " << i;
      }
    }
    for (std::size_t i = 0; i < degree.size(); ++i) EXPECT_EQ(degree[i] % 2, 0) << "point " << i;
  }
}

// A flat grid, seen from either side or from far off: nothing but its
// border.
TEST(EdgeChoiceGrid, OnlyTheBorder) {
  auto objects = Table();
  const int nx = 6;
  const int ny = 4;
  AddMesh(*objects, 0, GridMesh(nx, ny, 0.5), SideLinks::LowToHigh);
  std::set<std::pair<int, int>> border;
  const auto at = [&](int i, int j) { return i * (nx + 1) + j; };
  for (int j = 0; j < nx; ++j) {
    border.emplace(at(0, j), at(0, j + 1));
    border.emplace(at(ny, j), at(ny, j + 1));
  }
  for (int i = 0; i < ny; ++i) {
    border.emplace(at(i, 0), at(i + 1, 0));
    border.emplace(at(i, nx), at(i + 1, nx));
  }
  const EdgeFaces faces(*objects, 30);
  EdgeChoice choice;
  for (const Vector eye : {Vector{1, 1, 2}, Vector{-3, 7, -1}, Vector{100, -50, 0.25}}) {
    for (const EdgeMode mode : {EdgeMode::Feature, EdgeMode::Outline}) {
      choice.Choose(faces, *objects, eye, mode);
      EXPECT_EQ(DrawnEdges(choice, *objects, 0), border) << ModeName(mode);
    }
  }
}

// Faces wound every which way give the choice of the surface wound
// consistently.
TEST(EdgeChoiceWinding, InconsistentWindingChoosesAsConsistent) {
  struct Shape {
    const char* name;
    FaceMesh mesh;
    double crease;
  };
  const Shape shapes[] = {{"cube", CubeMesh(), 30},
                          {"cube", CubeMesh(), 100},
                          {"sphere", SphereMesh(7, 9), 30},
                          {"grid", GridMesh(3, 3), 30}};
  std::mt19937 random(7);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    FaceMesh flipped = shape.mesh;
    for (auto& f : flipped.faces) {
      if (random() % 2 != 0) std::swap(f[1], f[2]);
    }
    auto consistent = Table();
    auto mixed = Table();
    AddMesh(*consistent, 0, shape.mesh, SideLinks::LowToHigh, {0.1, 0, 0});
    AddMesh(*mixed, 0, flipped, SideLinks::LowToHigh, {0.1, 0, 0});
    const EdgeFaces a(*consistent, shape.crease);
    const EdgeFaces b(*mixed, shape.crease);
    EdgeChoice ca;
    EdgeChoice cb;
    for (const Vector eye : {Vector{2.7, 3.1, 2.3}, Vector{-0.2, 0.3, -4}, Vector{0.4, 0.45, 0.5}}) {
      for (const EdgeMode mode : {EdgeMode::Feature, EdgeMode::Outline}) {
        ca.Choose(a, *consistent, eye, mode);
        cb.Choose(b, *mixed, eye, mode);
        EXPECT_EQ(DrawnEdges(ca, *consistent, 0), DrawnEdges(cb, *mixed, 0)) << ModeName(mode);
      }
    }
    for (std::size_t l = 0; l < a.LinkCount(0); ++l) EXPECT_EQ(a.Kind(0, l), b.Kind(0, l));
  }
}

// Three faces on one edge make it a border, as one face does; the edges of
// one face only are borders too.
TEST(EdgeChoiceSeam, ThreeFacesOnAnEdgeMakeABorder) {
  auto objects = Table();
  AddMesh(*objects, 0, ThreeFin(), SideLinks::LowToHigh);
  const EdgeFaces faces(*objects, 30);
  for (std::size_t l = 0; l < faces.LinkCount(0); ++l) EXPECT_EQ(faces.Kind(0, l), EdgeKind::Border);
  EdgeChoice choice;
  choice.Choose(faces, *objects, {5, 5, 5}, EdgeMode::Feature);
  EXPECT_EQ(DrawnEdges(choice, *objects, 0).size(), faces.LinkCount(0));
}

// The file's own segment is drawn in every mode; the dots of points that are
// no face's corners stay, the corners' go.
TEST(EdgeChoiceLines, SegmentAndIsolatedPointKeepTheirDrawing) {
  auto objects = Table();
  AddMesh(*objects, 0, PairWithLine(), SideLinks::LowToHigh);
  LinkPoints(*objects, 0, 2, 4);
  const EdgeFaces faces(*objects, 30);
  EdgeChoice choice;
  for (const EdgeMode mode : {EdgeMode::Feature, EdgeMode::Outline}) {
    choice.Choose(faces, *objects, {0.5, 0.5, 3}, mode);
    const auto drawn = DrawnEdges(choice, *objects, 0);
    EXPECT_EQ(drawn.count({2, 4}), 1U) << ModeName(mode);
    EXPECT_EQ(drawn.count({0, 2}), 0U) << ModeName(mode);  // the flat diagonal, seen from above
    for (std::size_t j = 0; j < 4; ++j) EXPECT_FALSE(choice.DotDrawn(0, j)) << j;
    EXPECT_TRUE(choice.DotDrawn(0, 4));
    EXPECT_TRUE(choice.DotDrawn(0, 5));
  }
  // Point 2 links to 3, then to 4.
  EXPECT_EQ(faces.Kind(0, choice.FirstLink(0, 2) + 1), EdgeKind::Line);
  EXPECT_EQ(faces.Kind(0, choice.FirstLink(0, 2)), EdgeKind::Border);
}

// A link and its reverse are judged alike, frame after frame.
TEST(EdgeChoiceDirections, BothDirectionsAlike) {
  auto objects = Table();
  AddMesh(*objects, 0, SphereMesh(9, 11), SideLinks::Both, {0, 0, 4});
  const EdgeFaces faces(*objects, 20);
  EdgeChoice choice;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-6, 6);
  for (int frame = 0; frame < 20; ++frame) {
    const Vector eye{coordinate(random), coordinate(random), 4 + coordinate(random)};
    for (const EdgeMode mode : {EdgeMode::Feature, EdgeMode::Outline}) {
      choice.Choose(faces, *objects, eye, mode);
      const auto drawn = DrawnEdges(choice, *objects, 0);
      for (const auto& [j, k] : drawn) EXPECT_EQ(drawn.count({k, j}), 1U) << j << " " << k;
    }
  }
}

// A scene without faces draws everything and costs nothing; an object
// without faces in a scene with them draws all its edges and dots.
TEST(EdgeChoiceNoFaces, EverythingDrawn) {
  auto objects = Table();
  AllocPoints(*objects, 2, 5);
  for (int j = 0; j < 6; ++j) LinkPoints(*objects, 2, j, (j + 1) % 6);
  SlotAt(*objects, 2).Visible = true;
  const EdgeFaces none(*objects, 30);
  EXPECT_TRUE(none.empty());
  EdgeChoice choice;
  for (const EdgeMode mode : kModes) {
    choice.Choose(none, *objects, {0, 0, 0}, mode);
    EXPECT_TRUE(choice.all()) << ModeName(mode);
  }
  AddMesh(*objects, 4, CubeMesh(), SideLinks::LowToHigh, {0, 0, 5});
  const EdgeFaces some(*objects, 100);
  EXPECT_FALSE(some.empty());
  for (const EdgeMode mode : {EdgeMode::Feature, EdgeMode::Outline}) {
    choice.Choose(some, *objects, {0, 0, 0}, mode);
    ASSERT_FALSE(choice.all());
    EXPECT_EQ(DrawnEdges(choice, *objects, 2).size(), 6U);
    for (std::size_t j = 0; j < 6; ++j) EXPECT_TRUE(choice.DotDrawn(2, j));
  }
  EXPECT_TRUE(EdgeFaces().empty());
}

// The crease angle is held within 0 to 180 degrees.
TEST(EdgeChoiceCrease, AngleHeldWithinRange) {
  auto objects = Table();
  AddMesh(*objects, 0, CubeMesh(), SideLinks::LowToHigh);
  const auto creases = [&](double degrees) {
    const EdgeFaces faces(*objects, degrees);
    int count = 0;
    for (std::size_t l = 0; l < faces.LinkCount(0); ++l) count += faces.Kind(0, l) == EdgeKind::Crease;
    return count;
  };
  EXPECT_EQ(creases(-5), 12);  // as 0: the flat diagonals are not bent at all
  EXPECT_EQ(creases(0), 12);
  EXPECT_EQ(creases(89.9), 12);
  EXPECT_EQ(creases(90.1), 0);
  EXPECT_EQ(creases(400), 0);
  EXPECT_EQ(EdgeFaces(*objects, -5).crease_degrees(), 0.0);
  EXPECT_EQ(EdgeFaces(*objects, 400).crease_degrees(), 180.0);
  EXPECT_EQ(creases(std::nan("")), 0);
}

// ---------------------------------------------------------------------------
// Random small meshes and eyes against the reference.

void AddRandomMesh(SceneTable& objects, int slot, std::mt19937& random) {
  std::uniform_int_distribution<int> count(4, 14);
  const int n = count(random);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  FaceMesh mesh;
  for (int i = 0; i < n; ++i)
    mesh.points.push_back({coordinate(random), coordinate(random), coordinate(random)});
  std::uniform_int_distribution<int> point(0, n - 1);
  const int faces = std::uniform_int_distribution<int>(0, 2 * n)(random);
  for (int f = 0; f < faces; ++f) {
    const int a = point(random);
    const int b = point(random);
    const int c = point(random);
    if (a != b && b != c && a != c) mesh.faces.push_back({a, b, c});
  }
  // Sometimes a face twice, or wound the other way.
  if (!mesh.faces.empty() && random() % 3 == 0) mesh.faces.push_back(mesh.faces.front());
  if (!mesh.faces.empty() && random() % 3 == 0) {
    auto f = mesh.faces.back();
    std::swap(f[0], f[1]);
    mesh.faces.push_back(f);
  }
  const Vector pos{coordinate(random) * 3, coordinate(random) * 3, coordinate(random) * 3};
  AddMesh(objects, slot, mesh, random() % 2 != 0 ? SideLinks::Both : SideLinks::LowToHigh, pos);
  const int extra = std::uniform_int_distribution<int>(0, n)(random);
  for (int e = 0; e < extra; ++e) LinkPoints(objects, slot, point(random), point(random));
  if (random() % 5 == 0) SlotAt(objects, slot).Visible = false;
}

TEST(EdgeChoiceReference, RandomMeshesAndEyes) {
  std::mt19937 random(20260101);
  std::uniform_real_distribution<double> coordinate(-5, 5);
  std::uniform_real_distribution<double> angle(0, 180);
  EdgeChoice choice;  // kept from scene to scene, as a viewer keeps it
  std::size_t compared = 0;
  std::size_t near = 0;
  for (int scene = 0; scene < 200; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    auto objects = Table();
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) AddRandomMesh(*objects, static_cast<int>(random() % kSlotCount), random);
    const double crease = scene % 10 == 0 ? 0.0 : angle(random);
    const EdgeFaces faces(*objects, crease);
    const Reference reference(*objects, crease);
    for (int frame = 0; frame < 4; ++frame) {
      const Vector eye{coordinate(random), coordinate(random), coordinate(random)};
      for (const EdgeMode mode : kModes) {
        near += ExpectMatchesReference(faces, choice, *objects, reference, eye, mode, &compared);
      }
    }
  }
  EXPECT_GT(compared, 10000U);
  EXPECT_LE(near * 1000, compared);
}

// A big object judged in many tasks: the chunks' seams lose or move no link.
TEST(EdgeChoiceReference, ManyChunksOverSeveralObjects) {
  auto objects = Table();
  const int made = testing::AddSphereBands(*objects, 60, 200, 2.0, 2000);
  ASSERT_GT(made, 3);
  for (int slot = 0; slot < made; ++slot) SlotAt(*objects, slot).Pos = Vector{0.5, 0, 7};
  const EdgeFaces faces(*objects, 30);
  const Reference reference(*objects, 30);
  EdgeChoice choice;
  std::size_t compared = 0;
  std::size_t near = 0;
  for (const Vector eye : {Vector{0, 0, 0}, Vector{3, 1, 7}}) {
    near += ExpectMatchesReference(faces, choice, *objects, reference, eye, EdgeMode::Outline, &compared);
  }
  EXPECT_GT(compared, 60000U);
  EXPECT_LE(near * 1000, compared);
}

// A mesh whose neighbours have far-apart numbers: each task's points span
// more than it keeps at hand, and it reads them as it goes.
TEST(EdgeChoiceReference, NeighboursNumberedFarApart) {
  FaceMesh sphere = SphereMesh(40, 60);
  std::vector<int> order(sphere.points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  FaceMesh scrambled = sphere;
  for (std::size_t i = 0; i < order.size(); ++i) {
    scrambled.points[static_cast<std::size_t>(order[i])] = sphere.points[i];
  }
  for (auto& f : scrambled.faces) {
    for (int& corner : f) corner = order[static_cast<std::size_t>(corner)];
  }
  ASSERT_GT(scrambled.points.size(), 2048U);
  auto objects = Table();
  AddMesh(*objects, 0, scrambled, SideLinks::LowToHigh, {0, 0, 4});
  const EdgeFaces faces(*objects, 30);
  const Reference reference(*objects, 30);
  EdgeChoice choice;
  std::size_t compared = 0;
  std::size_t near = 0;
  for (const Vector eye : {Vector{0, 0, 0}, Vector{2, 2, 4}}) {
    near += ExpectMatchesReference(faces, choice, *objects, reference, eye, EdgeMode::Outline, &compared);
  }
  EXPECT_GT(compared, 10000U);
  EXPECT_EQ(near, 0U);
}

// ---------------------------------------------------------------------------
// The scene scaled about the eye by 1e-6 or 1e6 is chosen alike. Scaling
// rounds the float coordinates anew (by up to 6e-8 of each), so the links
// left out are those within a wider margin of a tie at scale 1: an angle
// within 1e-3 degrees of the crease angle, a determinant under 1e-5 of the
// product of its vectors' lengths.

void ScaleAbout(SceneTable& objects, const Vector& eye, double factor) {
  for (SceneObject& object : objects) {
    if (!object.Points.allocated()) continue;
    object.Pos = Vector{eye.x + (object.Pos.x - eye.x) * factor, eye.y + (object.Pos.y - eye.y) * factor,
                        eye.z + (object.Pos.z - eye.z) * factor};
    for (int j = 0; j <= object.Points.UBound(); ++j) {
      ScenePoint& p = object.Points.At(j);
      p.x = static_cast<float>(p.x * factor);
      p.y = static_cast<float>(p.y * factor);
      p.z = static_cast<float>(p.z * factor);
    }
  }
}

TEST(EdgeChoiceScale, SameChoiceScaledAboutTheEye) {
  std::size_t checked = 0;
  std::size_t skipped = 0;
  std::mt19937 random(99);
  std::uniform_real_distribution<double> coordinate(-5, 5);
  for (int scene = 0; scene < 40; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const auto build = [&](std::mt19937 r) {
      auto objects = Table();
      if (scene % 4 == 0) {
        AddMesh(*objects, 0, SphereMesh(10, 14), SideLinks::LowToHigh, {0.5, -0.3, 4});
        AddMesh(*objects, 1, CubeMesh(), SideLinks::Both, {-2, 0.5, 3});
      } else {
        for (int i = 0; i < 3; ++i) AddRandomMesh(*objects, i, r);
      }
      return objects;
    };
    const std::mt19937 seed(static_cast<std::mt19937::result_type>(random()));
    const Vector eye{coordinate(random), coordinate(random), coordinate(random)};
    const double crease = 45;
    auto base = build(seed);
    const EdgeFaces base_faces(*base, crease);
    EdgeChoice base_choice;
    std::size_t compared = 0;
    const std::size_t near = ExpectMatchesReference(base_faces, base_choice, *base, Reference(*base, crease),
                                                    eye, EdgeMode::Outline, &compared);
    for (const double factor : {1e-6, 1e6}) {
      SCOPED_TRACE("scaled by " + std::to_string(factor));
      auto scaled = build(seed);
      ScaleAbout(*scaled, eye, factor);
      const EdgeFaces faces(*scaled, crease);
      EdgeChoice choice;
      choice.Choose(faces, *scaled, eye, EdgeMode::Outline);
      for (int slot = 0; slot < 3; ++slot) {
        const std::vector<ReferenceLink> links =
            ReferenceLinks((*base)[static_cast<std::size_t>(slot)], crease, 1e-3L);
        for (std::size_t l = 0; l < links.size(); ++l) {
          bool near_plane = false;
          if (links[l].kind == EdgeKind::Candidate) {
            ReferenceSilhouette((*base)[static_cast<std::size_t>(slot)], links[l], eye, near_plane, 1e-5L);
          }
          ++checked;
          if (links[l].near_tie || near_plane) {
            ++skipped;
            continue;
          }
          EXPECT_EQ(choice.EdgeDrawn(slot, l), base_choice.EdgeDrawn(slot, l))
              << "slot " << slot << " link " << l;
          EXPECT_EQ(faces.Kind(slot, l), base_faces.Kind(slot, l));
        }
      }
    }
    EXPECT_EQ(near, 0U);
  }
  EXPECT_GT(checked, 5000U);
  EXPECT_LE(skipped * 100, checked);
}

// One EdgeChoice through modes, scenes and eyes in turn: each frame's answer
// is its own, never the last frame's.
TEST(EdgeChoiceReuse, EachFrameItsOwn) {
  auto sphere = Table();
  AddMesh(*sphere, 0, SphereMesh(16, 20), SideLinks::LowToHigh, {0, 0, 5});
  auto cube = Table();
  AddMesh(*cube, 0, CubeMesh(), SideLinks::LowToHigh, {0, 0, 5});
  const EdgeFaces sphere_faces(*sphere, 30);
  const EdgeFaces cube_faces(*cube, 100);
  const Reference sphere_reference(*sphere, 30);
  const Reference cube_reference(*cube, 100);
  EdgeChoice choice;
  std::size_t compared = 0;
  std::size_t near = 0;
  const Vector eyes[] = {{0, 0, 0}, {4, 0, 5}, {0, 3, 9}};
  for (int round = 0; round < 3; ++round) {
    for (const Vector& eye : eyes) {
      for (const EdgeMode mode : {EdgeMode::Outline, EdgeMode::All, EdgeMode::Feature, EdgeMode::Outline}) {
        near += ExpectMatchesReference(sphere_faces, choice, *sphere, sphere_reference, eye, mode, &compared);
        near += ExpectMatchesReference(cube_faces, choice, *cube, cube_reference, eye, mode, &compared);
      }
    }
  }
  EXPECT_EQ(near, 0U);
}

}  // namespace
}  // namespace wireview
