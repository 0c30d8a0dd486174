// The library's words for a failed read, as the user is told them: each
// wording below is one the library gives for a file of its collection, cut
// short or damaged.
#include "import/read_failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace wireview {
namespace {

// The rows share one FailedRead and differ only in its message, so a difference in the reason can
// come from the library's words alone. Wordings with a known meaning map to a fixed reason;
// others, such as "OBJ: Invalid face index", are passed on after "the file is damaged: ".
TEST(ReadFailureTest, TheLibrarysWordsBecomeTheKindOfDamage) {
  struct Case {
    const char* message;
    const char* reason;
  };
  // Must stay the path spelled out in the messages below: "Bad binary header in file
  // /models/x.fbx." is expected to come back as "Bad binary header", without the path.
  const std::string path = "/models/x.fbx";
  // Text quoted as a bad number is trimmed, and cut when long: the 46 digits come back as their
  // first 40 and "...", while an empty quote becomes "a number is missing". The two MDL rows
  // differ in kind: "too small" means a file cut short, but "The data is bad" is kept as it
  // stands, less its "(File: ... Line: ...)" tail.
  const Case cases[] = {
      {"FBX-Tokenize (offset 0x23) block offset is out of range",
       "the file is damaged: it ends before its data"},
      {"FBX-Parser (TOK_COMMA, line 597, col 1474) unexpected end of file, expected closing bracket",
       "the file is damaged: it ends before its data"},
      {"End of file or stream limit was reached", "the file is damaged: it ends before its data"},
      {"LWO2: Chunk length points behind the file", "the file is damaged: it ends before its data"},
      {"Line 159: Encountered unexpected EOL while parsing a *MESH_TVERT_LIST chunk (Level 3)",
       "the file is damaged: it ends before its data"},
      {"/models/x.fbx:2436 - Unexpected end of file while trying to read a float",
       "the file is damaged: it ends before its data"},
      {"Invalid MD2 file: File is too small", "the file is damaged: it ends before its data"},
      {"BLEND: invalid size of file block", "the file is damaged: it ends before its data"},
      {"Cannot parse string \"\" as a real number: does not start with digit or decimal point followed by "
       "digit",
       "the file is damaged: a number is missing"},
      {"Cannot parse string \" 0.0 0.0 0.0 1.0 \" as a real number: does not start with digit",
       "the file is damaged: it has \"0.0 0.0 0.0 1.0\" where a number belongs"},
      {"Cannot parse string \"0123456789012345678901234567890123456789012345\" as a real number",
       "the file is damaged: it has \"0123456789012345678901234567890123456789...\" where a number belongs"},
      {"Failure resolving pointer 0x7f3a12, no file block falls into this address range",
       "the file is damaged: a part of it points at data it does not hold"},
      {"Unable to read file, malformed XML", "the file is damaged: it is not well-formed XML"},
      {"Failed to create XML reader for file /models/x.fbx.",
       "the file is damaged: it is not well-formed XML"},
      {"CompressionFailure decompressing this file using gzip",
       "the file is damaged: its compressed data cannot be unpacked"},
      {"GLTF: Invalid attribute in mesh: TopRightMesh primitive: 0attrib: TEXCOORD_1. All indices for "
       "indexed "
       "attribute semantics must start with 0 and be continuous positive integers: TEXCOORD_0, "
       "TEXCOORD_1,...",
       "the file is damaged: a mesh's attribute TEXCOORD_1 is numbered out of turn (each kind counts from 0 "
       "without a gap)"},
      {"Invalid MDL file. The file is too small or contains invalid data (File: MDLLoader.cpp Line: 1477)",
       "the file is damaged: it ends before its data"},
      {"Invalid MDL file. The data is bad (File: MDLLoader.cpp Line: 1477)",
       "the file is damaged: Invalid MDL file. The data is bad"},
      {"Bad binary header in file /models/x.fbx.", "the file is damaged: Bad binary header"},
      {"Failed to open file /models/x.fbx.", "the file is damaged: Failed to open file"},
      {"OBJ: Invalid face index", "the file is damaged: OBJ: Invalid face index"},
      {"An unknown error occurred during converting", "the file holds no geometry to show: it is empty"},
      {"No suitable reader found for the file format of file \"/models/x.fbx\".",
       "not a model file of any format wireview reads"},
      {"std::bad_alloc", "the import ran out of memory"},
      {"", "the file is damaged: the import library cannot read it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FailedRead read;
    read.message = c.message;
    read.path = path;
    // The same for all rows, so "No suitable reader found" must give "not a model file" even when
    // the extension is a known one.
    read.known_extension = true;
    read.head = "; FBX 7.4.0 project file\n";
    read.tail = "}\n";
    // Not zero, so the row that expects "it is empty" gets that from the library's unknown error,
    // not from the file's size.
    read.size = 1000;
    EXPECT_EQ(LibraryFailure(read), c.reason);
  }
}

// IsObjText judges by the bytes alone, with no file name to help it.
TEST(ReadFailureTest, ObjTextIsTextWithAStatement) {
  struct Case {
    // A std::string, since one row holds a NUL: its explicit length of 9 keeps the 8 bytes of "v 0
    // 0 0\n" and the NUL after them. As a C string it would end early and equal the first row,
    // which is OBJ text.
    std::string head;
    bool obj;
  };
  // Blank lines, indentation and a carriage return do no harm, and a comment alone is enough, but
  // blank lines alone are not. A keyword must be a whole word: "vertex" does not pass for "v". A
  // control byte such as 0x7F rules out an otherwise good statement.
  const Case cases[] = {
      {"v 0 0 0\n", true},        {"\n\n  # a comment\n", true},
      {"\tusemtl red\r\n", true}, {"", false},
      {"\n \n", false},           {"The quick brown fox jumps over the lazy dog.\n", false},
      {"vertex 0 0 0\n", false},  {std::string("v 0 0 0\n\0", 9), false},  // a byte no text has
      {"v 0 0 0\x7F\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(IsObjText(c.head), c.obj);
  }
}

}  // namespace
}  // namespace wireview
