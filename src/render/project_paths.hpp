#pragma once

// The ways the projection is computed, for the projection's own files, its
// tests and its benchmarks. Every way gives the very same bits.
//
//   - Step by step: the projection's statements one after another, each
//     abandoned where it fails, as project.cpp's comments give them. This is
//     the definition; every other way falls back to it for a point it does
//     not cover.
//   - The plain path: for a tame basis (below) none of the statements can
//     fail, the cosines aside, so the point is computed straight through with
//     the same operations in the same order and no exception handling.
//   - The AVX2 paths: the plain path for four points at once (ProjectPoints),
//     and for one point with its H and V steps side by side (ProjectPoint),
//     each lane doing exactly the scalar operations (+, −, ×, ÷, square root,
//     floor and comparisons are correctly rounded IEEE operations, the same
//     in a lane as in a scalar register; nothing is contracted into a fused
//     multiply-add), the arc tangent called per lane from the C library.

#include <cmath>
#include <span>

#include "camera/camera.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "scene/scene.hpp"

namespace wireview {

// A basis is tame when it is built and every component of l, n and n2 is a
// finite number of magnitude at most kTameBound. With such a basis, and with
// h and v (the unit rejections of the offset) within the same bound, no
// statement after the offset's can fail, only the cosines can leave -1..1,
// and every 10-decimal numerator stays below kExactUnits (16 · 10^10 + 1 <
// 10^15), so the roundings are compared through their numerators.
inline constexpr double kTameBound = 16.0;

inline bool WithinTameBound(const Vector& v) {
  return std::fabs(v.x) <= kTameBound && std::fabs(v.y) <= kTameBound && std::fabs(v.z) <= kTameBound;
}

inline bool TameBasis(const CameraState& camera) {
  return camera.BasisValid && WithinTameBound(camera.l) && WithinTameBound(camera.n) &&
         WithinTameBound(camera.n2);
}

// The definition: ProjectPoint's statements one by one.
void ProjectPointStepByStep(CameraState& camera, const SceneObject& object, const ScenePoint& point,
                            MessageSink& messages, ViewAngles& result);

// The plain path for one point with a tame basis. False, with nothing
// written, for a point it does not cover: a cosine outside -1..1 (which shows
// the box) or an h or v beyond the tame bound.
bool ProjectPointPlain(const CameraState& camera, const SceneObject& object, const ScenePoint& point,
                       ViewAngles& result);

// The plain path with H's steps and V's side by side in two lanes
// (project_avx2.cpp); as ProjectPointPlain. Needs Avx2Usable().
bool ProjectPointPlainTwoLanes(const CameraState& camera, const SceneObject& object, const ScenePoint& point,
                               ViewAngles& result);

// ArcCosDeg's steps as the four-lane path takes them, for cosines whose
// 15-decimal rounding lies within -1..1 (project_avx2.cpp). Needs
// Avx2Usable().
void ArcCosDegFourLanes(std::span<const double> cosines, std::span<double> angles);

// The four-lane path (project_avx2.cpp). Needs Avx2Usable().
void ProjectPointsFourLanes(CameraState& camera, const SceneObject& object,
                            std::span<const ScenePoint> points, MessageSink& messages,
                            std::span<ViewAngles> results);

}  // namespace wireview
