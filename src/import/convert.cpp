#include "import/convert.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "import/triangulate.hpp"
#include "scene/fit.hpp"

namespace wireview {
namespace {

// The largest side of a fitted model.
constexpr double kFitSize = 2.0;

// A vertex, point or object that is not there.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

using Edge = std::pair<std::uint32_t, std::uint32_t>;  // lower point, higher point

std::string Count(std::size_t n) { return std::to_string(n); }

std::string MeshLabel(const MeshInput& mesh) { return "mesh " + Count(mesh.mesh + 1); }

bool IsFinite(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The reason a mesh cannot be used, or empty. A point cloud may hold
// vertices that are not finite numbers (scanners write NaN for a missing
// sample): those are left out, not refused.
std::string CheckMesh(const MeshInput& mesh) {
  if (mesh.positions.size() % 3 != 0) return "its coordinates are not in threes";
  const std::size_t vertices = mesh.VertexCount();
  if (vertices > std::numeric_limits<std::uint32_t>::max() - 1) return "it has too many vertices";
  if (!mesh.colours.empty() && mesh.colours.size() != vertices) {
    return "it has " + Count(mesh.colours.size()) + " colours for " + Count(vertices) + " vertices";
  }
  if (!mesh.labels.empty() && mesh.labels.size() != vertices) {
    return "it has " + Count(mesh.labels.size()) + " labels for " + Count(vertices) + " vertices";
  }
  if (!mesh.IsPointCloud()) {
    for (float c : mesh.positions) {
      if (!std::isfinite(c)) return "a vertex coordinate is not a finite number";
    }
  }
  if (mesh.face_sizes.size() >= kNone) return "it has too many faces";
  std::size_t total = 0;
  for (std::uint32_t size : mesh.face_sizes) {
    if (size < 3) return "a face has fewer than three vertices";
    total += size;
  }
  if (total != mesh.face_indices.size()) return "its face sizes do not match its face indices";
  if (mesh.lines.size() % 2 != 0) return "a line segment has one end only";
  for (const auto* list : {&mesh.face_indices, &mesh.lines, &mesh.points}) {
    for (std::uint32_t index : *list) {
      if (index >= vertices) {
        return "a primitive refers to vertex " + Count(index) + " of " + Count(vertices);
      }
    }
  }
  return {};
}

// A mesh with its coincident vertices joined.
struct JoinedMesh {
  std::vector<std::uint32_t> first;  // for each joined vertex, its first input vertex
  std::vector<std::uint32_t> remap;  // for each input vertex, its joined vertex (kNone: left out)
  std::size_t left_out = 0;          // vertices that are not finite numbers
};

// The bits of a coordinate with -0 taken as +0, so that the two join.
std::uint32_t KeyBits(float c) { return std::bit_cast<std::uint32_t>(c == 0.0F ? 0.0F : c); }

// A hash of a position's 96 bits that mixes every bit into the low ones the
// table uses: coordinates of a grid or a scan differ in few bits, often high
// ones, and must still spread over the table.
std::uint64_t PositionHash(const float* at) {
  std::uint64_t h = KeyBits(at[0]);
  h = h * 0x9E3779B97F4A7C15ULL + KeyBits(at[1]);
  h = h * 0x9E3779B97F4A7C15ULL + KeyBits(at[2]);
  // The finaliser of MurmurHash3.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

// Joins vertices at the same position (+0 and -0 alike) through a hash table
// of its own, in one pass: a joined vertex keeps the place of its first
// occurrence, so the points keep the file's order. Vertices that are not
// finite numbers are left out. Labelled vertices are each a point of their
// own.
JoinedMesh JoinVertices(const MeshInput& mesh) {
  const std::size_t n = mesh.VertexCount();
  const float* p = mesh.positions.data();
  JoinedMesh joined;
  joined.remap.resize(n);
  if (!mesh.labels.empty()) {
    for (std::size_t v = 0; v < n; ++v) {
      if (!IsFinite(p + 3 * v)) {
        joined.remap[v] = kNone;
        ++joined.left_out;
        continue;
      }
      joined.remap[v] = static_cast<std::uint32_t>(joined.first.size());
      joined.first.push_back(static_cast<std::uint32_t>(v));
    }
    return joined;
  }
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 2 * n));
  const std::size_t mask = size - 1;
  std::vector<std::uint32_t> slots(size, kNone);  // joined vertices, by hash
  for (std::size_t v = 0; v < n; ++v) {
    const float* at = p + 3 * v;
    if (!IsFinite(at)) {
      joined.remap[v] = kNone;
      ++joined.left_out;
      continue;
    }
    for (std::size_t slot = static_cast<std::size_t>(PositionHash(at)) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t u = slots[slot];
      if (u == kNone) {
        slots[slot] = static_cast<std::uint32_t>(joined.first.size());
        joined.remap[v] = static_cast<std::uint32_t>(joined.first.size());
        joined.first.push_back(static_cast<std::uint32_t>(v));
        break;
      }
      const float* q = p + 3 * std::size_t{joined.first[u]};
      if (q[0] == at[0] && q[1] == at[1] && q[2] == at[2]) {
        joined.remap[v] = u;
        break;
      }
    }
  }
  return joined;
}

// Every face boundary and segment of the mesh as joined edges, sorted, each
// once. Every edge is kept: which of them a frame draws is the drawing's
// choice (its edge mode), made from the faces the scene keeps.
std::vector<Edge> CollectEdges(const MeshInput& mesh, const JoinedMesh& joined) {
  const std::size_t n = joined.first.size();
  // Per lower point, the higher point of each edge that starts there: a
  // counting sort keeps this to one word an edge.
  std::vector<std::size_t> start(n + 1, 0);
  auto for_each_edge = [&](auto&& f) {
    std::size_t at = 0;
    for (std::size_t face = 0; face < mesh.face_sizes.size(); ++face) {
      const std::size_t size = mesh.face_sizes[face];
      for (std::size_t i = 0; i < size; ++i) {
        f(joined.remap[mesh.face_indices[at + i]], joined.remap[mesh.face_indices[at + (i + 1) % size]]);
      }
      at += size;
    }
    for (std::size_t i = 0; i + 1 < mesh.lines.size(); i += 2) {
      f(joined.remap[mesh.lines[i]], joined.remap[mesh.lines[i + 1]]);
    }
  };
  for_each_edge([&](std::uint32_t a, std::uint32_t b) {
    if (a != b) ++start[std::min(a, b) + 1];
  });
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::uint32_t> higher(start[n]);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for_each_edge([&](std::uint32_t a, std::uint32_t b) {
      if (a == b) return;  // a face that runs back to the same point draws nothing there
      higher[fill[std::min(a, b)]++] = std::max(a, b);
    });
  }

