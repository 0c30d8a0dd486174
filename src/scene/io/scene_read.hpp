#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene.hpp"

namespace wireview {

// What a reader of outside input reports besides what it read, each in one
// line of the user's terms: why there is nothing (empty when it read), and
// what it left out of what it did read.
struct ReadReport {
  std::string error;
  std::vector<std::string> warnings;
  // What is told only where diagnostics are asked for (a protection the
  // import child could not raise on this machine), one line each.
  std::vector<std::string> notes;
};

// A scene as everything that yields one hands it over (the native reader,
// the binary payload's, the converter, the import child, a whole load), or
// why there is none.
struct SceneReadResult : ReadReport {
  std::unique_ptr<Scene> scene;  // the whole scene; null on failure
  long line = 0;                 // the line at fault in a native file; 0 when none is
  bool ok() const { return scene != nullptr; }
};

// Called now and then while reading with the points read so far; returning
// false abandons the read (the result then says "cancelled").
using SceneReadProgress = std::function<bool(long points)>;

// Hears how far a whole load has got, 0 to 1 (the bytes of a file, an
// import's own reports); returning false abandons it.
using LoadProgress = std::function<bool(double fraction)>;

// What one read may create at most, in whatever form the scene comes, so that
// hostile input cannot exhaust memory: points over all objects, links over
// all points, and faces over all objects (six bytes each in the scene).
inline constexpr long kMaxScenePoints = 8'000'000;
inline constexpr long kMaxSceneLinks = 32'000'000;
inline constexpr long kMaxSceneFaces = 32'000'000;

// The caps one read applies; smaller ones serve tests.
struct SceneReadLimits {
  long points = kMaxScenePoints;
  long links = kMaxSceneLinks;
  long faces = kMaxSceneFaces;
};

}  // namespace wireview
