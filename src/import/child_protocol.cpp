/*
 * Encodes and decodes the byte stream by which an import child reports to its parent. The writer
 * forces text into the form the reader accepts, and the reader checks everything again, because it
 * relies on nothing the child sends. Both ends share the kind bytes, PrintableUtf8 and
 * kMaxChildText, so a change to one side has to be made on the other. ReadChildMessages gathers
 * warnings and notes as it goes and returns at the first message or fault that ends the answer.
 */
#include "import/child_protocol.hpp"

#include <algorithm>
#include <cmath>
#include <istream>
#include <streambuf>

#include "io/little_endian.hpp"
#include "io/shown_text.hpp"
#include "scene/io/scene_binary.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

constexpr char kProgress = 'P';
constexpr char kWarning = 'W';
constexpr char kNote = 'N';
constexpr char kError = 'E';
constexpr char kScene = 'S';

// `bytes` must be 2 or 4: `data` holds four, and anything but 2 is decoded as 32 bits. On a short
// read `value` keeps what it had.
bool GetLittle(std::streambuf& in, int bytes, std::uint32_t& value) {
  char data[4];
  if (in.sgetn(data, bytes) != bytes) return false;
  value = bytes == 2 ? Load16(data) : Load32(data);
  return true;
}

// A text the parent may print as one line of its own: printable UTF-8, no
// control character of any kind (a terminal would obey C1 ones too).
bool IsOneLine(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = PrintableUtf8(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// `text` as one printable line of at most kMaxChildText bytes: every byte
// that is no part of a printable character becomes '?', and the cut falls
// between characters.
std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = PrintableUtf8(text, i);
    // A length of 0 marks a byte that starts no printable character; it costs one '?' and one
    // step, so the loop moves on even through garbage.
    const std::string_view piece = length != 0 ? text.substr(i, length) : std::string_view("?");
    // Tested before appending: with 999 bytes in the line, a two-byte character is dropped whole.
    if (line.size() + piece.size() > kMaxChildText) break;
    line += piece;
    i += length != 0 ? length : 1;
  }
  return line;
}

// Drops any scene but keeps the warnings and notes gathered so far.
ChildMessages Malformed(ChildMessages messages, std::string reason) {
  messages.end = ChildMessages::End::Malformed;
  messages.read.scene.reset();
  messages.read.error = std::move(reason);
  return messages;
}

}  // namespace

void ChildMessageWriter::Progress(double fraction) {
  // std::clamp would let a NaN through, so whatever is not finite counts as 0, infinity included.
  // A fraction of 0.4567 is sent as 457.
  const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  char data[3] = {kProgress};
  Store16(data + 1, static_cast<std::uint16_t>(std::lround(clamped * 1000.0)));
  out_.Put(std::string_view(data, 3));
  out_.Flush();
}

void ChildMessageWriter::Text(char kind, std::string_view text) {
  std::string flat(text);
  // Done before OneLine, which would turn these into '?': "a\nb" arrives as "a b".
  for (char& c : flat) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  const std::string line = OneLine(flat);
  char data[5] = {kind};
  // The length is that of the cleaned and cut line, not of `text`.
  Store32(data + 1, static_cast<std::uint32_t>(line.size()));
  out_.Put(std::string_view(data, 5));
  out_.Put(line);
  out_.Flush();
}

void ChildMessageWriter::Warning(std::string_view text) { Text(kWarning, text); }
void ChildMessageWriter::Note(std::string_view text) { Text(kNote, text); }
void ChildMessageWriter::Error(std::string_view text) { Text(kError, text); }

void ChildMessageWriter::Scene(const wireview::Scene& scene) {
  out_.Put(kScene);
  WriteSceneBinary(scene, out_);
  out_.Flush();
}

std::string MemoryLimitMessage(std::uint64_t bytes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  std::string amount;
  if (bytes % kGiB == 0) {
    amount = std::to_string(bytes / kGiB) + " GiB";
  } else if (bytes >= kGiB) {
    // Rounded to the nearest tenth in integers: 2.96 GiB gives 30 tenths, printed as "3.0 GiB".
    const std::uint64_t tenths = (bytes * 10 + kGiB / 2) / kGiB;
    amount = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GiB";
  } else {
    amount = std::to_string(bytes >> 20) + " MiB";
  }
  return "the import needs more memory than its limit of " + amount;
}

