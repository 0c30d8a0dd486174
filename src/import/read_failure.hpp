#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wireview {

// The reasons a model file is refused, each worded here once. A reason is
// one line in the user's terms; where it has a detail, the detail follows a
// colon.
inline constexpr std::string_view kNotAModel = "not a model file of any format wireview reads";
// The import library's OBJ reader refuses a file under 16 bytes.
inline constexpr std::string_view kObjTooShort =
    "the file is too short for the import library's OBJ reader, which reads 16 bytes and more";
inline constexpr std::string_view kDamagedPrefix = "the file is damaged: ";
// The damage of a file cut short: the most common, and the one the library
// words in a dozen ways.
inline constexpr std::string_view kEndsEarly = "it ends before its data";
// What the no-geometry reason says of a model without a single part.
inline constexpr std::string_view kItIsEmpty = ": it is empty";

// The reason when the library itself ran out of memory; the child words it
// with its limit.
inline constexpr std::string_view kRanOutOfMemory = "the import ran out of memory";

// "the file is damaged: DETAIL".
std::string Damaged(std::string_view detail);

// The library's message as a detail of ours: one line, without the file's
// path (the message names the file already) nor a word that led to it, cut
// to a sensible length.
std::string OneLineDetail(std::string text, const std::string& path);

// What is known of a model file the import library failed on: the library's
// message, the file's path (which the message may repeat), whether its
// extension is one of the library's formats, and the file's own bytes: its
// first ones (up to kDeclaredSizeStartBytes), its last few and its size.
struct FailedRead {
  std::string message;
  std::string path;
  bool known_extension = false;
  std::string head;
  std::string tail;
  std::uint64_t size = 0;
};

// The user's reason for a read that the library failed. The file's bytes
// come first where the library cannot tell: a binary glTF names its version
// or is cut short by its own length field, a binary STL whose first facet is
// made of plausible numbers is cut short (other bytes named .stl are no STL
// file at all), a glTF text that stops before its closing brace is cut
// short. Then the library's words, by kind of damage: the end of the file
// reached in any of its wordings, malformed XML, broken compression, a
// malformed number, a reference inside the file to nowhere. Its detail is
// kept where it is words a user can act on, without the reader's source
// positions and never ending on a word that once led to the file's path.
std::string LibraryFailure(const FailedRead& read);

// Whether `head`, the first bytes of a file the OBJ reader took without
// finding anything, is OBJ text at all: text without control bytes, with a
// line that starts with one of the format's statements or a comment. A
// sentence saved as .obj, or random bytes, are no OBJ file.
bool IsObjText(std::string_view head);

}  // namespace wireview