  std::vector<Edge> edges;
  for (std::uint32_t lower = 0; lower < n; ++lower) {
    auto* first = higher.data() + start[lower];
    auto* last = higher.data() + start[lower + 1];
    std::sort(first, last);
    last = std::unique(first, last);
    for (auto* i = first; i != last; ++i) edges.emplace_back(lower, *i);
  }
  return edges;
}

// The triangles of the mesh's polygons in the file's order, by joined point
// (triangulate.hpp): corners joined into one point are one corner, and a
// triangle of fewer than three points, or of no area, is left out.
std::vector<CornerTriangle> Triangles(const MeshInput& mesh, const JoinedMesh& joined) {
  std::vector<CornerTriangle> triangles;
  std::size_t most = 0;
  for (const std::uint32_t size : mesh.face_sizes) most += size - 2;
  triangles.reserve(most);
  Triangulator triangulator;
  std::vector<PolygonCorner> corners;
  const float* p = mesh.positions.data();
  std::size_t at = 0;
  for (const std::uint32_t size : mesh.face_sizes) {
    if (size == 3) {
      // Most polygons are triangles already: kept as they are, unless they
      // have no area.
      const std::uint32_t* f = mesh.face_indices.data() + at;
      const PolygonCorner a{joined.remap[f[0]], p[3 * std::size_t{f[0]}], p[3 * std::size_t{f[0]} + 1],
                            p[3 * std::size_t{f[0]} + 2]};
      const PolygonCorner b{joined.remap[f[1]], p[3 * std::size_t{f[1]}], p[3 * std::size_t{f[1]} + 1],
                            p[3 * std::size_t{f[1]} + 2]};
      const PolygonCorner c{joined.remap[f[2]], p[3 * std::size_t{f[2]}], p[3 * std::size_t{f[2]} + 1],
                            p[3 * std::size_t{f[2]} + 2]};
      if (a.id != b.id && b.id != c.id && a.id != c.id && HasArea(a, b, c))
        triangles.push_back({a.id, b.id, c.id});
      at += size;
      continue;
    }
    corners.clear();
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t v = mesh.face_indices[at + i];
      corners.push_back(PolygonCorner{joined.remap[v], p[3 * v], p[3 * v + 1], p[3 * v + 2]});
    }
    triangulator.Triangulate(corners, triangles);
    at += size;
  }
  return triangles;
}

