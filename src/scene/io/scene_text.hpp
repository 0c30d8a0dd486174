#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_reader.hpp"
#include "io/output_buffer.hpp"
#include "scene/io/scene_read.hpp"
#include "scene/scene.hpp"

namespace wireview {

// The native scene format: UTF-8 text, one record a line, '#' comments. The
// first line names the format and its version; a file is recognised by that
// line whatever it is called. Version 2 added the flight record, version 3
// the face record, version 4 the style record; the older versions are still
// read. The writer writes the oldest version that holds the scene, so that a
// scene without faces or style is the very version 2 file it always was.
inline constexpr std::string_view kSceneTextName = "wireview-scene";
inline constexpr std::string_view kSceneTextHeader = "wireview-scene 4";
inline constexpr std::string_view kSceneTextHeaderWithFaces = "wireview-scene 3";
inline constexpr std::string_view kSceneTextHeaderWithoutFaces = "wireview-scene 2";

// The lines of a native file: at most 64 KiB before the newline, and a
// carriage return before it ignored.
inline constexpr std::size_t kMaxSceneLine = std::size_t{1} << 16;
inline constexpr LineRules kSceneTextLines{kMaxSceneLine, true};
// A first line longer than this names no format: a file is known by its
// first line without reading a binary file without line breaks whole.
inline constexpr std::size_t kMaxSceneHeader = 256;
inline constexpr LineRules kSceneTextHeaderLine{kMaxSceneHeader, true};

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

// For each face of the list, whether it repeats an earlier one: the same
// three corners in the same turn, from any of them (a b c, b c a and c a b
// are one face; a c b, its reverse, is another). Both forms write a face once,
// at its first place, and take it once. Sorts a copy of the corners, never
// hashes them, so hostile faces cost no more than any.
std::vector<bool> RepeatedFaces(std::span<const Face> faces);

// True when `first_line` (without its newline) names the native format, of
// any version: such a file is the native reader's, which says when it cannot
// read that version.
bool IsSceneTextHeader(std::string_view first_line);

// Writes every used slot of the table (IsUsedSlot) and the flying object, so
// that reading it back gives the same scene bit for bit (with each face once,
// RepeatedFaces). What it puts is
// left in `out` for its owner to flush.
void WriteSceneText(const Scene& scene, OutputBuffer& out);
// The same into a stream, flushed.
void WriteSceneText(const Scene& scene, std::ostream& out);

// Reads a whole native scene into a fresh table, through the table's own
// operations, so their bounds and errors hold. Nothing is returned unless the
// whole file has read. Lines are at most 64 KiB, and labels and names 64 MiB
// in all. A face given again is kept once, at its first place.
SceneReadResult ReadSceneText(std::istream& in, const SceneReadProgress& progress = {},
                              const SceneReadLimits& limits = {});

}  // namespace wireview
