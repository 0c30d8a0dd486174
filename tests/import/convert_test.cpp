#include "import/convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ios>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "app/viewer.hpp"
#include "scene/fit.hpp"
#include "scene/io/scene_text.hpp"
#include "support/recording_surface.hpp"

namespace wireview {
namespace {

using Position = std::tuple<float, float, float>;

void AddVertex(MeshInput& mesh, float x, float y, float z) {
  mesh.positions.insert(mesh.positions.end(), {x, y, z});
}

void AddFace(MeshInput& mesh, std::initializer_list<std::uint32_t> vertices) {
  mesh.face_sizes.push_back(static_cast<std::uint32_t>(vertices.size()));
  mesh.face_indices.insert(mesh.face_indices.end(), vertices);
}

// A unit cube of 12 triangles over 8 shared corners, wound outwards.
MeshInput Cube() {
  MeshInput mesh;
  for (int i = 0; i < 8; ++i) {
    AddVertex(mesh, static_cast<float>(i & 1), static_cast<float>(i >> 1 & 1),
              static_cast<float>(i >> 2 & 1));
  }
  const std::array<std::array<std::uint32_t, 4>, 6> quads = {
      {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}}};
  for (const auto& q : quads) {
    AddFace(mesh, {q[0], q[1], q[2]});
    AddFace(mesh, {q[0], q[2], q[3]});
  }
  return mesh;
}

// The same cube as a triangle soup, as STL stores it: three vertices of its
// own for every triangle.
MeshInput SoupCube() {
  const MeshInput cube = Cube();
  MeshInput soup;
  for (std::uint32_t index : cube.face_indices) {
    AddVertex(soup, cube.positions[3 * index], cube.positions[3 * index + 1], cube.positions[3 * index + 2]);
  }
  for (std::uint32_t f = 0; f < 12; ++f) AddFace(soup, {3 * f, 3 * f + 1, 3 * f + 2});
  return soup;
}

// A flat n × n grid of unit squares in the plane z = 0, each square two
// triangles; with quads = true, one quadrilateral a square.
MeshInput Grid(int n, bool quads = false) {
  MeshInput mesh;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) AddVertex(mesh, static_cast<float>(i), static_cast<float>(j), 0.0F);
  }
  const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      if (quads) {
        AddFace(mesh, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      } else {
        AddFace(mesh, {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        AddFace(mesh, {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  }
  return mesh;
}

// The table of a model that converts.
SceneTable Convert(std::vector<MeshInput> meshes, ImportOptions options = {}) {
  SceneReadResult result = ConvertMeshes(meshes, options);
  EXPECT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(result.warnings.empty());
  if (!result.ok()) return {};
  EXPECT_EQ(result.scene->flight_slot, kNoFlight);  // nothing of a model flies
  return std::move(result.scene->Objects);
}

ImportOptions Feature(double crease = 30.0) {
  ImportOptions options;
  options.edges = EdgeMode::Feature;
  options.crease_degrees = crease;
  return options;
}

ImportOptions KeepUnits() {
  ImportOptions options;
  options.keep_units = true;
  return options;
}

int UsedSlots(const SceneTable& table) {
  int used = 0;
  for (const SceneObject& object : table) used += object.Points.allocated() ? 1 : 0;
  return used;
}

std::size_t Points(const SceneTable& table) {
  std::size_t points = 0;
  for (const SceneObject& object : table) points += object.Points.size();
  return points;
}

std::size_t Links(const SceneTable& table) {
  std::size_t links = 0;
  for (const SceneObject& object : table) {
    for (std::size_t j = 0; j < object.Points.size(); ++j) links += object.Points[j].Links.targets().size();
  }
  return links;
}

Position At(const ScenePoint& p) { return {p.x, p.y, p.z}; }

// Every edge of the scene as the pair of its end positions, lower first,
// each with the number of times it is drawn.
std::map<std::pair<Position, Position>, int> EdgesByPosition(const SceneTable& table) {
  std::map<std::pair<Position, Position>, int> edges;
  for (const SceneObject& object : table) {
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      for (std::int16_t k : object.Points[j].Links.targets()) {
        const Position a = At(object.Points[j]);
        const Position b = At(object.Points[static_cast<std::size_t>(k)]);
        ++edges[std::minmax(a, b)];
      }
    }
  }
  return edges;
}

std::size_t Faces(const SceneTable& table) {
  std::size_t faces = 0;
  for (const SceneObject& object : table) faces += object.faces.size();
  return faces;
}

// Every edge is kept whatever the edge mode and the crease angle: those are
// the drawing's, which chooses the edges of each frame from the faces.
TEST(ConvertTest, EveryEdgeAndEveryFaceOfCountableShapesIsKept) {
  struct Case {
    const char* name;
    MeshInput mesh;
    std::size_t points;
    std::size_t edges;
    std::size_t faces;
  };
  const Case cases[] = {
      {"cube", Cube(), 8, 18, 12},
      {"triangle soup cube", SoupCube(), 8, 18, 12},
      // 2 × 4 × 5 along the lines, 16 diagonals.
      {"grid", Grid(4), 25, 56, 32},
      {"grid of quadrilaterals", Grid(4, true), 25, 40, 32},
  };
  const ImportOptions modes[] = {{}, Feature(), Feature(0.0), Feature(100.0), [] {
                                   ImportOptions outline;
                                   outline.edges = EdgeMode::Outline;
                                   return outline;
                                 }()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const ImportOptions& options : modes) {
      SCOPED_TRACE(static_cast<int>(options.edges));
      SCOPED_TRACE(options.crease_degrees);
      const SceneTable table = Convert({c.mesh}, options);
      EXPECT_EQ(UsedSlots(table), 1);
      EXPECT_EQ(Points(table), c.points);
      EXPECT_EQ(Links(table), c.edges);
      EXPECT_EQ(Faces(table), c.faces);
    }
  }
}

TEST(ConvertTest, FeatureEdgesAreKeptWithFinsSegmentsAndPoints) {
  // Three flat triangles around one edge (a fin), a fourth beside them, a
  // loose segment and a loose point.
  MeshInput mesh;
  AddVertex(mesh, 0, 0, 0);  // 0 and 1: the shared edge
  AddVertex(mesh, 1, 0, 0);
  AddVertex(mesh, 0.5F, 1, 0);   // 2
  AddVertex(mesh, 0.5F, -1, 0);  // 3
  AddVertex(mesh, 0.5F, 0, 1);   // 4
  AddVertex(mesh, 5, 5, 5);      // 5, 6: the segment
  AddVertex(mesh, 6, 5, 5);
  AddVertex(mesh, 9, 9, 9);  // 7: the point
  AddFace(mesh, {0, 1, 2});
  AddFace(mesh, {0, 3, 1});
  AddFace(mesh, {0, 1, 4});
  mesh.lines = {5, 6};
  mesh.points = {7};
  const SceneTable table = Convert({mesh}, [] {
    ImportOptions options = Feature();
    options.keep_units = true;
    return options;
  }());
  const auto edges = EdgesByPosition(table);
  // All six triangle edges other than the shared one have one face; the
  // shared one has three; the segment stays.
  EXPECT_EQ(edges.size(), 8U);
  EXPECT_EQ(Faces(table), 3U);
  EXPECT_EQ(edges.count({Position{0, 0, 0}, Position{1, 0, 0}}), 1U);
  EXPECT_EQ(edges.count({Position{5, 5, 5}, Position{6, 5, 5}}), 1U);
  EXPECT_EQ(Points(table), 8U);
}

TEST(ConvertTest, EdgesRunFromTheLowerPointOnceEach) {
  // Two triangles sharing edge 1-2 in opposite directions, a segment along
  // an edge of a face, and a face with a point twice (no edge to itself).
  MeshInput mesh;
  for (int i = 0; i < 5; ++i) AddVertex(mesh, static_cast<float>(i), static_cast<float>(i * i), 0);
  AddFace(mesh, {2, 1, 0});
  AddFace(mesh, {1, 2, 3});
  AddFace(mesh, {3, 4, 4});
  mesh.lines = {3, 1};
  const SceneTable table = Convert({mesh}, KeepUnits());
  const SceneObject& object = table[0];
  std::set<std::pair<int, int>> links;
  for (std::size_t j = 0; j < object.Points.size(); ++j) {
    for (std::int16_t k : object.Points[j].Links.targets()) links.emplace(static_cast<int>(j), k);
  }
  EXPECT_EQ(links, (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {3, 4}}));
}

TEST(ConvertTest, CoincidentVerticesAreJoinedInFileOrder) {
  // Vertex 2 repeats vertex 0 (with -0 for 0) in another colour; the first
  // occurrence decides the point's place and colour.
  MeshInput mesh;
  AddVertex(mesh, 1, 0, 0);
  AddVertex(mesh, 0, 1, 0);
  AddVertex(mesh, 1, -0.0F, 0);
  AddVertex(mesh, 0, 0, 1);
  mesh.colours = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)};
  AddFace(mesh, {0, 1, 3});
  AddFace(mesh, {2, 3, 1});
  const SceneTable table = Convert({mesh}, KeepUnits());
  const SceneObject& object = table[0];
  ASSERT_EQ(object.Points.size(), 3U);
  EXPECT_EQ(At(object.Points[0]), (Position{1, 0, 0}));
  EXPECT_EQ(object.Points[0].Color, RGB(1, 2, 3));
  EXPECT_EQ(At(object.Points[1]), (Position{0, 1, 0}));
  EXPECT_EQ(At(object.Points[2]), (Position{0, 0, 1}));
  EXPECT_EQ(object.Points[2].Color, RGB(10, 11, 12));
  EXPECT_EQ(Links(table), 3U);
}

