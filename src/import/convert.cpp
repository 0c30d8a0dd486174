#include "import/convert.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "scene/fit.hpp"

namespace wireview {
namespace {

// The largest side of a fitted model.
constexpr double kFitSize = 2.0;

// The face number that marks a line segment among an edge's faces.
constexpr std::uint32_t kSegment = std::numeric_limits<std::uint32_t>::max();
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
  if (!mesh.IsPointCloud()) {
    for (float c : mesh.positions) {
      if (!std::isfinite(c)) return "a vertex coordinate is not a finite number";
    }
  }
  if (mesh.face_sizes.size() >= kSegment) return "it has too many faces";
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
// finite numbers are left out.
JoinedMesh JoinVertices(const MeshInput& mesh) {
  const std::size_t n = mesh.VertexCount();
  const float* p = mesh.positions.data();
  JoinedMesh joined;
  joined.remap.resize(n);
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

// The unit normal of each polygon (Newell's method, so a polygon that is not
// quite flat still gets its mean plane); a face of no area gets (0, 0, 0).
std::vector<std::array<float, 3>> FaceNormals(const MeshInput& mesh) {
  std::vector<std::array<float, 3>> normals(mesh.face_sizes.size());
  const float* p = mesh.positions.data();
  std::size_t at = 0;
  for (std::size_t f = 0; f < mesh.face_sizes.size(); ++f) {
    const std::size_t size = mesh.face_sizes[f];
    double nx = 0.0;
    double ny = 0.0;
    double nz = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      const float* a = p + 3 * std::size_t{mesh.face_indices[at + i]};
      const float* b = p + 3 * std::size_t{mesh.face_indices[at + (i + 1) % size]};
      const double ax = a[0], ay = a[1], az = a[2];
      const double bx = b[0], by = b[1], bz = b[2];
      nx += (ay - by) * (az + bz);
      ny += (az - bz) * (ax + bx);
      nz += (ax - bx) * (ay + by);
    }
    at += size;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0.0 && std::isfinite(length)) {
      normals[f] = {static_cast<float>(nx / length), static_cast<float>(ny / length),
                    static_cast<float>(nz / length)};
    }
  }
  return normals;
}

bool HasNormal(const std::array<float, 3>& n) { return n[0] != 0.0F || n[1] != 0.0F || n[2] != 0.0F; }

// Whether the faces a and b meet at more than `crease` degrees. A face of no
// area has no direction and makes no crease.
bool IsCrease(const std::array<float, 3>& a, const std::array<float, 3>& b, double crease) {
  if (!HasNormal(a) || !HasNormal(b)) return false;
  const double dot =
      static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
  const double angle = std::acos(std::clamp(dot, -1.0, 1.0)) * (180.0 / std::numbers::pi);
  return angle > crease;
}

// Every face boundary and segment of the mesh as joined edges, sorted, each
// once; with EdgeMode::Feature only the feature edges.
std::vector<Edge> CollectEdges(const MeshInput& mesh, const JoinedMesh& joined,
                               const ImportOptions& options) {
  const std::size_t n = joined.first.size();
  // Per lower point, the (higher point, face) of each edge that starts there:
  // a counting sort keeps this to two words an edge.
  struct Incidence {
    std::uint32_t higher;
    std::uint32_t face;
  };
  std::vector<std::size_t> start(n + 1, 0);
  auto for_each_edge = [&](auto&& f) {
    std::size_t at = 0;
    for (std::size_t face = 0; face < mesh.face_sizes.size(); ++face) {
      const std::size_t size = mesh.face_sizes[face];
      for (std::size_t i = 0; i < size; ++i) {
        f(joined.remap[mesh.face_indices[at + i]], joined.remap[mesh.face_indices[at + (i + 1) % size]],
          static_cast<std::uint32_t>(face));
      }
      at += size;
    }
    for (std::size_t i = 0; i + 1 < mesh.lines.size(); i += 2) {
      f(joined.remap[mesh.lines[i]], joined.remap[mesh.lines[i + 1]], kSegment);
    }
  };
  for_each_edge([&](std::uint32_t a, std::uint32_t b, std::uint32_t) {
    if (a != b) ++start[std::min(a, b) + 1];
  });
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<Incidence> incidences(start[n]);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for_each_edge([&](std::uint32_t a, std::uint32_t b, std::uint32_t face) {
      if (a == b) return;  // a face that runs back to the same point draws nothing there
      incidences[fill[std::min(a, b)]++] = Incidence{std::max(a, b), face};
    });
  }

  const bool feature = options.edges == EdgeMode::Feature;
  std::vector<std::array<float, 3>> normals;
  if (feature) normals = FaceNormals(mesh);

