#pragma once

// Meshes with faces for the outline's tests and benchmarks: a cube, a
// lat-long sphere (whole, or cut into bands of objects as a big model is), a
// flat grid, and a way to put any list of points and triangles into a slot
// with the links of their sides.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "math/vector.hpp"
#include "scene/scene.hpp"

namespace wireview::testing {

struct FaceMesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> faces;  // wound outward where there is an outside
};

// Which links the sides of the faces become.
enum class SideLinks {
  LowToHigh,  // each side once, from its lower point to its higher
  Both,       // each side in both directions
  None,       // no links: the caller adds its own
};

// Fills `slot` with the mesh: its points (coloured by index), its faces and
// the links of their sides; visible.
inline void AddMesh(SceneTable& objects, int slot, const FaceMesh& mesh, SideLinks sides,
                    const Vector& pos = Vector{}) {
  AllocPoints(objects, slot, static_cast<int>(mesh.points.size()) - 1);
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const auto& p = mesh.points[i];
    SetPoint(objects, slot, static_cast<int>(i), static_cast<float>(p[0]), static_cast<float>(p[1]),
             static_cast<float>(p[2]), static_cast<Colour>(i % 200), "");
  }
  for (const auto& f : mesh.faces) {
    AddFace(objects, slot, f[0], f[1], f[2]);
    if (sides == SideLinks::None) continue;
    for (int e = 0; e < 3; ++e) {
      const int u = f[static_cast<std::size_t>(e)];
      const int v = f[static_cast<std::size_t>((e + 1) % 3)];
      LinkPoints(objects, slot, std::min(u, v), std::max(u, v));
      if (sides == SideLinks::Both) LinkPoints(objects, slot, std::max(u, v), std::min(u, v));
    }
  }
  SceneObject& object = SlotAt(objects, slot);
  object.Pos = pos;
  object.Visible = true;
}

// The unit cube [0, 1]³: point i has x = bit 0, y = bit 1, z = bit 2. Each
// square is two triangles, wound outward.
inline FaceMesh CubeMesh() {
  FaceMesh mesh;
  for (int i = 0; i < 8; ++i)
    mesh.points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  // Each square by its corners in order round it, seen from outside.
  const int squares[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& s : squares) {
    mesh.faces.push_back({s[0], s[1], s[2]});
    mesh.faces.push_back({s[0], s[2], s[3]});
  }
  return mesh;
}

// A lat-long sphere of `stacks` × `slices` quads about `centre`: a point at
// each pole and stacks − 1 rings of `slices` points between; each quad is
// two triangles (one at the poles), wound outward.
inline FaceMesh SphereMesh(int stacks, int slices, double radius = 1.0, const Vector& centre = Vector{}) {
  FaceMesh mesh;
  const double pi = 3.14159265358979323846;
  mesh.points.push_back({centre.x, centre.y, centre.z + radius});
  for (int i = 1; i < stacks; ++i) {
    const double theta = pi * i / stacks;
    for (int j = 0; j < slices; ++j) {
      const double phi = 2 * pi * j / slices;
      mesh.points.push_back({centre.x + radius * std::sin(theta) * std::cos(phi),
                             centre.y + radius * std::sin(theta) * std::sin(phi),
                             centre.z + radius * std::cos(theta)});
    }
  }
  const int south = static_cast<int>(mesh.points.size());
  mesh.points.push_back({centre.x, centre.y, centre.z - radius});
  const auto at = [&](int ring, int j) { return 1 + (ring - 1) * slices + (j % slices); };
  for (int j = 0; j < slices; ++j) {
    mesh.faces.push_back({0, at(1, j), at(1, j + 1)});
    mesh.faces.push_back({south, at(stacks - 1, j + 1), at(stacks - 1, j)});
    for (int ring = 1; ring + 1 < stacks; ++ring) {
      mesh.faces.push_back({at(ring, j), at(ring + 1, j), at(ring + 1, j + 1)});
      mesh.faces.push_back({at(ring, j), at(ring + 1, j + 1), at(ring, j + 1)});
    }
  }
  return mesh;
}

// A lat-long sphere of `stacks` × `slices` quads (each two triangles, the
// rows of points from pole to pole, each pole a row of `slices` points at
// one place) cut into bands of whole rows, one object each from slot 0 on,
// each of at most max_points points; neighbouring bands share a row of
// points, each its own copy. Each point links to the next point of its row,
// the point below and the one below and on: three links a point above the
// last row, about a million for 560 × 600 (11 objects, 356,400 points).
// Returns the number of objects.
inline int AddSphereBands(SceneTable& objects, int stacks, int slices, double radius,
                          int max_points = kMaxUpper + 1) {
  const double pi = 3.14159265358979323846;
  const int rows_per_band = max_points / slices;  // rows of points
  int slot = 0;
  for (int first = 0; first < stacks; first += rows_per_band - 1, ++slot) {
    const int rows = std::min(rows_per_band, stacks + 1 - first);
    AllocPoints(objects, slot, rows * slices - 1);
    for (int r = 0; r < rows; ++r) {
      const double theta = pi * (first + r) / stacks;
      // Both poles exactly on the axis.
      const double ring = first + r == stacks ? 0.0 : radius * std::sin(theta);
      for (int j = 0; j < slices; ++j) {
        const double phi = 2 * pi * j / slices;
        SetPoint(objects, slot, r * slices + j, static_cast<float>(ring * std::cos(phi)),
                 static_cast<float>(ring * std::sin(phi)), static_cast<float>(radius * std::cos(theta)),
                 RGB(200, 200, 200), "");
      }
    }
    for (int r = 0; r + 1 < rows; ++r) {
      for (int j = 0; j < slices; ++j) {
        const int p00 = r * slices + j;
        const int p01 = r * slices + (j + 1) % slices;
        const int p10 = p00 + slices;
        const int p11 = p01 + slices;
        AddFace(objects, slot, p00, p10, p11);
        AddFace(objects, slot, p00, p11, p01);
        LinkPoints(objects, slot, p00, p01);
        LinkPoints(objects, slot, p00, p10);
        LinkPoints(objects, slot, p00, p11);
      }
    }
    SlotAt(objects, slot).Visible = true;
  }
  return slot;
}

// A flat grid of nx × ny squares in the plane z = 0, each two triangles.
inline FaceMesh GridMesh(int nx, int ny, double step = 1.0) {
  FaceMesh mesh;
  for (int i = 0; i <= ny; ++i) {
    for (int j = 0; j <= nx; ++j) mesh.points.push_back({j * step, i * step, 0.0});
  }
  const auto at = [&](int i, int j) { return i * (nx + 1) + j; };
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nx; ++j) {
      mesh.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  }
  return mesh;
}

}  // namespace wireview::testing