// Labelled vertices (a skeleton's joints) are never joined: two joints at one
// place stay two points, each with its name, and a bone between them is
// still an edge. A cube beside them is joined as ever.
TEST(ConvertTest, LabelledVerticesKeepTheirOwnPointsAndLabels) {
  MeshInput figure;
  figure.mesh = 1;
  AddVertex(figure, 0, 0, 0);
  AddVertex(figure, 0, 0, 0);
  AddVertex(figure, 0, 1, 0);
  AddVertex(figure, 0, 0, 0);
  figure.labels = {"hips", "hip joint", "chest", "hips"};
  figure.lines = {0, 1, 0, 2};
  figure.colours.assign(4, kSkeletonColour);
  const SceneTable table = Convert({SoupCube(), figure}, KeepUnits());
  ASSERT_EQ(UsedSlots(table), 1);
  const SceneObject& object = table[0];
  ASSERT_EQ(object.Points.size(), 8U + 4U);
  std::vector<std::string> labels;
  for (std::size_t j = 8; j < 12; ++j) {
    labels.push_back(object.Points[j].Label);
    EXPECT_EQ(object.Points[j].Color, kSkeletonColour);
  }
  EXPECT_EQ(labels, figure.labels);
  for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(object.Points[j].Label, "");
  EXPECT_EQ(At(object.Points[9]), At(object.Points[8]));
  EXPECT_EQ(object.Points[8].Links.targets().size(), 2U);  // the zero-length bone too
  EXPECT_EQ(Links(table), 18U + 2U);
}