  std::vector<Edge> edges;
  for (std::uint32_t lower = 0; lower < n; ++lower) {
    auto* first = incidences.data() + start[lower];
    auto* last = incidences.data() + start[lower + 1];
    std::sort(first, last, [](const Incidence& a, const Incidence& b) {
      return a.higher != b.higher ? a.higher < b.higher : a.face < b.face;
    });
    for (auto* i = first; i != last;) {
      auto* j = i;
      while (j != last && j->higher == i->higher) ++j;
      bool keep = true;
      if (feature) {
        // The distinct faces of the edge; a segment sorts last.
        std::size_t faces = 0;
        bool segment = false;
        const Incidence* f1 = nullptr;
        const Incidence* f2 = nullptr;
        for (auto* k = i; k != j; ++k) {
          if (k->face == kSegment) {
            segment = true;
          } else if (k == i || k->face != (k - 1)->face) {
            ++faces;
            (f1 == nullptr ? f1 : f2) = k;
          }
        }
        keep =
            segment || faces != 2 || IsCrease(normals[f1->face], normals[f2->face], options.crease_degrees);
      }
      if (keep) edges.emplace_back(lower, i->higher);
      i = j;
    }
  }
  return edges;
}

// A placement ready to be packed into objects.
struct PlannedMesh {
  JoinedMesh joined;
  std::vector<Edge> edges;  // joined numbers, sorted, each once
};

// One object of the packed model: its points, numbered over the whole model
// (placement by placement, each in its joined order), and its run of the
// model's edges.
struct PackedObject {
  std::vector<std::uint32_t> points;  // increasing once packed
  std::size_t edge_begin = 0;
  std::size_t edge_end = 0;
  std::size_t first_mesh = 0;  // the placements it holds points of
  std::size_t last_mesh = 0;
};