// A placement ready to be packed into objects.
struct PlannedMesh {
  JoinedMesh joined;
  std::vector<Edge> edges;                // joined numbers, sorted, each once
  std::vector<CornerTriangle> triangles;  // joined numbers, in the file's order
};

// One object of the packed model: its points, numbered over the whole model
// (placement by placement, each in its joined order), and its edges and
// faces by those numbers.
struct PackedObject {
  std::vector<std::uint32_t> points;  // increasing once packed
  std::vector<Edge> edges;
  std::vector<CornerTriangle> faces;
  std::size_t first_mesh = 0;  // the placements it holds points of
  std::size_t last_mesh = 0;
};

// The faces of an edge of a placement: the triangles that have both its
// points as corners, by their number in the file's order.
struct EdgeFaces {
  std::uint32_t count = 0;
  std::uint32_t first = kNone;
  std::uint32_t before_last = kNone;
  std::uint32_t last = kNone;
};

// Fills objects of at most kMaxObjectPoints points from the placements in
// turn. A placement's triangles go first, in the file's order (neighbouring
// faces share points, so a run of them needs few points twice); then its
// edges of no face (the file's segments, the sides of polygons of no area)
// in order; then its points that no edge and no face needs. An object is
// closed when the next one's points no longer fit.
//
// Each edge with faces goes into the object of its last face (the last
// triangle, in the file's order, with both its points as corners), and its
// earlier faces that went into earlier objects are repeated there, with
// their third points: all of them when the edge has two or three faces, the
// first and the one before the last when it has more. So every edge is drawn
// once, every triangle is in at least one object, and the object of an edge
// holds all its faces when it has at most three, and at least three of them
// when it has more: an edge's faces, counted in its own object, make it a
// border (one), a fold between two faces (two, both there) or a fin (more)
// exactly as in the whole mesh. Points and faces that two objects need are
// repeated; small placements share an object.
std::vector<PackedObject> Pack(const std::vector<PlannedMesh>& plans,
                               const std::vector<std::uint32_t>& offset, std::uint32_t total) {
  std::vector<PackedObject> objects;
  std::vector<std::uint32_t> stamp(total, kNone);  // the last object holding each point
  std::vector<bool> used(total, false);            // points of an edge or a face
  std::size_t mesh = 0;
  const auto current = [&] { return static_cast<std::uint32_t>(objects.size() - 1); };
  const auto missing = [&](std::uint32_t point) { return objects.empty() || stamp[point] != current(); };
  const auto room = [&](std::size_t need) {
    if (objects.empty() || objects.back().points.size() + need > static_cast<std::size_t>(kMaxObjectPoints)) {
      objects.push_back(PackedObject{{}, {}, {}, mesh, mesh});
    }
    objects.back().last_mesh = mesh;
  };
  const auto add = [&](std::uint32_t point) {
    used[point] = true;
    if (stamp[point] == current()) return;
    stamp[point] = current();
    objects.back().points.push_back(point);
  };

  std::vector<std::size_t> edge_start;
  std::vector<EdgeFaces> faces_of;
  std::vector<std::uint32_t> face_stamp;               // the last object holding each triangle
  std::vector<std::array<std::uint32_t, 3>> sides_of;  // the edges along each triangle's sides (or kNone)
  std::vector<std::uint32_t> edge_object;              // the object each edge is drawn in
  for (mesh = 0; mesh < plans.size(); ++mesh) {
    const PlannedMesh& plan = plans[mesh];
    const std::uint32_t base = offset[mesh];
    const auto global = [base](const CornerTriangle& t) {
      return CornerTriangle{base + t[0], base + t[1], base + t[2]};
    };
    // The edges by their lower point, and the edge between two points, if
    // there is one.
    edge_start.assign(plan.joined.first.size() + 1, 0);
    for (const Edge& edge : plan.edges) ++edge_start[edge.first + 1];
    std::partial_sum(edge_start.begin(), edge_start.end(), edge_start.begin());
    const auto find = [&](std::uint32_t a, std::uint32_t b) {
      const Edge edge = std::minmax(a, b);
      const auto first = plan.edges.begin() + static_cast<std::ptrdiff_t>(edge_start[edge.first]);
      const auto last = plan.edges.begin() + static_cast<std::ptrdiff_t>(edge_start[edge.first + 1]);
      const auto at = std::lower_bound(first, last, edge);
      return at != last && *at == edge ? static_cast<std::uint32_t>(at - plan.edges.begin()) : kNone;
    };
    const auto edges_of = [&](const CornerTriangle& t) {
      return std::array<std::uint32_t, 3>{find(t[0], t[1]), find(t[1], t[2]), find(t[2], t[0])};
    };
    faces_of.assign(plan.edges.size(), EdgeFaces{});
    sides_of.resize(plan.triangles.size());
    for (std::uint32_t t = 0; t < plan.triangles.size(); ++t) {
      sides_of[t] = edges_of(plan.triangles[t]);
      for (const std::uint32_t e : sides_of[t]) {
        if (e == kNone) continue;
        EdgeFaces& faces = faces_of[e];
        if (faces.count == 0) faces.first = t;
        faces.before_last = faces.last;
        faces.last = t;
        ++faces.count;
      }
    }

    face_stamp.assign(plan.triangles.size(), kNone);
    edge_object.assign(plan.edges.size(), kNone);
    for (std::uint32_t t = 0; t < plan.triangles.size(); ++t) {
      const CornerTriangle& triangle = plan.triangles[t];
      const std::array<std::uint32_t, 3>& sides = sides_of[t];
      // The earlier faces it brings along for the edges whose last face it is.
      std::array<std::uint32_t, 6> along{};
      std::size_t alongs = 0;
      for (const std::uint32_t e : sides) {
        if (e == kNone || faces_of[e].last != t) continue;
        const EdgeFaces& faces = faces_of[e];
        if (faces.count >= 2) along[alongs++] = faces.before_last;
        if (faces.count >= 3) along[alongs++] = faces.first;
      }
      // The points it needs that the current object lacks, each once.
      std::array<std::uint32_t, 3 * 7> needed{};
      std::size_t need = 0;
      const auto count = [&](const CornerTriangle& corners) {
        for (const std::uint32_t c : corners) {
          const std::uint32_t point = base + c;
          if (missing(point) &&
              std::find(needed.begin(), needed.begin() + need, point) == needed.begin() + need) {
            needed[need++] = point;
          }
        }
      };
      count(triangle);
      for (std::size_t k = 0; k < alongs; ++k) {
        if (objects.empty() || face_stamp[along[k]] != current()) count(plan.triangles[along[k]]);
      }
      room(need);
      for (const std::uint32_t c : triangle) add(base + c);
      objects.back().faces.push_back(global(triangle));
      face_stamp[t] = current();
      for (std::size_t k = 0; k < alongs; ++k) {
        const std::uint32_t g = along[k];
        if (face_stamp[g] == current()) continue;
        for (const std::uint32_t c : plan.triangles[g]) add(base + c);
        objects.back().faces.push_back(global(plan.triangles[g]));
        face_stamp[g] = current();
      }
      for (const std::uint32_t e : sides) {
        if (e != kNone && faces_of[e].last == t) edge_object[e] = current();
      }
    }

    for (std::size_t e = 0; e < plan.edges.size(); ++e) {
      if (faces_of[e].count != 0) continue;
      const std::uint32_t a = base + plan.edges[e].first;
      const std::uint32_t b = base + plan.edges[e].second;
      room((missing(a) ? 1U : 0U) + (missing(b) ? 1U : 0U));
      add(a);
      add(b);
      edge_object[e] = current();
    }
    // In the placement's order, so that each object's edges are in
    // increasing order and each point's links are appended.
    for (std::size_t e = 0; e < plan.edges.size(); ++e) {
      objects[edge_object[e]].edges.emplace_back(base + plan.edges[e].first, base + plan.edges[e].second);
    }
    for (std::uint32_t v = 0; v < plan.joined.first.size(); ++v) {
      if (used[base + v]) continue;
      room(1);
      add(base + v);
    }
  }
  for (PackedObject& object : objects) {
    std::sort(object.points.begin(), object.points.end());
  }
  return objects;
}