// How a refusal for size counts the joints among the points.
TEST(ConvertTest, TooManyPointsSaysHowManyAreJoints) {
  const std::pair<std::pair<std::uint64_t, std::uint64_t>, const char*> cases[] = {
      {{3309468, 0}, "the model has 3309468 points, more points than a scene holds (3309467)"},
      {{3309468, 1},
       "the model has 3309468 points (1 of them a joint), more points than a scene holds (3309467)"},
      {{3309468, 40},
       "the model has 3309468 points (40 of them joints), more points than a scene holds (3309467)"},
      {{3309468, 3309468},
       "the model has 3309468 points (all of them joints), more points than a scene holds (3309467)"},
  };
  for (const auto& [counts, message] : cases) EXPECT_EQ(TooManyPoints(counts.first, counts.second), message);
}

TEST(ConvertTest, ALargeMeshIsSplitDrawingEveryEdgeOnce) {
  // 201 × 201 = 40,401 points (more than one object holds) and three loose
  // points: two objects at least.
  MeshInput mesh = Grid(200);
  for (int i = 0; i < 3; ++i) {
    mesh.points.push_back(static_cast<std::uint32_t>(mesh.VertexCount()));
    AddVertex(mesh, -1.0F - static_cast<float>(i), -1, 0);
  }
  mesh.name = "plate";
  const SceneTable table = Convert({mesh}, KeepUnits());
  const int objects = UsedSlots(table);
  ASSERT_GE(objects, 2);

  std::map<Position, int> copies;  // how many objects hold each position
  for (int s = 0; s < objects; ++s) {
    const SceneObject& object = table[static_cast<std::size_t>(s)];
    SCOPED_TRACE(s);
    EXPECT_TRUE(object.Visible);
    EXPECT_EQ(object.Name, "plate (part " + std::to_string(s + 1) + " of " + std::to_string(objects) + ")");
    EXPECT_LE(object.Points.size(), static_cast<std::size_t>(kMaxObjectPoints));
    std::vector<bool> touched(object.Points.size(), false);
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      ++copies[At(object.Points[j])];
      for (std::int16_t k : object.Points[j].Links.targets()) {
        EXPECT_LT(static_cast<int>(j), k);
        touched[j] = touched[static_cast<std::size_t>(k)] = true;
      }
    }
    for (const Face& face : object.faces) {
      touched[static_cast<std::size_t>(face.a)] = touched[static_cast<std::size_t>(face.b)] =
          touched[static_cast<std::size_t>(face.c)] = true;
    }
    // A point is repeated only for an edge or a face: every point of an
    // object is an end of one of its edges, a corner of one of its faces, or
    // one of the loose points.
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      if (!touched[j]) {
        EXPECT_LT(object.Points[j].x, 0.0F) << "point " << j;
      }
    }
  }
  for (int s = objects; s < kSlotCount; ++s)
    EXPECT_FALSE(table[static_cast<std::size_t>(s)].Points.allocated());

  const auto edges = EdgesByPosition(table);
  EXPECT_EQ(edges.size(), 2U * 200U * 201U + 200U * 200U);
  for (const auto& [edge, times] : edges) ASSERT_EQ(times, 1);
  ASSERT_EQ(copies.size(), 201U * 201U + 3U);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((copies[Position{-1.0F - static_cast<float>(i), -1, 0}]), 1);
}

using Corners = std::array<Position, 3>;

// A face as the positions of its corners, turned to start at the least, so
// that the same triangle with the same winding is the same value.
Corners FaceAt(const SceneObject& object, const Face& face) {
  Corners c = {At(object.Points[static_cast<std::size_t>(face.a)]),
               At(object.Points[static_cast<std::size_t>(face.b)]),
               At(object.Points[static_cast<std::size_t>(face.c)])};
  std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
  return c;
}

// What a split model must keep of its faces, checked against the meshes it
// was made from (kept in the file's units): every edge is drawn once; every
// face of the scene is a triangle of a polygon's corners; every triangle of
// the meshes' triangles is in some object; and the object of each edge holds
// all of the edge's faces when it has at most three, and three or more when
// it has more, counting as a face of an edge every polygon that has it as a
// side (the meshes here are cut along no side of another polygon). Returns
// the points repeated over the objects.
std::size_t CheckSplitFaces(const std::vector<MeshInput>& meshes, const SceneTable& table) {
  std::map<std::pair<Position, Position>, int> sides;  // polygons with each side
  std::set<Corners> triangles;                         // the meshes' triangles
  std::set<Position> positions;
  for (const MeshInput& mesh : meshes) {
    const auto at = [&](std::uint32_t v) {
      return Position{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    };
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v) positions.insert(at(static_cast<std::uint32_t>(v)));
    std::size_t first = 0;
    for (const std::uint32_t size : mesh.face_sizes) {
      for (std::size_t i = 0; i < size; ++i) {
        ++sides[std::minmax(at(mesh.face_indices[first + i]), at(mesh.face_indices[first + (i + 1) % size]))];
      }
      if (size == 3) {
        Corners c = {at(mesh.face_indices[first]), at(mesh.face_indices[first + 1]),
                     at(mesh.face_indices[first + 2])};
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        triangles.insert(c);
      }
      first += size;
    }
  }
  std::set<Corners> stored;
  for (const SceneObject& object : table) {
    std::map<std::pair<Position, Position>, int> faces_of;  // in this object
    for (const Face& face : object.faces) {
      const Corners c = FaceAt(object, face);
      stored.insert(c);
      for (int k = 0; k < 3; ++k)
        ++faces_of[std::minmax(c[static_cast<std::size_t>(k)], c[static_cast<std::size_t>((k + 1) % 3)])];
    }
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      for (const std::int16_t k : object.Points[j].Links.targets()) {
        const std::pair<Position, Position> edge =
            std::minmax(At(object.Points[j]), At(object.Points[static_cast<std::size_t>(k)]));
        const int in_mesh = sides[edge];
        const int here = faces_of[edge];
        if (in_mesh <= 3) {
          EXPECT_EQ(here, in_mesh) << "an edge of " << in_mesh << " faces";
        } else {
          EXPECT_GE(here, 3) << "an edge of " << in_mesh << " faces";
        }
      }
    }
  }
  for (const Corners& t : triangles) EXPECT_TRUE(stored.contains(t)) << "a triangle is in no object";
  for (const Corners& t : stored) {
    EXPECT_TRUE(sides.contains(std::minmax(t[0], t[1])) || sides.contains(std::minmax(t[1], t[2])) ||
                sides.contains(std::minmax(t[2], t[0])));
  }
  const auto edges = EdgesByPosition(table);
  EXPECT_EQ(edges.size(), sides.size());
  for (const auto& [edge, times] : edges) EXPECT_EQ(times, 1);
  return Points(table) - positions.size();
}