// Fills objects of at most kMaxObjectPoints points from the placements in
// turn: each placement's edges in order (neighbouring points have nearby
// numbers in a mesh, so a run of edges needs few points twice), then its
// points that no edge needs. An object is closed when the next edge's points
// no longer fit; a point that two objects need is repeated, so every edge is
// still drawn once. Small placements share an object.
std::vector<PackedObject> Pack(const std::vector<PlannedMesh>& plans,
                               const std::vector<std::uint32_t>& offset, std::uint32_t total) {
  std::vector<PackedObject> objects;
  std::vector<std::uint32_t> stamp(total, kNone);  // the last object holding each point
  std::vector<bool> in_edge(total, false);
  std::size_t edge = 0;
  std::size_t mesh = 0;
  auto room = [&](std::size_t need) {
    if (objects.empty() || objects.back().points.size() + need > static_cast<std::size_t>(kMaxObjectPoints)) {
      if (!objects.empty()) objects.back().edge_end = edge;
      objects.push_back(PackedObject{{}, edge, edge, mesh, mesh});
    }
    objects.back().last_mesh = mesh;
  };
  auto add = [&](std::uint32_t point) {
    const auto current = static_cast<std::uint32_t>(objects.size() - 1);
    if (stamp[point] == current) return;
    stamp[point] = current;
    objects.back().points.push_back(point);
  };
  for (mesh = 0; mesh < plans.size(); ++mesh) {
    const PlannedMesh& plan = plans[mesh];
    const std::uint32_t base = offset[mesh];
    for (const auto& [a, b] : plan.edges) {
      in_edge[base + a] = true;
      in_edge[base + b] = true;
    }
    for (const auto& [a, b] : plan.edges) {
      const auto current = static_cast<std::uint32_t>(objects.size() - 1);
      const std::size_t need =
          objects.empty() ? 2
                          : (stamp[base + a] != current ? 1U : 0U) + (stamp[base + b] != current ? 1U : 0U);
      room(need);
      add(base + a);
      add(base + b);
      ++edge;
    }
    for (std::uint32_t v = 0; v < plan.joined.first.size(); ++v) {
      if (in_edge[base + v]) continue;
      room(1);
      add(base + v);
    }
  }
  if (!objects.empty()) objects.back().edge_end = edge;
  for (PackedObject& object : objects) std::sort(object.points.begin(), object.points.end());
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
Fit PlanFit(const std::vector<MeshInput>& meshes) {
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
  const double slope = FitSlope();
  double depth = -std::numeric_limits<double>::infinity();
  for (const MeshInput& mesh : meshes) {
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      if (!IsFinite(&mesh.positions[i])) continue;
      const double x = static_cast<float>((mesh.positions[i] - fit.centre[0]) * fit.scale);
      const double y = static_cast<float>((mesh.positions[i + 1] - fit.centre[1]) * fit.scale);
      const double z = static_cast<float>((mesh.positions[i + 2] - fit.centre[2]) * fit.scale);
      depth = std::max(depth, FitDepth(x, y, z, slope));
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

std::string TooManyPoints(std::uint64_t points) {
  return "the model has " + std::to_string(points) + " points, more points than a scene holds (" +
         std::to_string(kMaxModelPoints) + ")";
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

SceneReadResult ConvertMeshes(const std::vector<MeshInput>& meshes, const ImportOptions& options) {
  std::vector<PlannedMesh> plans(meshes.size());
  std::size_t left_out = 0;
  std::size_t points = 0;
  std::size_t links = 0;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    if (const std::string reason = CheckMesh(meshes[m]); !reason.empty()) {
      return Refuse("the file is damaged: " + MeshLabel(meshes[m]) + ": " + reason);
    }
    PlannedMesh& plan = plans[m];
    plan.joined = JoinVertices(meshes[m]);
    left_out += plan.joined.left_out;
    points += plan.joined.first.size();
    // A model too large for a scene is still counted whole, but its edges
    // are not worth collecting.
    if (points <= static_cast<std::size_t>(kMaxModelPoints)) {
      plan.edges = CollectEdges(meshes[m], plan.joined, options);
      links += plan.edges.size();
    }
  }
  if (points == 0) return Refuse(std::string(kNoGeometry));
  if (points > static_cast<std::size_t>(kMaxModelPoints)) return Refuse(TooManyPoints(points));
  std::vector<std::uint32_t> offset(meshes.size() + 1, 0);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    offset[m + 1] = offset[m] + static_cast<std::uint32_t>(plans[m].joined.first.size());
  }
  // A full table cannot hold more points than a scene file may; it can hold
  // more edges.
  static_assert(kMaxModelPoints <= kMaxScenePoints);
  if (links > static_cast<std::size_t>(kMaxSceneLinks)) {
    return Refuse("the model has " + Count(links) + " edges, more edges than a scene holds (" +
                  Count(static_cast<std::size_t>(kMaxSceneLinks)) + ")");
  }

  const std::vector<PackedObject> objects = Pack(plans, offset, static_cast<std::uint32_t>(points));
  if (objects.size() > static_cast<std::size_t>(kSlotCount)) {
    std::size_t packed = 0;
    for (const PackedObject& object : objects) packed += object.points.size();
    return Refuse("the model has " + Count(points) + " points, and with the " + Count(packed - points) +
                  " points repeated where its objects meet it needs more than a scene holds (" +
                  Count(static_cast<std::size_t>(kMaxModelPoints)) + ")");
  }

  // The global edges, in the order the objects took them.
  std::vector<Edge> edges;
  edges.reserve(links);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    for (const auto& [a, b] : plans[m].edges) edges.emplace_back(offset[m] + a, offset[m] + b);
  }
  // The palette colour of each placement without colours of its own: the
  // file's meshes take the colours in turn, and every placement of a mesh
  // has its colour.
  std::vector<Colour> plain(meshes.size());
  {
    std::unordered_map<std::size_t, Colour> by_mesh;
    std::size_t uncoloured = 0;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
      const auto [it, added] =
          by_mesh.try_emplace(meshes[m].mesh, kMeshPalette[uncoloured % kMeshPalette.size()]);
      if (added && meshes[m].colours.empty()) ++uncoloured;
      plain[m] = it->second;
    }
  }
  const std::vector<std::string> names = ObjectNames(objects, meshes);

  const Fit fit = options.keep_units ? Fit{} : PlanFit(meshes);
  auto scene = std::make_unique<Scene>();
  SceneTable& table = scene->Objects;
  std::vector<std::int32_t> local(points, -1);
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const PackedObject& object = objects[o];
    const int slot = static_cast<int>(o);
    AllocPoints(table, slot, static_cast<int>(object.points.size()) - 1);
    std::size_t m = object.first_mesh;
    for (std::size_t i = 0; i < object.points.size(); ++i) {
      const std::uint32_t point = object.points[i];
      while (point >= offset[m + 1]) ++m;
      const MeshInput& mesh = meshes[m];
      const std::uint32_t v = plans[m].joined.first[point - offset[m]];
      float q[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const float c = mesh.positions[3 * std::size_t{v} + k];
        q[k] = options.keep_units ? c : static_cast<float>((c - fit.centre[k]) * fit.scale);
      }
      const Colour colour = mesh.colours.empty() ? plain[m] : mesh.colours[v];
      SetPoint(table, slot, static_cast<int>(i), q[0], q[1], q[2], colour, std::string());
      local[point] = static_cast<std::int32_t>(i);
    }
    for (std::size_t e = object.edge_begin; e < object.edge_end; ++e) {
      LinkPoints(table, slot, local[edges[e].first], local[edges[e].second]);
    }
    SceneObject& placed = table[o];
    if (!options.keep_units) {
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
    placed.Name = names[o];
    placed.Visible = true;
  }
  SceneReadResult result;
  result.scene = std::move(scene);
  if (left_out > 0) {
    result.warnings.push_back(
        "left out " + Count(left_out) +
        (left_out == 1 ? " point that is not a finite number" : " points that are not finite numbers"));
  }
  return result;
}

}  // namespace wireview
