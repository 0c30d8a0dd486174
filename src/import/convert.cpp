#include "import/convert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <utility>

#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

// The fitted model fills two thirds of the start camera's 90-degree view:
// its farthest point from the look direction is 30 degrees off it.
constexpr double kFitHalfAngleDegrees = 30.0;
// The fitted model's nearest point is at least this far in front of the
// camera, so that a model seen edge-on does not start at the eye.
constexpr double kFitNearest = 0.5;
// The largest side of a fitted model.
constexpr double kFitSize = 2.0;

// The face number that marks a line segment among an edge's faces.
constexpr std::uint32_t kSegment = std::numeric_limits<std::uint32_t>::max();

using Edge = std::pair<std::uint32_t, std::uint32_t>;  // lower point, higher point

// A mesh with its coincident vertices joined.
struct JoinedMesh {
  std::vector<std::uint32_t> first;  // for each joined vertex, its first input vertex
  std::vector<std::uint32_t> remap;  // for each input vertex, its joined vertex
};

// A run of one mesh's edges drawn by one object, with the points it needs.
struct Chunk {
  std::size_t edge_begin = 0;
  std::size_t edge_end = 0;
  std::vector<std::uint32_t> isolated;  // points in no edge of the chunk, yet in the object
};

struct PlannedMesh {
  JoinedMesh joined;
  std::vector<Edge> edges;  // sorted, each once
  std::vector<Chunk> chunks;
  std::size_t points = 0;  // over all chunks, repeated points counted again
};

std::string MeshLabel(std::size_t index) { return "mesh " + std::to_string(index + 1); }

std::string Count(std::size_t n) { return std::to_string(n); }