ChildMessages ReadChildMessages(std::istream& in, const ChildProgress& progress,
                                const SceneReadLimits& limits) {
  ChildMessages messages;
  std::streambuf& buffer = *in.rdbuf();
  double last = 0.0;
  std::size_t progress_messages = 0;
  const auto text = [&](std::string& out) {
    std::uint32_t length = 0;
    if (!GetLittle(buffer, 4, length)) return false;
    // Checked before the resize, so a false length cannot make the parent allocate more than
    // kMaxChildText bytes.
    if (length > kMaxChildText) return false;
    out.resize(length);
    return buffer.sgetn(out.data(), static_cast<std::streamsize>(length)) ==
           static_cast<std::streamsize>(length);
  };
  for (;;) {
    const auto kind = buffer.sbumpc();
    // Compared as an int, before the cast to char, so that a 0xFF byte is not taken for the end.
    if (kind == std::char_traits<char>::eof()) {
      messages.end = ChildMessages::End::Cut;
      return messages;
    }
    switch (static_cast<char>(kind)) {
      case kProgress: {
        std::uint32_t per_mille = 0;
        if (!GetLittle(buffer, 2, per_mille)) {
          messages.end = ChildMessages::End::Cut;
          return messages;
        }
        if (per_mille > 1000) return Malformed(std::move(messages), "progress beyond the whole");
        // Counted before the callback runs: message 4000 still passes, 4001 ends the read.
        if (++progress_messages > kMaxChildProgress)
          return Malformed(std::move(messages), "a flood of progress messages");
        last = per_mille / 1000.0;
        if (progress && !progress(last)) {
          messages.end = ChildMessages::End::Cancelled;
          return messages;
        }
        break;
      }
      case kWarning: {
        std::string warning;
        if (!text(warning)) return Malformed(std::move(messages), "a cut or oversized warning");
        if (!IsOneLine(warning)) return Malformed(std::move(messages), "a warning that is not one line");
        // A warning past the limit is not just dropped: it makes the whole answer malformed.
        if (messages.read.warnings.size() >= kMaxChildWarnings)
          return Malformed(std::move(messages), "too many warnings");
        messages.read.warnings.push_back(std::move(warning));
        break;
      }
      case kNote: {
        std::string note;
        if (!text(note)) return Malformed(std::move(messages), "a cut or oversized note");
        if (!IsOneLine(note)) return Malformed(std::move(messages), "a note that is not one line");
        if (messages.read.notes.size() >= kMaxChildNotes)
          return Malformed(std::move(messages), "too many notes");
        messages.read.notes.push_back(std::move(note));
        break;
      }
      case kError: {
        std::string error;
        if (!text(error)) return Malformed(std::move(messages), "a cut or oversized reason");
        // IsOneLine accepts an empty text, so an empty reason needs its own test.
        if (error.empty() || !IsOneLine(error))
          return Malformed(std::move(messages), "a reason that is not one line");
        if (buffer.in_avail() > 0) return Malformed(std::move(messages), "output after the reason");
        messages.end = ChildMessages::End::Error;
        messages.read.error = std::move(error);
        return messages;
      }
      case kScene: {
        // Reading the scene repeats the last fraction to the callback, which keeps cancelling
        // possible during a long read.
        SceneReadResult scene = ReadSceneBinary(
            in, [&](long) { return !progress || progress(last); }, limits);
        if (!scene.ok()) {
          // Cancelling is told from a bad scene by this exact text alone; if the scene reader's
          // wording changed, a cancelled read would be reported as malformed.
          if (scene.error == "cancelled") {
            messages.end = ChildMessages::End::Cancelled;
            return messages;
          }
          return Malformed(std::move(messages), "the scene: " + scene.error);
        }
        if (buffer.in_avail() > 0) return Malformed(std::move(messages), "output after the scene");
        messages.end = ChildMessages::End::Scene;
        messages.read.scene = std::move(scene.scene);
        return messages;
      }
      default: return Malformed(std::move(messages), "an unknown message");
    }
  }
}

}  // namespace wireview