// A mesh too large for one object keeps, in each, the faces its edges need,
// and repeats few points to do so: about two rows of a grid at each seam.
TEST(ConvertTest, ASplitMeshKeepsTheFacesOfEveryEdgeInItsObject) {
  // 301 × 301 points: three objects at least; as triangles and as
  // quadrilaterals (cut by the converter).
  for (const bool quads : {false, true}) {
    SCOPED_TRACE(quads ? "quadrilaterals" : "triangles");
    const std::vector<MeshInput> meshes = {Grid(300, quads)};
    const SceneTable table = Convert(meshes, KeepUnits());
    const int objects = UsedSlots(table);
    ASSERT_GE(objects, 3);
    EXPECT_GE(Faces(table), 2U * 300U * 300U);
    const std::size_t repeated = CheckSplitFaces(meshes, table);
    EXPECT_GT(repeated, 0U);
    EXPECT_LE(repeated, static_cast<std::size_t>(objects - 1) * 3U * 301U);
    // Repeated faces are few too: a row at each seam.
    EXPECT_LE(Faces(table) - 2U * 300U * 300U, static_cast<std::size_t>(objects - 1) * 2U * 300U);
  }

  // Edges of two, three and many faces whose faces are far apart in the
  // file, so that the first are in the first object and the last in the
  // second: fins of 1, 1 and 5 triangles on three sides of squares far
  // apart at the start of a 200 × 200 grid, added after it: a border, an
  // inner side and a border, of 2, 3 and 6 faces.
  MeshInput mesh = Grid(200);
  const std::pair<std::array<std::uint32_t, 2>, int> fins[] = {
      {{0, 1}, 1}, {{6, 207}, 1}, {{2010, 2211}, 5}};  // (0, 0)-(1, 0), (6, 0)-(6, 1), (0, 10)-(0, 11)
  for (const auto& [side, count] : fins) {
    for (int f = 0; f < count; ++f) {
      const auto apex = static_cast<std::uint32_t>(mesh.VertexCount());
      AddVertex(mesh, 0.5F + static_cast<float>(side[0]), 0.5F, 1.0F + static_cast<float>(f));
      AddFace(mesh, {side[0], side[1], apex});
    }
  }
  const std::vector<MeshInput> meshes = {mesh};
  const SceneTable table = Convert(meshes, KeepUnits());
  ASSERT_EQ(UsedSlots(table), 2);
  CheckSplitFaces(meshes, table);
  // The fins' sides are drawn in the last object, with the grid's faces of
  // them brought along from the first.
  SceneTable last;
  last[0].Points = table[1].Points;
  const auto edges = EdgesByPosition(last);
  for (const auto& [side, count] : fins) {
    const auto at = [&](std::uint32_t v) {
      return Position{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    };
    EXPECT_EQ(edges.count(std::minmax(at(side[0]), at(side[1]))), 1U) << side[0];
  }
}

// The faces are the polygons' triangles, with the file's winding, in the
// object's own points; what has no area gives none.
TEST(ConvertTest, FacesAreTheTrianglesOfThePolygons) {
  const SceneTable cube = Convert({Cube()}, KeepUnits());
  std::set<Corners> expected;
  const MeshInput input = Cube();
  for (std::size_t f = 0; f < 12; ++f) {
    Corners c;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t v = input.face_indices[3 * f + k];
      c[k] = {input.positions[3 * v], input.positions[3 * v + 1], input.positions[3 * v + 2]};
    }
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    expected.insert(c);
  }
  std::set<Corners> faces;
  for (const Face& face : cube[0].faces) faces.insert(FaceAt(cube[0], face));
  EXPECT_EQ(faces, expected);

  // A triangle whose corners are joined into two points, one whose corners
  // are on a line, a polygon of no area, and a square with a corner twice:
  // only the square's two triangles are faces, and every side is an edge.
  MeshInput mesh;
  AddVertex(mesh, 0, 0, 0);  // 0 to 3: the square
  AddVertex(mesh, 1, 0, 0);
  AddVertex(mesh, 1, 1, 0);
  AddVertex(mesh, 0, 1, 0);
  AddVertex(mesh, 1, 0, -0.0F);  // 4: vertex 1 again
  AddVertex(mesh, 2, 0, 0);      // 5 and 6: on the line of 0 and 1
  AddVertex(mesh, 3, 0, 0);
  AddFace(mesh, {0, 1, 4});
  AddFace(mesh, {0, 5, 6});
  AddFace(mesh, {0, 1, 5, 6});
  AddFace(mesh, {0, 1, 4, 2, 3});
  const SceneTable table = Convert({mesh}, KeepUnits());
  ASSERT_EQ(Faces(table), 2U);
  for (const Face& face : table[0].faces) {
    const Corners c = FaceAt(table[0], face);
    // Counter-clockwise seen from +z, as the square is.
    const float turn = (std::get<0>(c[1]) - std::get<0>(c[0])) * (std::get<1>(c[2]) - std::get<1>(c[0])) -
                       (std::get<1>(c[1]) - std::get<1>(c[0])) * (std::get<0>(c[2]) - std::get<0>(c[0]));
    EXPECT_GT(turn, 0.0F);
  }
  // Every side is drawn all the same: the square's four, and 0-5, 5-6, 0-6
  // and 1-5.
  EXPECT_EQ(Links(table), 8U);

  // Point clouds and line files have none.
  MeshInput lines;
  AddVertex(lines, 0, 0, 0);
  AddVertex(lines, 1, 0, 0);
  AddVertex(lines, 1, 1, 0);
  lines.lines = {0, 1, 1, 2};
  MeshInput cloud = lines;
  cloud.lines.clear();
  for (const MeshInput& m : {lines, cloud}) EXPECT_EQ(Faces(Convert({m}, KeepUnits())), 0U);

  EXPECT_EQ(TooManyFaces(32000001), "the model has 32000001 faces, more faces than a scene holds (32000000)");
}

