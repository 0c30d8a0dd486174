#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "io/output_buffer.hpp"
#include "scene/io/scene_read.hpp"

namespace wireview {

// What the import child tells its parent, on its standard output: a run of
// messages, each a kind byte and its body,
//
//   'P' u16 per mille       how far the import has got (0 to 1000)
//   'W' u32 length, text    something left out of the model, one line
//   'N' u32 length, text    a protection the child could not raise on this
//                           machine, one line (told only where diagnostics
//                           are asked for)
//   'E' u32 length, text    why there is no scene, one line: the last message
//   'S' scene               the scene in the compact binary form: the last message
//
// (integers little-endian). The parent reads it as strictly as a scene file:
// anything else is malformed output, never a scene, and so is a flood (more
// progress messages than an import ever sends). The last message ends the
// answer: the parent reads no further, so bytes after it count as malformed
// only where they have already arrived with it. The child's standard
// error is not part of it: a sanitizer's or a crash's report there is never
// taken for the reason.
class ChildMessageWriter {
 public:
  explicit ChildMessageWriter(OutputBuffer& out) : out_(out) {}

  // Each message is flushed at once, so that the parent hears it while the
  // import goes on; a failed write stops the output (OutputBuffer).
  void Progress(double fraction);
  void Warning(std::string_view text);
  void Note(std::string_view text);
  void Error(std::string_view text);
  void Scene(const wireview::Scene& scene);

  // The errno value of the failure that stopped the output; 0 while all
  // went well.
  int error() const { return out_.error(); }

 private:
  void Text(char kind, std::string_view text);
  OutputBuffer& out_;
};

// The most a text message may hold, and the most warnings one import gives.
inline constexpr std::size_t kMaxChildText = 1000;
inline constexpr std::size_t kMaxChildWarnings = 16;
inline constexpr std::size_t kMaxChildNotes = 4;
// The most progress messages one answer may hold. The import child reports
// each per mille at most once and no more often than every 100 ms, so an
// honest answer holds at most 1001 and a few more; anything beyond this is a
// flood that would otherwise keep the parent reading until the time limit.
inline constexpr std::size_t kMaxChildProgress = 4000;

// "the import needs more memory than its limit of 2 GiB", for a limit of
// `bytes`: what either side says when the limit stops the import.
std::string MemoryLimitMessage(std::uint64_t bytes);

// Hears the child's progress, 0 to 1; returning false abandons the read.
using ChildProgress = std::function<bool(double fraction)>;

struct ChildMessages {
  enum class End {
    Scene,      // a scene, read whole and checked (in `read.scene`)
    Error,      // the child's own reason (in `read.error`)
    Malformed,  // output that breaks the rules (`read.error` says how)
    Cut,        // the output ended before its last message
    Cancelled,  // the progress callback asked to stop
  };
  End end = End::Cut;
  SceneReadResult read;  // with the warnings and the notes the child gave
};

// Reads the child's messages up to its last one (or the end of its output,
// when that comes first). Bytes after the last message are malformed when
// the stream already holds them (in_avail()); it is never waited on for more.
ChildMessages ReadChildMessages(std::istream& in, const ChildProgress& progress = {},
                                const SceneReadLimits& limits = {});

}  // namespace wireview
