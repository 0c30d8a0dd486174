// The header check: counts that cannot fit are refused with the counts and
// the size; every file that could be valid passes, the collection's real
// OFF and PLY files and the bunny among them.
#include "import/declared_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;

const fs::path kModels = ASSIMP_MODELS;
const fs::path kData = BUNNY_DATA;

struct Case {
  const char* what;
  std::string start;
  std::uint64_t size;   // 0: the start is the whole file
  std::string problem;  // "{size}" stands for the file's size
  const char* name = "model.off";
};

// A binary PLY header for `vertices` points of three floats and `faces`
// lists of uchar-counted ints.
std::string BinaryPly(const std::string& vertices, const std::string& faces, const char* order = "little") {
  return std::string("ply\nformat binary_") + order + "_endian 1.0\nelement vertex " + vertices +
         "\nproperty float x\nproperty float y\nproperty float z\nelement face " + faces +
         "\nproperty list uchar int vertex_indices\nend_header\n";
}

TEST(DeclaredSize, Table) {
  const std::string cube = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const std::string ascii_ply =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  // A hundred vertices of a double and a short: 1000 bytes of data.
  const std::string doubles =
      "ply\nformat binary_little_endian 1.0\nelement vertex 100\nproperty double x\nproperty int16 y\n"
      "end_header\n";
  const std::string hundred = "ply\nformat ascii 1.0\nelement vertex 100\nproperty float x\nend_header\n";
  const std::vector<Case> cases = {
      // OFF that fits, in every header form the library reads.
      {"OFF", "OFF\n3 1 0\n" + cube, 0, ""},
      {"OFF, counts on its line", "OFF 3 1 0\n" + cube, 0, ""},
      {"OFF, the counts straight after the word", "OFF3 1 0\n" + cube, 0, ""},
      {"OFF, comments first", "# made by hand\n\nOFF\n# counts next\n3 1 0\n" + cube, 0, ""},
      {"OFF, CR LF", "OFF\r\n3 1 0\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n", 0, ""},
      {"OFF, no line end at the end", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2", 0, ""},
      // 3 vertices and a face need at least 3 × 6 + 2 bytes.
      {"as many bytes as the counts need at least", "OFF\n3 1\n", 20, ""},
      {"COFF", "COFF\n1 1 0\n0 0 0 1 0 0 1\n1 0\n", 0, ""},
      {"NOFF", "NOFF\n1 1 0\n0 0 0 0 0 1\n1 0\n", 0, ""},
      {"CNOFF", "CNOFF\n1 1 0\n0 0 0 0 0 1 1\n1 0\n", 0, ""},
      {"STOFF", "STOFF\n1 1 0\n0 0 0 0 0\n1 0\n", 0, ""},
      {"4OFF", "4OFF\n1 1 0\n0 0 0 1\n1 0\n", 0, ""},
      {"nOFF in two dimensions", "nOFF 2\n3 1 0\n0 0\n1 0\n0 1\n3 0 1 2\n", 0, ""},
      {"a UTF-8 mark first", "\xEF\xBB\xBFOFF\n3 1 0\n" + cube, 0, ""},
      {"no header word, named .off", "3 1 0\n" + cube, 0, ""},
      {"the counts cut off by the end of the start are not judged", "OFF\n1000", 5000, ""},
      {"more vertices than the start holds, not more than the file", "OFF\n100000 1 0\n0 0 0\n", 700000, ""},
      {"plain OFF: 1000 vertices in 8000 bytes", "OFF\n1000 1 0\n", 8000, ""},
      {"a count the library reads as 0", "OFF\n-5 1 0\n" + cube, 0, ""},
      {"more dimensions than the library takes", "nOFF 4\n999999999 1 0\n", 0, ""},
      {"no dimensions: a vertex is still a line", "nOFF 0\n99999999999 1 0\n", 0,
       "its header declares 99999999999 vertices, more than its {size} bytes can hold"},
      {"lowercase off (the library refuses it)", "off\n999999999 1 0\n", 0, ""},
      // OFF that cannot fit.
      {"vertices", "OFF\n353535235358 6 0\n" + cube, 309,
       "its header declares 353535235358 vertices, more than its 309 bytes can hold"},
      {"faces", "OFF\n3 4000000000 0\n" + cube, 0,
       "its header declares 4000000000 faces, more than its {size} bytes can hold"},
      {"one byte fewer", "OFF\n3 1\n", 19,
       "its header declares 3 vertices and 1 face, more than its 19 bytes can hold"},
      {"both, neither alone", "OFF\n2 5\n", 21,
       "its header declares 2 vertices and 5 faces, more than its 21 bytes can hold"},
      {"one vertex of ten numbers", "STCN4nOFF 3\n1 0\n", 0,
       "its header declares 1 vertex, more than its 16 bytes can hold"},
      {"NOFF needs its normals: 1000 vertices in 8000 bytes", "NOFF\n1000 1 0\n", 8000,
       "its header declares 1000 vertices, more than its 8000 bytes can hold"},
      // Ten numbers a vertex: 2000 bytes for 100 vertices, and 2 for the face.
      {"STCN4nOFF needs every number", "STCN4nOFF 3\n100 1 0\n", 1999,
       "its header declares 100 vertices, more than its 1999 bytes can hold"},
      {"STCN4nOFF with room", "STCN4nOFF 3\n100 1 0\n", 2002, ""},
      {"counts on the next line after a comment", "OFF\n# c\n99999999999 1 0\n", 0,
       "its header declares 99999999999 vertices, more than its {size} bytes can hold"},
      {"no header word, named .OFF", "99999999999 1 0\n", 0,
       "its header declares 99999999999 vertices, more than its {size} bytes can hold", "dir/MODEL.OFF"},
      {"a prefix and no header word, named .off", "C99999999999 1 0\n", 0,
       "its header declares 99999999999 vertices, more than its {size} bytes can hold"},
      {"a count past 64 bits", "OFF\n123456789012345678901234567890 1 0\n", 0,
       "its header declares 123456789012345678901234567890 vertices, more than its {size} bytes can hold"},
      {"leading zeros", "OFF\n000099999 1 0\n", 0,
       "its header declares 99999 vertices, more than its {size} bytes can hold"},
      // Not OFF, so not judged.
      {"no header word, another name", "99999999999 1 0\n", 0, "", "model.txt"},
      {"no header word, no name", "99999999999 1 0\n", 0, "", ""},
      {"an OBJ", "v 99999999999 1 0\n", 0, "", "model.obj"},
      {"empty", "", 0, ""},
      // PLY.
      {"ASCII PLY that fits", ascii_ply + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 0, ""},
      // 100 values of two bytes, the last one's blank not needed.
      {"ASCII PLY as large as its counts need", hundred, 199, ""},
      {"ASCII PLY a byte smaller", hundred, 198,
       "its header declares 100 vertices, more than its 198 bytes can hold"},
      {"ASCII PLY, CR LF and comments",
       "ply\r\nformat ascii 1.0\r\ncomment x\r\nelement vertex 1\r\nproperty float x\r\nend_header\r\n1\r\n",
       0, ""},
      {"ASCII PLY vertices",
       "ply\nformat ascii 1.0\nelement vertex 5000000000\nproperty float x\nend_header\n", 0,
       "its header declares 5000000000 vertices, more than its {size} bytes can hold"},
      {"binary PLY that fits", BinaryPly("3", "1") + std::string(37, '\0'), 0, ""},
      // 100 vertices of 12 bytes and 10 empty faces of 1.
      {"binary PLY as large as its counts need", BinaryPly("100", "10"), 1210, ""},
      {"binary PLY a byte smaller", BinaryPly("100", "10"), 1209,
       "its header declares 100 vertices and 10 faces, more than its 1209 bytes can hold"},
      {"big-endian PLY vertices", BinaryPly("100000000", "0", "big"), 1000,
       "its header declares 100000000 vertices, more than its 1000 bytes can hold"},
      {"binary PLY faces", BinaryPly("1", "99999999999"), 1000,
       "its header declares 99999999999 faces, more than its 1000 bytes can hold"},
      {"a double and a short, a byte short", doubles, 999,
       "its header declares 100 vertices, more than its 999 bytes can hold"},
      {"a double and a short", doubles, 1000, ""},
      {"an element of another name",
       "ply\nformat ascii 1.0\nelement edge 99999999\nproperty int vertex1\nend_header\n", 0,
       "its header declares 99999999 \"edge\" elements, more than its {size} bytes can hold"},
      // An element that claims no room still costs the reader a step each:
      // billions of them would keep the import busy for minutes.
      {"an element of no properties counts a byte each",
       "ply\nformat ascii 1.0\nelement thing 99999999999\nend_header\n", 0,
       "its header declares 99999999999 \"thing\" elements, more than its {size} bytes can hold"},
      {"no properties, as many as the file has bytes",
       "ply\nformat ascii 1.0\nelement thing 20\nend_header\n", 0, ""},
      {"a type not known counts a byte each",
       "ply\nformat binary_little_endian 1.0\nelement vertex 99999999\nproperty float128 x\nend_header\n", 0,
       "its header declares 99999999 vertices, more than its {size} bytes can hold"},
      // The library's reader would look for the header's end for ever.
      {"a header with no end", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n0\n", 0,
       "its header has no end_header line"},
      {"faces of no properties",
       "ply\nformat ascii 1.0\nelement vertex 0\nelement face 4000000000\nend_header\n", 0,
       "its header declares 4000000000 faces, more than its {size} bytes can hold"},
      {"the header goes on past the start",
       "ply\nformat ascii 1.0\nelement vertex 99999999999\nproperty float x\n", 1 << 20, ""},
      {"a header longer than the start",
       "ply\nformat ascii 1.0\n" + std::string(kDeclaredSizeStartBytes, '\n'), 1 << 20,
       "its header does not end within its first 65536 bytes"},
      {"an unknown format",
       "ply\nformat binary_middle_endian 1.0\nelement vertex 99999999999\nproperty float x\nend_header\n", 0,
       ""},
      {"no format", "ply\nelement vertex 99999999999\nproperty float x\nend_header\n", 0, ""},
      {"ply is not the first line",
       "\nply\nformat ascii 1.0\nelement vertex 99999999999\nproperty float x\nend_header\n", 0, ""},
  };
  for (const Case& c : cases) {
    const std::uint64_t size = c.size == 0 ? c.start.size() : c.size;
    std::string problem = c.problem;
    if (const std::size_t at = problem.find("{size}"); at != std::string::npos) {
      problem.replace(at, 6, std::to_string(size));
    }
    EXPECT_EQ(DeclaredSizeProblem(c.start, size, c.name), problem) << c.what;
  }
}

// The collection's damaged OFF that makes the library allocate until the
// memory limit stops it.
TEST(DeclaredSize, CollectionOutOfMemoryOff) {
  const fs::path file = kModels / "invalid" / "OutOfMemory.off";
  if (!fs::exists(file)) GTEST_SKIP() << "the import library's models are not installed: " << file;
  const std::string bytes = test_support::ReadFile(file);
  EXPECT_EQ(DeclaredSizeProblem(bytes, fs::file_size(file), file.string()),
            "its header declares 353535235358 vertices, more than its 309 bytes can hold");
}

// Every real OFF and PLY file of the collection, and the bunny, passes, read
// from its start as the caller reads it.
TEST(DeclaredSize, RealFilesPass) {
  std::vector<fs::path> files = {kData / "bunny.off"};
  for (const char* folder : {"OFF", "PLY"}) {
    if (!fs::is_directory(kModels / folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(kModels / folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".off" || extension == ".ply"))
        files.push_back(entry.path());
    }
  }
  if (files.size() == 1) std::cout << "the import library's models are not installed; only the bunny\n";
  for (const fs::path& file : files) {
    std::string start = test_support::ReadFile(file);
    if (start.size() > kDeclaredSizeStartBytes) start.resize(kDeclaredSizeStartBytes);
    EXPECT_EQ(DeclaredSizeProblem(start, fs::file_size(file), file.string()), "") << file;
  }
  EXPECT_GE(files.size(), 1U);
}

// The collection's cube, cut short: once its counts need more than is left
// it is refused, not before.
TEST(DeclaredSize, CollectionCubeCutShort) {
  const fs::path file = kModels / "OFF" / "Cube.off";
  if (!fs::exists(file)) GTEST_SKIP() << "the import library's models are not installed: " << file;
  const std::string bytes = test_support::ReadFile(file);
  // 8 vertices of three numbers and 6 faces need at least 60 bytes.
  EXPECT_EQ(DeclaredSizeProblem(bytes.substr(0, 59), 59, "Cube.off"),
            "its header declares 8 vertices and 6 faces, more than its 59 bytes can hold");
  EXPECT_EQ(DeclaredSizeProblem(bytes.substr(0, 60), 60, "Cube.off"), "");
}

}  // namespace
}  // namespace wireview