// An assembly of many small parts is drawn from a few full objects, not one
// object a part: the points are the limit, not the meshes.
TEST(ConvertTest, SmallMeshesShareObjects) {
  // 150 cubes in a row (1,200 points, 2,700 edges) share one object; 4,200
  // cubes (33,600 points) need two, the cube that does not fit whole being
  // spread over both.
  for (const std::size_t count : {std::size_t{150}, std::size_t{4200}}) {
    SCOPED_TRACE(count);
    std::vector<MeshInput> meshes(count, Cube());
    for (std::size_t m = 0; m < count; ++m) {
      meshes[m].mesh = m;
      for (std::size_t i = 0; i < meshes[m].positions.size(); i += 3)
        meshes[m].positions[i] += 2.0F * static_cast<float>(m);
    }
    const SceneTable table = Convert(meshes, KeepUnits());
    EXPECT_EQ(UsedSlots(table), count == 150 ? 1 : 2);
    EXPECT_EQ(table[0].Name, count == 150 ? "mesh 1 and 149 more" : "mesh 1 and 4095 more");
    const auto edges = EdgesByPosition(table);
    EXPECT_EQ(edges.size(), 18U * count);
    for (const auto& [edge, times] : edges) ASSERT_EQ(times, 1);
    // Every point of the model is there, once, except where a cube is cut.
    std::set<Position> positions;
    for (const SceneObject& object : table) {
      for (std::size_t j = 0; j < object.Points.size(); ++j) positions.insert(At(object.Points[j]));
    }
    EXPECT_EQ(positions.size(), 8U * count);
    EXPECT_LE(Points(table), 8U * count + 8U);
  }
}

// The model's vertices are its file's: each mesh once however often it is
// placed, coincident vertices once, and none of the points that objects
// repeat where a mesh is cut between them. A model asks for true proportions.
TEST(ConvertTest, TheModelsVerticesAreTheFilesOwn) {
  std::vector<MeshInput> meshes(4200, Cube());
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    meshes[m].mesh = m;
    for (std::size_t i = 0; i < meshes[m].positions.size(); i += 3)
      meshes[m].positions[i] += 2.0F * static_cast<float>(m);
  }
  MeshInput again = meshes[0];  // the first cube placed a second time
  for (std::size_t i = 1; i < again.positions.size(); i += 3) again.positions[i] += 5.0F;
  meshes.push_back(again);
  MeshInput doubled = Cube();  // a cube whose every vertex comes twice
  doubled.mesh = meshes.size();
  const std::vector<float> twice = doubled.positions;
  doubled.positions.insert(doubled.positions.end(), twice.begin(), twice.end());
  meshes.push_back(doubled);
  const SceneReadResult read = ConvertMeshes(meshes, KeepUnits());
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.scene->model_vertices, 8U * 4200U + 8U);
  EXPECT_GT(Points(read.scene->Objects), 8U * 4201U + 8U);
  EXPECT_EQ(read.scene->style, (SceneStyle{Aspect::True, Segments::Adaptive}));
}

TEST(ConvertTest, AModelWithMorePointsThanASceneHoldsIsRefusedWithTheCount) {
  // A point cloud of one point more than 101 full objects hold, in three
  // meshes.
  const long total = kMaxModelPoints + 1;
  std::vector<MeshInput> meshes(3);
  for (long i = 0; i < total; ++i) {
    AddVertex(meshes[static_cast<std::size_t>(i % 3)], static_cast<float>(i), 0, 0);
  }
  const SceneReadResult result = ConvertMeshes(meshes, {});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, "the model has 3309468 points, more points than a scene holds (3309467)");
}

// A mesh spread over several objects repeats the points its edges need at
// each seam; a model that fits by its points but not with its repeats is
// refused with both counts. A star of segments from one centre repeats the
// centre once in every further object: 3,309,400 points need 102 objects.
TEST(ConvertTest, TheRepeatedPointsCanMakeAModelTooLarge) {
  MeshInput star;
  constexpr std::uint32_t kPoints = 3309400;
  star.positions.reserve(3 * std::size_t{kPoints});
  star.lines.reserve(2 * std::size_t{kPoints});
  for (std::uint32_t i = 0; i < kPoints; ++i) {
    AddVertex(star, static_cast<float>(i % 2000), static_cast<float>(i / 2000), 0);
    if (i > 0) star.lines.insert(star.lines.end(), {0, i});
  }
  const SceneReadResult result = ConvertMeshes({star}, KeepUnits());
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(
      result.error,
      "the model has 3309400 points, and with the 101 points repeated where its objects meet it needs more "
      "than a scene holds (3309467)");
}