// Where the fitted model goes: positions are scaled about the centre of the
// model's box and then moved back by `depth`.
struct Fit {
  double centre[3] = {0.0, 0.0, 0.0};
  double scale = 1.0;
  double depth = 0.0;  // the box centre's distance in front of the camera
};

// The fit of every vertex the scene keeps (those left out of a point cloud
// take no part).
Fit PlanFit(const std::vector<MeshInput>& meshes, const ImportOptions& options) {
  double low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
  double high[3] = {-low[0], -low[1], -low[2]};
  for (const MeshInput& mesh : meshes) {
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      if (!IsFinite(&mesh.positions[i])) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        const double v = mesh.positions[i + c];
        low[c] = std::min(low[c], v);
        high[c] = std::max(high[c], v);
      }
    }
  }
  Fit fit;
  if (!(low[0] <= high[0])) return fit;  // no vertices at all
  double largest = 0.0;
  for (int c = 0; c < 3; ++c) {
    fit.centre[c] = low[c] + (high[c] - low[c]) / 2.0;
    largest = std::max(largest, high[c] - low[c]);
  }
  if (largest > 0.0) fit.scale = kFitSize / largest;

  // The nearest depth at which every point is within the fit (scene/fit.hpp),
  // both across and up: a point (x, y, z) of the model seen from depth d
  // makes an angle of atan(|x| / (z + d)) across.
  // Fitted for the picture the model is drawn in: an imported model has true
  // proportions (its scene's style) unless another aspect is chosen.
  const FitSlopes slopes =
      FitSlopesFor(options.picture_aspect, options.picture_width, options.picture_height);
  double depth = -std::numeric_limits<double>::infinity();
  for (const MeshInput& mesh : meshes) {
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      if (!IsFinite(&mesh.positions[i])) continue;
      const double x = static_cast<float>((mesh.positions[i] - fit.centre[0]) * fit.scale);
      const double y = static_cast<float>((mesh.positions[i + 1] - fit.centre[1]) * fit.scale);
      const double z = static_cast<float>((mesh.positions[i + 2] - fit.centre[2]) * fit.scale);
      depth = std::max(depth, FitDepth(x, y, z, slopes));
    }
  }
  fit.depth = depth;
  return fit;
}

