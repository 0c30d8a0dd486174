#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "scene/scene.hpp"

namespace wireview {

// The native scene format: UTF-8 text, one record a line, '#' comments. The
// first line names the format and its version; a file is recognised by that
// line whatever it is called.
inline constexpr std::string_view kSceneTextHeader = "wireview-scene 1";

// What one file may create at most, so that a hostile file cannot exhaust
// memory: points over all objects, and links over all points.
inline constexpr long kMaxScenePoints = 8'000'000;
inline constexpr long kMaxSceneLinks = 32'000'000;
// The labels and names of one scene, in all, in bytes.
inline constexpr std::size_t kMaxSceneTextBytes = std::size_t{64} << 20;
// A single name or label as the native writer quotes it (QuotedTextSize). With
// the few numbers of a record it always fits a line, so a scene read in any
// form can always be written as native text.
inline constexpr std::size_t kMaxQuotedText = 60 << 10;

// The size of `text` as the native writer quotes it: the quotes, and every
// escape at its written length.
std::size_t QuotedTextSize(std::string_view text);

// A slot a scene holds: one that is not in its empty start state.
bool IsUsedSlot(const SceneObject& object);

// True when `first_line` (without its newline) is the native header.
bool IsSceneTextHeader(std::string_view first_line);

// Writes every used slot of `objects` (IsUsedSlot) so that reading it back
// gives the same table bit for bit.
void WriteSceneText(const SceneTable& objects, std::ostream& out);

struct SceneReadResult {
  std::unique_ptr<SceneTable> table;  // the whole scene; null on failure
  long line = 0;                      // the line at fault; 0 when none is
  std::string error;                  // why it failed; empty on success
  bool ok() const { return table != nullptr; }
};

// Called now and then while reading with the points read so far; returning
// false abandons the read (the result then says "cancelled").
using SceneReadProgress = std::function<bool(long points)>;

// The caps one read applies; smaller ones serve tests.
struct SceneReadLimits {
  long points = kMaxScenePoints;
  long links = kMaxSceneLinks;
};

// Reads a whole native scene into a fresh table, through the table's own
// operations, so their bounds and errors hold. Nothing is returned unless the
// whole file has read. Lines are at most 64 KiB, and labels and names 64 MiB
// in all.
SceneReadResult ReadSceneText(std::istream& in, const SceneReadProgress& progress = {},
                              const SceneReadLimits& limits = {});

}  // namespace wireview