TEST(ConvertTest, APointCloudLeavesOutWhatIsNotANumber) {
  // A scan of 6 samples, two of them missing (NaN) and one at infinity, and
  // a sample repeated: the 3 distinct finite samples are the dots.
  MeshInput scan;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const std::array<float, 3> p : std::vector<std::array<float, 3>>{
           {0, 0, 0}, {nan, 1, 1}, {1, 0, 0}, {1, nan, inf}, {0, 0, 0}, {inf, 0, 0}, {0, 1, 0}}) {
    AddVertex(scan, p[0], p[1], p[2]);
  }
  const SceneReadResult result = ConvertMeshes({scan}, KeepUnits());
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.warnings, std::vector<std::string>{"left out 3 points that are not finite numbers"});
  const SceneObject& object = result.scene->Objects[0];
  ASSERT_EQ(object.Points.size(), 3U);
  EXPECT_EQ(At(object.Points[0]), (Position{0, 0, 0}));
  EXPECT_EQ(At(object.Points[1]), (Position{1, 0, 0}));
  EXPECT_EQ(At(object.Points[2]), (Position{0, 1, 0}));
  EXPECT_EQ(Links(result.scene->Objects), 0U);
  // Fitted, the missing samples take no part in the fit either.
  const SceneReadResult fitted = ConvertMeshes({scan}, {});
  ASSERT_TRUE(fitted.ok()) << fitted.error;
  const SceneObject& placed = fitted.scene->Objects[0];
  for (std::size_t j = 0; j < placed.Points.size(); ++j) {
    EXPECT_TRUE(std::isfinite(placed.Points[j].x + placed.Pos.x));
  }
  // All of a cloud missing is no geometry.
  MeshInput lost;
  AddVertex(lost, nan, nan, nan);
  EXPECT_EQ(ConvertMeshes({lost}, {}).error, "the file holds no geometry to show");
}

TEST(ConvertTest, BadMeshesAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(MeshInput&);
    const char* error;
  };
  const Case cases[] = {
      {"face index", [](MeshInput& m) { m.face_indices[4] = 8; },
       "mesh 2: a primitive refers to vertex 8 of 8"},
      {"segment index",
       [](MeshInput& m) {
         m.lines = {0, 9};
       },
       "mesh 2: a primitive refers to vertex 9 of 8"},
      {"point index", [](MeshInput& m) { m.points = {4000000000U}; },
       "mesh 2: a primitive refers to vertex 4000000000 of 8"},
      {"half a segment",
       [](MeshInput& m) {
         m.lines = {0, 1, 2};
       },
       "mesh 2: a line segment has one end only"},
      {"face of two", [](MeshInput& m) { m.face_sizes[0] = 2; },
       "mesh 2: a face has fewer than three vertices"},
      {"face sizes", [](MeshInput& m) { m.face_sizes.pop_back(); },
       "mesh 2: its face sizes do not match its face indices"},
      {"coordinates", [](MeshInput& m) { m.positions.pop_back(); },
       "mesh 2: its coordinates are not in threes"},
      {"NaN", [](MeshInput& m) { m.positions[5] = std::numeric_limits<float>::quiet_NaN(); },
       "mesh 2: a vertex coordinate is not a finite number"},
      {"infinity", [](MeshInput& m) { m.positions[0] = -std::numeric_limits<float>::infinity(); },
       "mesh 2: a vertex coordinate is not a finite number"},
      {"colours",
       [](MeshInput& m) {
         m.colours = {1, 2, 3};
       },
       "mesh 2: it has 3 colours for 8 vertices"},
      {"labels",
       [](MeshInput& m) {
         m.labels = {"a", "b"};
       },
       "mesh 2: it has 2 labels for 8 vertices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MeshInput> meshes = {Cube(), Cube()};
    meshes[1].mesh = 1;
    c.damage(meshes[1]);
    const SceneReadResult result = ConvertMeshes(meshes, {});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, std::string("the file is damaged: ") + c.error);
  }
  const SceneReadResult empty = ConvertMeshes({MeshInput{}}, {});
  EXPECT_FALSE(empty.ok());
  EXPECT_EQ(empty.error, "the file holds no geometry to show");
}