// The name of each object: its placement's, with its part where a placement
// spans several objects, or the first of several placements it holds.
std::vector<std::string> ObjectNames(const std::vector<PackedObject>& objects,
                                     const std::vector<MeshInput>& meshes) {
  std::vector<std::size_t> parts(meshes.size(), 0);  // the objects each placement spans
  for (const PackedObject& object : objects) {
    for (std::size_t m = object.first_mesh; m <= object.last_mesh; ++m) ++parts[m];
  }
  const auto name = [&](std::size_t m) {
    return meshes[m].name.empty() ? MeshLabel(meshes[m]) : meshes[m].name;
  };
  std::vector<std::string> names;
  std::vector<std::size_t> part(meshes.size(), 0);
  for (const PackedObject& object : objects) {
    for (std::size_t m = object.first_mesh; m <= object.last_mesh; ++m) ++part[m];
    const std::size_t m = object.first_mesh;
    if (object.last_mesh != m) {
      names.push_back(name(m) + " and " + Count(object.last_mesh - m) + " more");
    } else if (parts[m] > 1) {
      names.push_back(name(m) + " (part " + Count(part[m]) + " of " + Count(parts[m]) + ")");
    } else {
      names.push_back(name(m));
    }
  }
  return names;
}

SceneReadResult Refuse(std::string error) {
  SceneReadResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

std::string TooManyPoints(std::uint64_t points, std::uint64_t joints) {
  const std::string of_them =
      joints == 0 ? std::string()
      : joints == points
          ? std::string(" (all of them joints)")
          : " (" + std::to_string(joints) + (joints == 1 ? " of them a joint)" : " of them joints)");
  return "the model has " + std::to_string(points) + " points" + of_them +
         ", more points than a scene holds (" + std::to_string(kMaxModelPoints) + ")";
}

std::string TooManyFaces(std::uint64_t faces) {
  return "the model has " + std::to_string(faces) + " faces, more faces than a scene holds (" +
         std::to_string(kMaxSceneFaces) + ")";
}

std::size_t DistinctPositions(std::span<const float> xyz) {
  MeshInput mesh;
  mesh.positions.assign(xyz.begin(), xyz.end());
  return JoinVertices(mesh).first.size();
}

Colour PackColour(float red, float green, float blue) {
  auto channel = [](float c) {
    if (!(c > 0.0F)) return 0;
    if (c >= 1.0F) return 255;
    return static_cast<int>(std::lround(static_cast<double>(c) * 255.0));
  };
  return RGB(channel(red), channel(green), channel(blue));
}

namespace {

// The plan of every placement, and what they hold in all.
struct ModelPlan {
  std::vector<PlannedMesh> plans;
  std::vector<std::uint32_t> offset;  // each placement's first point over the model, and the end
  std::size_t left_out = 0;           // vertices that are not finite numbers
  std::size_t points = 0;
  std::size_t links = 0;
  std::size_t faces = 0;
};

// Checks and joins every placement and collects its edges and triangles; the
// reason the model cannot be a scene, or none.
std::optional<std::string> PlanModel(const std::vector<MeshInput>& meshes, ModelPlan& model) {
  model.plans.resize(meshes.size());
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    if (const std::string reason = CheckMesh(meshes[m]); !reason.empty()) {
      return "the file is damaged: " + MeshLabel(meshes[m]) + ": " + reason;
    }
    PlannedMesh& plan = model.plans[m];
    plan.joined = JoinVertices(meshes[m]);
    model.left_out += plan.joined.left_out;
    model.points += plan.joined.first.size();
    // A model too large for a scene is still counted whole, but its edges
    // are not worth collecting.
    if (model.points <= static_cast<std::size_t>(kMaxModelPoints)) {
      plan.edges = CollectEdges(meshes[m], plan.joined);
      model.links += plan.edges.size();
      plan.triangles = Triangles(meshes[m], plan.joined);
      model.faces += plan.triangles.size();
      // Past the cap they are only counted.
      if (model.faces > static_cast<std::size_t>(kMaxSceneFaces)) plan.triangles = {};
    }
  }
  if (model.points == 0) return std::string(kNoGeometry);
  if (model.points > static_cast<std::size_t>(kMaxModelPoints)) return TooManyPoints(model.points);
  model.offset.assign(meshes.size() + 1, 0);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    model.offset[m + 1] = model.offset[m] + static_cast<std::uint32_t>(model.plans[m].joined.first.size());
  }
  // A full table cannot hold more points than a scene file may; it can hold
  // more edges.
  static_assert(kMaxModelPoints <= kMaxScenePoints);
  if (model.links > static_cast<std::size_t>(kMaxSceneLinks)) {
    return "the model has " + Count(model.links) + " edges, more edges than a scene holds (" +
           Count(static_cast<std::size_t>(kMaxSceneLinks)) + ")";
  }
  if (model.faces > static_cast<std::size_t>(kMaxSceneFaces)) return TooManyFaces(model.faces);
  return std::nullopt;
}