// The reason a mesh cannot be used, or empty.
std::string CheckMesh(const MeshInput& mesh) {
  if (mesh.positions.size() % 3 != 0) return "its coordinates are not in threes";
  const std::size_t vertices = mesh.VertexCount();
  if (vertices > std::numeric_limits<std::uint32_t>::max()) return "it has too many vertices";
  if (!mesh.colours.empty() && mesh.colours.size() != vertices) {
    return "it has " + Count(mesh.colours.size()) + " colours for " + Count(vertices) + " vertices";
  }
  for (float c : mesh.positions) {
    if (!std::isfinite(c)) return "a vertex coordinate is not a finite number";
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

// Joins vertices at the same position (+0 and -0 alike). A joined vertex
// keeps the place of its first occurrence, so the points keep the file's order.
JoinedMesh JoinVertices(const MeshInput& mesh) {
  const std::size_t n = mesh.VertexCount();
  const float* p = mesh.positions.data();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0U);
  auto less = [p](std::uint32_t a, std::uint32_t b) {
    for (int c = 0; c < 3; ++c) {
      const float fa = p[3 * std::size_t{a} + static_cast<std::size_t>(c)];
      const float fb = p[3 * std::size_t{b} + static_cast<std::size_t>(c)];
      if (fa < fb) return true;
      if (fb < fa) return false;
    }
    return a < b;
  };
  auto same = [p](std::uint32_t a, std::uint32_t b) {
    return p[3 * std::size_t{a}] == p[3 * std::size_t{b}] &&
           p[3 * std::size_t{a} + 1] == p[3 * std::size_t{b} + 1] &&
           p[3 * std::size_t{a} + 2] == p[3 * std::size_t{b} + 2];
  };
  std::sort(order.begin(), order.end(), less);

  // Each vertex first points to the first vertex at its position.
  std::vector<std::uint32_t> leader(n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && same(order[i], order[j])) ++j;
    for (std::size_t k = i; k < j; ++k) leader[order[k]] = order[i];  // order[i] is the lowest
    i = j;
  }
  order.clear();
  order.shrink_to_fit();

  JoinedMesh joined;
  joined.remap.resize(n);
  for (std::size_t v = 0; v < n; ++v) {
    if (leader[v] == v) {
      joined.remap[v] = static_cast<std::uint32_t>(joined.first.size());
      joined.first.push_back(static_cast<std::uint32_t>(v));
    } else {
      joined.remap[v] = joined.remap[leader[v]];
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

// Splits a mesh's points and edges into objects of at most kMaxObjectPoints
// points. The edges are taken in order (neighbouring points have nearby
// numbers in a mesh, so a run of edges needs few points twice); an object is
// closed when the next edge's points no longer fit. Points no edge needs come
// last.
std::vector<Chunk> SplitMesh(std::size_t points, const std::vector<Edge>& edges) {
  std::vector<Chunk> chunks;
  if (points <= static_cast<std::size_t>(kMaxObjectPoints)) {
    chunks.push_back(Chunk{0, edges.size(), {}});
    return chunks;
  }
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> stamp(points, kNone);  // the last chunk holding each point
  std::uint32_t current = 0;
  std::size_t size = 0;
  chunks.push_back(Chunk{0, 0, {}});
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const auto [a, b] = edges[e];
    const std::size_t need = (stamp[a] != current ? 1U : 0U) + (stamp[b] != current ? 1U : 0U);
    if (size + need > static_cast<std::size_t>(kMaxObjectPoints)) {
      chunks.back().edge_end = e;
      chunks.push_back(Chunk{e, e, {}});
      ++current;
      size = 0;
    }
    for (std::uint32_t v : {a, b}) {
      if (stamp[v] != current) {
        stamp[v] = current;
        ++size;
      }
    }
  }
  chunks.back().edge_end = edges.size();
  for (std::uint32_t v = 0; v < points; ++v) {
    if (stamp[v] != kNone) continue;
    if (size == static_cast<std::size_t>(kMaxObjectPoints)) {
      chunks.push_back(Chunk{edges.size(), edges.size(), {}});
      size = 0;
    }
    chunks.back().isolated.push_back(v);
    ++size;
  }
  return chunks;
}

// The points of a chunk in increasing joined number, so that an edge from the
// lower number to the higher keeps that direction in the object.
std::vector<std::uint32_t> ChunkPoints(const Chunk& chunk, const std::vector<Edge>& edges,
                                       std::size_t mesh_points) {
  if (mesh_points <= static_cast<std::size_t>(kMaxObjectPoints)) {  // the mesh is one object
    std::vector<std::uint32_t> all(mesh_points);
    std::iota(all.begin(), all.end(), 0U);
    return all;
  }
  std::vector<std::uint32_t> list = chunk.isolated;
  for (std::size_t e = chunk.edge_begin; e < chunk.edge_end; ++e) {
    list.push_back(edges[e].first);
    list.push_back(edges[e].second);
  }
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// Where the fitted model goes: positions are scaled about the centre of the
// model's box and then moved by `offset`.
struct Fit {
  double centre[3] = {0.0, 0.0, 0.0};
  double scale = 1.0;
  double depth = 0.0;  // the box centre's distance in front of the camera
};

Fit PlanFit(const std::vector<MeshInput>& meshes) {
  double low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
  double high[3] = {-low[0], -low[1], -low[2]};
  for (const MeshInput& mesh : meshes) {
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      const double v = mesh.positions[i];
      low[i % 3] = std::min(low[i % 3], v);
      high[i % 3] = std::max(high[i % 3], v);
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

  // The nearest depth at which every point is within the half angle of the
  // look direction, both across and up: a point (x, y, z) of the model seen
  // from depth d makes an angle of atan(|x| / (z + d)) across.
  const double slope = std::tan(kFitHalfAngleDegrees * std::numbers::pi / 180.0);
  double depth = -std::numeric_limits<double>::infinity();
  for (const MeshInput& mesh : meshes) {
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      const double x = static_cast<float>((mesh.positions[i] - fit.centre[0]) * fit.scale);
      const double y = static_cast<float>((mesh.positions[i + 1] - fit.centre[1]) * fit.scale);
      const double z = static_cast<float>((mesh.positions[i + 2] - fit.centre[2]) * fit.scale);
      depth = std::max({depth, std::max(std::fabs(x), std::fabs(y)) / slope - z, kFitNearest - z});
    }
  }
  fit.depth = depth;
  return fit;
}

}  // namespace

Colour PackColour(float red, float green, float blue) {
  auto channel = [](float c) {
    if (!(c > 0.0F)) return 0;
    if (c >= 1.0F) return 255;
    return static_cast<int>(std::lround(static_cast<double>(c) * 255.0));
  };
  return RGB(channel(red), channel(green), channel(blue));
}

ConvertResult ConvertMeshes(const std::vector<MeshInput>& meshes, const ImportOptions& options) {
  ConvertResult result;
  std::vector<PlannedMesh> plans(meshes.size());
  std::size_t objects = 0;
  std::size_t points = 0;
  std::size_t links = 0;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const std::string reason = CheckMesh(meshes[m]);
    if (!reason.empty()) {
      result.error = MeshLabel(m) + ": " + reason;
      return result;
    }
    PlannedMesh& plan = plans[m];
    if (meshes[m].VertexCount() == 0) continue;  // nothing to draw: no object
    plan.joined = JoinVertices(meshes[m]);
    plan.edges = CollectEdges(meshes[m], plan.joined, options);
    plan.chunks = SplitMesh(plan.joined.first.size(), plan.edges);
    objects += plan.chunks.size();
    links += plan.edges.size();
    for (const Chunk& chunk : plan.chunks) {
      points += ChunkPoints(chunk, plan.edges, plan.joined.first.size()).size();
    }
  }
  if (objects == 0) {
    result.error = "the file holds no points";
    return result;
  }
  if (objects > static_cast<std::size_t>(kSlotCount)) {
    result.error = "the model needs " + Count(objects) + " objects of at most " + Count(kMaxObjectPoints) +
                   " points (" + Count(meshes.size()) + (meshes.size() == 1 ? " mesh, " : " meshes, ") +
                   Count(points) + " points, " + Count(links) + " edges), but a scene holds " +
                   Count(kSlotCount);
    return result;
  }
  // 101 objects cannot hold more points than a scene file may; they can
  // hold more edges.
  static_assert(std::size_t{kSlotCount} * kMaxObjectPoints <= kMaxScenePoints);
  if (links > static_cast<std::size_t>(kMaxSceneLinks)) {
    result.error =
        "the model has " + Count(links) + " edges, but a scene holds at most " + Count(kMaxSceneLinks);
    return result;
  }

  const Fit fit = options.keep_units ? Fit{} : PlanFit(meshes);
  auto table = std::make_unique<SceneTable>();
  int slot = 0;
  std::size_t uncoloured = 0;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const MeshInput& mesh = meshes[m];
    const PlannedMesh& plan = plans[m];
    if (plan.chunks.empty()) continue;
    const Colour plain = kMeshPalette[uncoloured % kMeshPalette.size()];
    if (mesh.colours.empty()) ++uncoloured;
    const std::string name = mesh.name.empty() ? MeshLabel(m) : mesh.name;

    std::vector<std::int32_t> local(plan.joined.first.size(), -1);
    for (std::size_t c = 0; c < plan.chunks.size(); ++c, ++slot) {
      const Chunk& chunk = plan.chunks[c];
      const std::vector<std::uint32_t> list = ChunkPoints(chunk, plan.edges, plan.joined.first.size());
      AllocPoints(*table, slot, static_cast<int>(list.size()) - 1);
      double sum[3] = {0.0, 0.0, 0.0};
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint32_t v = plan.joined.first[list[i]];
        float q[3];
        for (int k = 0; k < 3; ++k) {
          const float p = mesh.positions[3 * std::size_t{v} + static_cast<std::size_t>(k)];
          q[k] = options.keep_units ? p : static_cast<float>((p - fit.centre[k]) * fit.scale);
          sum[k] += static_cast<double>(q[k]);
        }
        const Colour colour = mesh.colours.empty() ? plain : mesh.colours[v];
        SetPoint(*table, slot, static_cast<int>(i), q[0], q[1], q[2], colour, std::string());
        local[list[i]] = static_cast<std::int32_t>(i);
      }
      for (std::size_t e = chunk.edge_begin; e < chunk.edge_end; ++e) {
        LinkPoints(*table, slot, local[plan.edges[e].first], local[plan.edges[e].second]);
      }
      SceneObject& object = (*table)[static_cast<std::size_t>(slot)];
      if (!options.keep_units) {
        // The mean CenterObject takes away, summed in the same order, becomes
        // the object's origin: the object stays where it was in the model.
        const double count = static_cast<double>(list.size());
        object.Pos = Vector{sum[0] / count, sum[1] / count, sum[2] / count + fit.depth};
        CenterObject(object);
      }
      object.Name = plan.chunks.size() == 1
                        ? name
                        : name + " (part " + Count(c + 1) + " of " + Count(plan.chunks.size()) + ")";
      object.Visible = true;
    }
  }
  result.table = std::move(table);
  return result;
}

}  // namespace wireview