// WCAG contrast of a colour against the viewer's #C0C0C0 background.
double ContrastOnBackground(Colour c) {
  const auto linear = [](int channel) {
    const double v = channel / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto luminance = [&](int r, int g, int b) {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  return (luminance(192, 192, 192) + 0.05) / (luminance(c & 255, c >> 8 & 255, c >> 16 & 255) + 0.05);
}

TEST(ConvertTest, MeshesWithoutColoursTakeThePaletteInTurn) {
  for (std::size_t i = 0; i < kMeshPalette.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(ContrastOnBackground(kMeshPalette[i]), 3.0);
    for (std::size_t j = 0; j < i; ++j) {
      const Colour a = kMeshPalette[i];
      const Colour b = kMeshPalette[j];
      const int distance = std::abs((a & 255) - (b & 255)) + std::abs((a >> 8 & 255) - (b >> 8 & 255)) +
                           std::abs((a >> 16 & 255) - (b >> 16 & 255));
      EXPECT_GE(distance, 90) << "against " << j;
    }
  }

  // Mesh 1 has colours of its own and takes no palette colour; mesh 2 is
  // spread over two objects, and all its points have the same colour.
  std::vector<MeshInput> meshes = {Cube(), Cube(), Grid(190), Cube()};
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    meshes[m].mesh = m;
    // Each mesh apart from the others along z, so that a point's z tells
    // its mesh.
    for (std::size_t i = 2; i < meshes[m].positions.size(); i += 3)
      meshes[m].positions[i] += 10.0F * static_cast<float>(m);
  }
  meshes[1].colours.assign(8, RGB(1, 2, 3));
  meshes[1].colours[5] = RGB(9, 9, 9);
  const SceneTable table = Convert(meshes, KeepUnits());
  ASSERT_EQ(UsedSlots(table), 2);
  std::map<int, std::set<Colour>> colours;  // by mesh
  for (const SceneObject& object : table) {
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      colours[static_cast<int>(std::lround(object.Points[j].z / 10.0F))].insert(object.Points[j].Color);
    }
  }
  EXPECT_EQ(colours[0], std::set<Colour>{kMeshPalette[0]});
  EXPECT_EQ(colours[1], (std::set<Colour>{RGB(1, 2, 3), RGB(9, 9, 9)}));
  EXPECT_EQ(colours[2], std::set<Colour>{kMeshPalette[1]});
  EXPECT_EQ(colours[3], std::set<Colour>{kMeshPalette[2]});
  EXPECT_EQ(table[0].Name, "mesh 1 and 2 more");
  EXPECT_EQ(table[1].Name, "mesh 3 and 1 more");
}

// A skeleton is drawn apart from the meshes: lighter than every colour of
// the palette, and of the hue across from the first (the colour of a model
// of one mesh), yet dark enough to read on the background.
TEST(ConvertTest, TheSkeletonsColourStandsApartFromThePalette) {
  const auto hue = [](Colour c) {
    const double r = c & 255;
    const double g = c >> 8 & 255;
    const double b = c >> 16 & 255;
    return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180.0 / std::acos(-1.0);
  };
  const double skeleton = ContrastOnBackground(kSkeletonColour);
  EXPECT_GE(skeleton, 1.9);
  for (std::size_t i = 0; i < kMeshPalette.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(ContrastOnBackground(kMeshPalette[i]), 1.4 * skeleton);
  }
  const double apart = std::abs(std::remainder(hue(kSkeletonColour) - hue(kMeshPalette[0]), 360.0));
  EXPECT_GE(apart, 150.0);
}

TEST(ConvertTest, PackColourRoundsAndClamps) {
  EXPECT_EQ(PackColour(1.0F, 0.5F, 0.0F), RGB(255, 128, 0));
  EXPECT_EQ(PackColour(2.0F, -1.0F, std::numeric_limits<float>::quiet_NaN()), RGB(255, 0, 0));
  EXPECT_EQ(PackColour(0.1F, 0.2F, 0.3F), RGB(26, 51, 77));
}

// Two boxes side by side in the file's units: one 1 × 1 × 1 at the origin,
// one 1 × 2 × 1 three units along x.
std::vector<MeshInput> TwoBoxes() {
  std::vector<MeshInput> boxes = {Cube(), Cube()};
  for (std::size_t i = 0; i < boxes[1].positions.size(); i += 3) {
    boxes[1].positions[i] += 3.0F;
    boxes[1].positions[i + 1] *= 2.0F;
  }
  boxes[1].name = "tall";
  return boxes;
}

TEST(ConvertTest, TheFitScalesCentresAndPlacesTheModelInView) {
  const SceneTable table = Convert(TwoBoxes());
  // The two boxes share one object, the first box's points first.
  ASSERT_EQ(UsedSlots(table), 1);
  const SceneObject& object = table[0];
  ASSERT_EQ(object.Points.size(), 16U);
  double low[3] = {1e9, 1e9, 1e9};
  double high[3] = {-1e9, -1e9, -1e9};
  double widest = 0.0;  // the largest tangent of a point's angle off the look direction
  double sum[3] = {0, 0, 0};
  double box_sum[2][3] = {{0, 0, 0}, {0, 0, 0}};
  for (std::size_t j = 0; j < object.Points.size(); ++j) {
    const ScenePoint& p = object.Points[j];
    const double drawn[3] = {p.x + object.Pos.x, p.y + object.Pos.y, p.z + object.Pos.z};
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], drawn[c]);
      high[c] = std::max(high[c], drawn[c]);
      box_sum[j / 8][c] += drawn[c];
    }
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
    ASSERT_GT(drawn[2], 0.0);
    widest = std::max({widest, std::fabs(drawn[0]) / drawn[2], std::fabs(drawn[1]) / drawn[2]});
  }
  // Centred: the points' mean is the object's origin.
  for (double c : sum) EXPECT_NEAR(c, 0.0, 1e-5);
  // 4 units wide in the file, 2 after the fit, centred across and up.
  EXPECT_NEAR(high[0] - low[0], 2.0, 1e-6);
  EXPECT_NEAR(high[1] - low[1], 1.0, 1e-6);
  EXPECT_NEAR(high[2] - low[2], 0.5, 1e-6);
  EXPECT_NEAR(low[0] + high[0], 0.0, 1e-6);
  EXPECT_NEAR(low[1] + high[1], 0.0, 1e-6);
  // The boxes keep their places relative to each other, at half the scale.
  EXPECT_NEAR((box_sum[1][0] - box_sum[0][0]) / 8, 1.5, 1e-6);
  EXPECT_NEAR((box_sum[1][1] - box_sum[0][1]) / 8, 0.25, 1e-6);
  EXPECT_NEAR((box_sum[1][2] - box_sum[0][2]) / 8, 0.0, 1e-6);
  // The outermost point is 30 degrees off the look direction: the model
  // spans two thirds of the 90-degree view.
  EXPECT_NEAR(widest, std::tan(30.0 * std::acos(-1.0) / 180.0), 1e-6);
  EXPECT_EQ(object.Name, "mesh 1 and 1 more");
}