// Whether the packed objects fit the table: the slots, and the faces with
// those repeated where objects meet. The reason they do not, or none.
std::optional<std::string> CheckPacked(const std::vector<PackedObject>& objects, std::size_t points) {
  if (objects.size() > static_cast<std::size_t>(kSlotCount)) {
    std::size_t packed = 0;
    for (const PackedObject& object : objects) packed += object.points.size();
    return "the model has " + Count(points) + " points, and with the " + Count(packed - points) +
           " points repeated where its objects meet it needs more than a scene holds (" +
           Count(static_cast<std::size_t>(kMaxModelPoints)) + ")";
  }
  std::size_t stored_faces = 0;
  for (const PackedObject& object : objects) stored_faces += object.faces.size();
  if (stored_faces > static_cast<std::size_t>(kMaxSceneFaces)) return TooManyFaces(stored_faces);
  return std::nullopt;
}

// The palette colour of each placement without colours of its own: the
// file's meshes take the colours in turn, and every placement of a mesh has
// its colour.
std::vector<Colour> PlainColours(const std::vector<MeshInput>& meshes) {
  std::vector<Colour> plain(meshes.size());
  std::unordered_map<std::size_t, Colour> by_mesh;
  std::size_t uncoloured = 0;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const auto [it, added] =
        by_mesh.try_emplace(meshes[m].mesh, kMeshPalette[uncoloured % kMeshPalette.size()]);
    if (added && meshes[m].colours.empty()) ++uncoloured;
    plain[m] = it->second;
  }
  return plain;
}

