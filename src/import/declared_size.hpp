#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wireview {

// How much of a file's start DeclaredSizeProblem wants: headers are shorter.
inline constexpr std::size_t kDeclaredSizeStartBytes = std::size_t{64} << 10;

// Whether the counts a model file's header declares could fit in the file at
// all, for the formats whose header declares them: OFF (the forms the import
// library reads: OFF with any of its prefixes ST, C, N, 4, n, as in COFF,
// NOFF, CNOFF, STOFF, 4OFF, nOFF; the counts on the header's line or on the
// next line that is not a comment; and, for a file named *.off, no header
// word at all) and PLY (ascii, binary_little_endian, binary_big_endian).
// `start` is the file's first bytes (up to kDeclaredSizeStartBytes, or the
// whole file), `file_size` its size, `file_name` its name or path (only its
// extension is looked at).
//
// Every element is taken at the least room it can take: an OFF vertex two
// bytes for each number its line must hold, a face two; a PLY element in
// ASCII two bytes for each property, in binary the sizes of its fixed
// properties plus the count field of each list. Their sum is compared with
// the whole file's size, the header's own bytes left in: the library reads a
// file that is a little short of its counts (as the collection's pond.0.ply
// is, by 69 bytes), and such a file is not refused either. So a file that
// could be valid is never refused; one whose header the start does not hold
// whole, or that is none of these formats, is not judged.
//
// Returns empty when the counts could fit, else the reason in the user's
// terms: "its header declares 353535235358 vertices, more than its 309 bytes
// can hold".
std::string DeclaredSizeProblem(std::string_view start, std::uint64_t file_size,
                                std::string_view file_name = {});

}  // namespace wireview