// The fit's exact rounding, worked step by step beside the converter: each
// coordinate is scaled about the box centre in double and rounded to float;
// the object's origin is the mean of those floats, summed in double in point
// order (and moved back by the fit's depth); each point is its float less
// that mean, rounded to float again. The coordinates are irregular so that
// hardly any scaled coordinate is a float already: a mean taken over the
// unrounded values shows in the last bits of the origin.
TEST(ConvertTest, TheFittedOriginIsTheMeanOfThePointsAsRoundedToFloat) {
  MeshInput cloud;
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    const auto f = static_cast<float>(i);
    AddVertex(cloud, 0.0137F * f + 0.1F * static_cast<float>(i % 7), 1.3F - 0.0071F * f,
              0.00913F * static_cast<float>((i * 37) % 101) - 0.4F);
  }
  const SceneTable table = Convert({cloud});
  ASSERT_EQ(UsedSlots(table), 1);
  const SceneObject& object = table[0];
  ASSERT_EQ(object.Points.size(), static_cast<std::size_t>(kCount));

  double low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
  double high[3] = {-low[0], -low[1], -low[2]};
  for (std::size_t i = 0; i < cloud.positions.size(); ++i) {
    low[i % 3] = std::min(low[i % 3], static_cast<double>(cloud.positions[i]));
    high[i % 3] = std::max(high[i % 3], static_cast<double>(cloud.positions[i]));
  }
  double centre[3];
  double largest = 0.0;
  for (int c = 0; c < 3; ++c) {
    centre[c] = low[c] + (high[c] - low[c]) / 2.0;
    largest = std::max(largest, high[c] - low[c]);
  }
  const double scale = 2.0 / largest;  // the largest side becomes 2 units
  // Rounded to float and kept in memory, then summed from there.
  std::vector<float> fitted(cloud.positions.size());
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    fitted[i] = static_cast<float>((static_cast<double>(cloud.positions[i]) - centre[i % 3]) * scale);
  }
  std::size_t exact = 0;  // scaled coordinates that were floats already
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    const double scaled = (static_cast<double>(cloud.positions[i]) - centre[i % 3]) * scale;
    if (static_cast<double>(fitted[i]) == scaled) ++exact;
  }
  ASSERT_LT(exact, fitted.size() / 10);
  double sum[3] = {0.0, 0.0, 0.0};
  double depth = -std::numeric_limits<double>::infinity();
  for (std::size_t v = 0; v < static_cast<std::size_t>(kCount); ++v) {
    for (std::size_t c = 0; c < 3; ++c) sum[c] += static_cast<double>(fitted[3 * v + c]);
    depth = std::max(depth, FitDepth(fitted[3 * v], fitted[3 * v + 1], fitted[3 * v + 2],
                                     FitSlopesFor(Aspect::True, kStartWidth, kStartHeight)));
  }
  const double mean[3] = {sum[0] / kCount, sum[1] / kCount, sum[2] / kCount};
  EXPECT_EQ(object.Pos.x, mean[0]) << std::hexfloat << object.Pos.x << " against " << mean[0];
  EXPECT_EQ(object.Pos.y, mean[1]) << std::hexfloat << object.Pos.y << " against " << mean[1];
  EXPECT_EQ(object.Pos.z, mean[2] + depth) << std::hexfloat << object.Pos.z << " against " << mean[2] + depth;
  for (std::size_t j = 0; j < object.Points.size(); ++j) {
    const ScenePoint& p = object.Points[j];
    EXPECT_EQ(At(p), (Position{static_cast<float>(static_cast<double>(fitted[3 * j]) - mean[0]),
                               static_cast<float>(static_cast<double>(fitted[3 * j + 1]) - mean[1]),
                               static_cast<float>(static_cast<double>(fitted[3 * j + 2]) - mean[2])}))
        << "point " << j;
  }
}

TEST(ConvertTest, TheFittedModelIsWhollyOnScreenInTheFirstFrame) {
  auto scene = std::make_unique<Scene>();
  scene->Objects = Convert(TwoBoxes());
  testing::RecordingSurface surface;
  Viewer viewer(surface, surface);
  viewer.Load(std::move(scene));
  viewer.Tick();
  const auto dots = surface.Calls("point ");
  ASSERT_EQ(dots.size(), 16U);
  for (const std::string& dot : dots) {
    float x = 0;
    float y = 0;
    ASSERT_EQ(std::sscanf(dot.c_str(), "point %f %f", &x, &y), 2) << dot;
    // Within the middle two thirds across (556 pixels) and up (452).
    EXPECT_GE(x, 556.0F / 6 - 1) << dot;
    EXPECT_LE(x, 556.0F * 5 / 6 + 1) << dot;
    EXPECT_GE(y, 452.0F / 6 - 1) << dot;
    EXPECT_LE(y, 452.0F * 5 / 6 + 1) << dot;
  }
}

TEST(ConvertTest, KeepUnitsKeepsTheFileCoordinates) {
  const std::vector<MeshInput> boxes = TwoBoxes();
  const SceneTable table = Convert(boxes, KeepUnits());
  const SceneObject& object = table[0];
  EXPECT_EQ(object.Pos, (Vector{0, 0, 0}));
  ASSERT_EQ(object.Points.size(), 16U);
  for (std::size_t j = 0; j < object.Points.size(); ++j) {
    const float* p = &boxes[j / 8].positions[3 * (j % 8)];
    EXPECT_EQ(At(object.Points[j]), (Position{p[0], p[1], p[2]}));
  }
}

}  // namespace
}  // namespace wireview