// The file's own vertices: each of its meshes once, however often it is
// placed, its coincident vertices one.
std::uint64_t ModelVertices(const std::vector<MeshInput>& meshes, const std::vector<PlannedMesh>& plans) {
  std::uint64_t vertices = 0;
  std::vector<bool> counted;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    if (meshes[m].mesh >= counted.size()) counted.resize(meshes[m].mesh + 1, false);
    if (counted[meshes[m].mesh]) continue;
    counted[meshes[m].mesh] = true;
    vertices += plans[m].joined.first.size();
  }
  return vertices;
}

// What fills one slot of the table from a packed object.
struct SlotFiller {
  const std::vector<MeshInput>& meshes;
  const ModelPlan& model;
  const std::vector<Colour>& plain;
  const Fit& fit;
  bool keep_units;
  std::vector<std::int32_t>& local;  // each model point's number in its object, as the object is filled

  void Fill(SceneTable& table, int slot, const PackedObject& object, const std::string& name) const {
    static const std::string kNoLabel;
    AllocPoints(table, slot, static_cast<int>(object.points.size()) - 1);
    std::size_t m = object.first_mesh;
    for (std::size_t i = 0; i < object.points.size(); ++i) {
      const std::uint32_t point = object.points[i];
      while (point >= model.offset[m + 1]) ++m;
      const MeshInput& mesh = meshes[m];
      const std::uint32_t v = model.plans[m].joined.first[point - model.offset[m]];
      float q[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const float c = mesh.positions[3 * std::size_t{v} + k];
        q[k] = keep_units ? c : static_cast<float>((c - fit.centre[k]) * fit.scale);
      }
      const Colour colour = mesh.colours.empty() ? plain[m] : mesh.colours[v];
      SetPoint(table, slot, static_cast<int>(i), q[0], q[1], q[2], colour,
               mesh.labels.empty() ? kNoLabel : mesh.labels[v]);
      local[point] = static_cast<std::int32_t>(i);
    }
    for (const auto& [a, b] : object.edges) LinkPoints(table, slot, local[a], local[b]);
    SceneObject& placed = table[static_cast<std::size_t>(slot)];
    placed.faces.reserve(object.faces.size());
    for (const CornerTriangle& face : object.faces) {
      AddFace(table, slot, local[face[0]], local[face[1]], local[face[2]]);
    }
    if (!keep_units) {
      // The mean CenterObject takes away becomes the object's origin: the
      // object stays where it was in the model. The mean is of the points as
      // stored, read back from the table, rather than a sum kept beside the
      // conversion above: GCC 12's basic-block vectoriser, given a sum of
      // double(float(d)) carried around a loop, adds the unrounded d in the
      // vector lanes, and so an -O3 build's origin would differ from an -O2
      // build's in x and y.
      const Vector mean = CenterObject(placed);
      placed.Pos = Vector{mean.x, mean.y, mean.z + fit.depth};
    }
    placed.Name = name;
    placed.Visible = true;
  }
};

}  // namespace

SceneReadResult ConvertMeshes(const std::vector<MeshInput>& meshes, const ImportOptions& options) {
  ModelPlan model;
  if (std::optional<std::string> refusal = PlanModel(meshes, model)) return Refuse(std::move(*refusal));
  const std::vector<PackedObject> objects =
      Pack(model.plans, model.offset, static_cast<std::uint32_t>(model.points));
  if (std::optional<std::string> refusal = CheckPacked(objects, model.points))
    return Refuse(std::move(*refusal));
  for (PlannedMesh& plan : model.plans) {
    plan.edges = {};
    plan.triangles = {};
  }

  auto scene = std::make_unique<Scene>();
  scene->style.aspect = Aspect::True;
  scene->style.segments = Segments::Adaptive;
  scene->model_vertices = ModelVertices(meshes, model.plans);
  const std::vector<Colour> plain = PlainColours(meshes);
  const std::vector<std::string> names = ObjectNames(objects, meshes);
  const Fit fit = options.keep_units ? Fit{} : PlanFit(meshes, options);
  std::vector<std::int32_t> local(model.points, -1);
  const SlotFiller filler{meshes, model, plain, fit, options.keep_units, local};
  for (std::size_t o = 0; o < objects.size(); ++o) {
    filler.Fill(scene->Objects, static_cast<int>(o), objects[o], names[o]);
  }

  SceneReadResult result;
  result.scene = std::move(scene);
  if (model.left_out > 0) {
    result.warnings.push_back(
        "left out " + Count(model.left_out) +
        (model.left_out == 1 ? " point that is not a finite number" : " points that are not finite numbers"));
  }
  return result;
}

}  // namespace wireview
