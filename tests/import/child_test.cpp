// The import child and its parent: a real child (this test binary, in its
// child mode) on real files, and a stand-in that misbehaves as it is told to
// (misbehaving_child.cpp).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "import/assimp_reader.hpp"
#include "import/child_process.hpp"
#include "import/child_walls.hpp"
#include "import/import_child.hpp"
#include "import/landlock_wall.hpp"
#include "import/open_scene.hpp"
#include "import/seccomp_wall.hpp"
#include "scene/builtin.hpp"
#include "scene/io/scene_text.hpp"
#include "support/scene_equal.hpp"
#include "support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;

const fs::path kData = BUNNY_DATA;
const fs::path kFormats = BUNNY_FORMATS;

constexpr std::size_t kBunnyPoints = 1839;
constexpr std::size_t kBunnyEdges = 5511;
constexpr std::size_t kBunnyFaces = 3674;  // a closed surface: 1839 - 5511 + 3674 = 2

// The settings that start the misbehaving stand-in instead of the child,
// with the fault it is to show.
ChildSettings Misbehaving(const std::string& fault, ChildLimits limits = {}) {
  ChildSettings settings;
  settings.program = MISBEHAVING_CHILD;
  settings.limits = limits;
  settings.environment = {"WIREVIEW_TEST_IMPORT_CHILD=" + fault};
  return settings;
}

std::size_t Links(const SceneTable& table) {
  std::size_t links = 0;
  for (const SceneObject& object : table) {
    for (std::size_t j = 0; j < object.Points.size(); ++j) links += object.Points[j].Links.targets().size();
  }
  return links;
}

class ChildTest : public test_support::ScratchTest {
 protected:
  ChildTest() : ScratchTest("wireview-import-") {}

  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A wavy grid of n × n points as an OBJ file: enough points for the
  // reader to report progress.
  fs::path GridObj(int n) {
    std::ostringstream obj;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) obj << "v " << i << ' ' << j << ' ' << (i * j) % 7 << '\n';
    }
    for (int j = 0; j + 1 < n; ++j) {
      for (int i = 0; i + 1 < n; ++i) {
        const int a = j * n + i + 1;
        obj << "f " << a << ' ' << a + 1 << ' ' << a + n + 1 << ' ' << a + n << '\n';
      }
    }
    return Write("grid.obj", obj.str());
  }
};

// Every format gives the same points and edges, and all of them whatever
// the edge mode: which edges are drawn is the drawing's choice.
TEST_F(ChildTest, TheBunnyInEveryFormatGivesTheSamePointsAndEdges) {
  const char* files[] = {"bunny-ply.ply",    "bunny-plyb.ply", "bunny-stl.stl",     "bunny-stlb.stl",
                         "bunny-gltf2.gltf", "bunny-glb2.glb", "bunny-collada.dae", "bunny-3ds.3ds",
                         "bunny-x.x",        "bunny-fbxa.fbx", "bunny-3mf.3mf",     "bunny-x3d.x3d"};
  std::vector<fs::path> paths = {kData / "bunny.obj", kData / "bunny.off"};
  for (const char* file : files) paths.push_back(kFormats / file);
  ImportOptions feature;
  feature.edges = EdgeMode::Feature;
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    const SceneReadResult all = OpenScene(path);
    ASSERT_TRUE(all.ok()) << all.error;
    EXPECT_TRUE(all.warnings.empty());
    EXPECT_EQ(all.scene->Objects[0].Points.size(), kBunnyPoints);
    EXPECT_FALSE(all.scene->Objects[1].Points.allocated());
    EXPECT_EQ(Links(all.scene->Objects), kBunnyEdges);
    EXPECT_EQ(all.scene->flight_slot, kNoFlight);
    const SceneReadResult features = OpenScene(path, feature);
    ASSERT_TRUE(features.ok()) << features.error;
    EXPECT_EQ(features.scene->Objects[0].Points.size(), kBunnyPoints);
    EXPECT_EQ(Links(features.scene->Objects), kBunnyEdges);
    // Its triangles are the faces, as the converter keeps them (the child's
    // answer does not carry faces yet).
    const ModelReadResult model = ReadModelFile(path.string(), {});
    ASSERT_TRUE(model.ok()) << model.error;
    const SceneReadResult direct = ConvertMeshes(model.meshes, {});
    ASSERT_TRUE(direct.ok()) << direct.error;
    std::size_t faces = 0;
    for (const SceneObject& object : direct.scene->Objects) faces += object.faces.size();
    EXPECT_EQ(faces, kBunnyFaces);
  }
}

TEST_F(ChildTest, WhatTheChildWritesIsWhatTheConverterGives) {
  const std::string path = GridObj(120);
  ImportOptions options;
  options.edges = EdgeMode::Feature;
  options.crease_degrees = 12.5;
  const ModelReadResult model = ReadModelFile(path, options);
  ASSERT_TRUE(model.ok()) << model.error;
  const SceneReadResult direct = ConvertMeshes(model.meshes, options);
  ASSERT_TRUE(direct.ok()) << direct.error;
  std::vector<double> heard;
  const SceneReadResult child = ImportInChild(path, options, {}, [&](double fraction) {
    heard.push_back(fraction);
    return true;
  });
  ASSERT_TRUE(child.ok()) << child.error;
  EXPECT_EQ(SceneDifference(direct.scene->Objects, child.scene->Objects), "");
  // The child says how far it has got, never going back, and last that it
  // has read the whole file.
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_GE(heard.back(), 0.9);
  EXPECT_LE(heard.back(), 1.0);
}

TEST_F(ChildTest, TheCheckedInNativeBunnyIsWhatTheConverterGives) {
  const SceneReadResult native = OpenScene(kData / "bunny.wvs");
  ASSERT_TRUE(native.ok()) << native.error;
  const ModelReadResult model = ReadModelFile(kData / "bunny.obj");
  ASSERT_TRUE(model.ok()) << model.error;
  const SceneReadResult converted = ConvertMeshes(model.meshes, {});
  ASSERT_TRUE(converted.ok()) << converted.error;
  EXPECT_EQ(SceneDifference(native.scene->Objects, converted.scene->Objects), "");
}

TEST_F(ChildTest, AMisbehavingChildIsAOneLineError) {
  struct Case {
    const char* fault;
    ChildLimits limits;
    std::string error;
  };
  using std::chrono::milliseconds;
  const std::vector<Case> cases = {
      {"crash", {}, "the import crashed (Segmentation fault)"},
      {"hang", {milliseconds(1000), 60, 0}, "the import took longer than its limit of 1 s"},
      {"spin", {milliseconds(60000), 1, 0}, "the import used more processor time than its limit of 1 s"},
      // A flood of progress is damaged output, long before the time limit.
      {"babble",
       {milliseconds(60000), 60, 0},
       "the import wrote malformed output (a flood of progress messages)"},
      {"garbage", {}, "the import wrote malformed output (an unknown message)"},
      // Under a sanitizer its own cap on resident memory stands in for the
      // address-space limit.
      {"overrun",
       {milliseconds(60000), 60, std::uint64_t{1} << 30},
       "the import needs more memory than its limit of 1 GiB"},
  };
  const std::string path = kData / "bunny.obj";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const SceneReadResult result = ImportInChild(path, {}, Misbehaving(c.fault, c.limits));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

// Whether any process of this one's is left: a child that outlived its
// import, or a grandchild that became someone else's.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && state != 'Z') children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// A child that leaves a process behind holding its output open: the scene
// still arrives at once, and nothing it started lives on.
TEST_F(ChildTest, WhatTheChildLeavesBehindDiesWithIt) {
  ChildLimits limits;
  limits.wall = std::chrono::seconds(60);
  const SceneReadResult result = ImportInChild(kData / "bunny.obj", {}, Misbehaving("orphan", limits));
  ASSERT_TRUE(result.ok()) << result.error;  // not "took longer than its limit of 60 s"
  ASSERT_EQ(result.warnings.size(), 1U);
  const pid_t orphan =
      static_cast<pid_t>(std::stol(result.warnings[0].substr(result.warnings[0].rfind(' ') + 1)));
  for (int i = 0; i < 200 && Alive(orphan); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Alive(orphan));
}

// A child that has given its whole answer and then keeps its output open
// (and would fail afterwards) does not hold the load up: its answer stands,
// and it is gone long before its minute of sleep is over.
TEST_F(ChildTest, TheAnswerIsTakenAsSoonAsItIsWhole) {
  struct Case {
    const char* fault;
    std::string error;  // "" for a scene
  };
  for (const Case& c : {Case{"linger-scene", ""}, Case{"linger-error", "the reason"}}) {
    SCOPED_TRACE(c.fault);
    // A parent that waited for the child to end would reach this limit.
    ChildLimits limits;
    limits.wall = std::chrono::seconds(20);
    const auto started = std::chrono::steady_clock::now();
    const SceneReadResult result = ImportInChild(kData / "bunny.obj", {}, Misbehaving(c.fault, limits));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.ok(), c.error.empty()) << result.error;
    EXPECT_EQ(result.error, c.error);
    // Well inside the stand-in's sleep of 60 s (and its exit status 3).
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_EQ(Children(), std::vector<pid_t>{});
  }
}

// The child is given the sanitizers' settings and what its settings add,
// and nothing else of this process's environment.
TEST_F(ChildTest, TheChildGetsACleanEnvironment) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = asan != nullptr ? asan : "";
  ::setenv("WIREVIEW_TEST_SECRET", "not for the child", 1);
  if (asan == nullptr) ::setenv("ASAN_OPTIONS", "verbosity=0", 1);
  const SceneReadResult result = ImportInChild(kData / "bunny.obj", {}, Misbehaving("environment"));
  ::unsetenv("WIREVIEW_TEST_SECRET");
  if (asan_options.empty()) ::unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.warnings.size(), 1U);
  std::istringstream names(result.warnings[0]);
  std::set<std::string> seen;
  for (std::string name; names >> name;) seen.insert(name);
  EXPECT_EQ(seen.count("WIREVIEW_TEST_IMPORT_CHILD"), 1U);
  EXPECT_EQ(seen.count("ASAN_OPTIONS"), 1U);
  for (const std::string& name : seen) {
    EXPECT_TRUE(name == "WIREVIEW_TEST_IMPORT_CHILD" || name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" ||
                name == "LSAN_OPTIONS" || name == "TSAN_OPTIONS")
        << name;
  }
}

// A note of the child is kept apart from the warnings, named by the file
// as a warning is, for the window's --stats to show.
TEST_F(ChildTest, AChildsNoteComesWithTheFileName) {
  const SceneReadResult result = OpenScene(kData / "bunny.obj", {}, {}, nullptr, Misbehaving("noted"));
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
  EXPECT_EQ(result.notes, std::vector<std::string>{
                              (kData / "bunny.obj").string() +
                              ": the import ran without some of its protections (seccomp is not available)"});
}

// What a stand-in behind the child's walls could do, each attempt's
// warning "WHAT: OUTCOME" by WHAT.
std::map<std::string, std::string> Attempts(const SceneReadResult& result) {
  std::map<std::string, std::string> attempts;
  for (const std::string& warning : result.warnings) {
    const std::size_t colon = warning.find(": ");
    if (colon != std::string::npos) attempts[warning.substr(0, colon)] = warning.substr(colon + 2);
  }
  return attempts;
}

// Behind the walls a reader still reads the model and what lies beside it,
// and nothing else it tries gets through: each wall is checked where this
// kernel has it, and said to be missing (a note) where it has not.
TEST_F(ChildTest, TheWallsLetTheReaderReadItsFolderAndNothingElse) {
  const fs::path room = dir_ / "room";
  fs::create_directories(room);
  const fs::path model = room / "model.obj";
  std::ofstream(model) << "v 0 0 0\n";
  std::ofstream(room / "beside.txt") << "beside";
  std::ofstream(dir_ / "outside.txt") << "outside";
  const SceneReadResult result = ImportInChild(model, {}, Misbehaving("walled"));
  ASSERT_TRUE(result.ok()) << result.error;  // an exec that worked would have left no scene
  const std::map<std::string, std::string> attempts = Attempts(result);
  struct Case {
    const char* what;
    bool allowed;
    bool landlock;  // whether the Landlock wall decides it (else the seccomp filter)
  };
  const Case cases[] = {
      {"read the model", true, true},  {"read beside", true, true},      {"read outside", false, true},
      {"write beside", false, true},   {"truncate beside", false, true}, {"create inside", false, true},
      {"create outside", false, true}, {"inet socket", false, false},    {"unix socket", false, false},
      {"fork", false, false},          {"exec", false, false},
  };
  const bool landlock = LandlockAbi() >= 3;  // truncation is refused from ABI 3 on
  const bool seccomp = SeccompAvailable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(attempts.count(c.what), 1U);
    if (c.allowed) {
      EXPECT_EQ(attempts.at(c.what), "ok");
    } else if (c.landlock ? landlock : seccomp) {
      EXPECT_NE(attempts.at(c.what), "ok");
    }
  }
  // Nothing was made, in the folder or out of it.
  EXPECT_FALSE(fs::exists(room / "new.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "outside.txt.new"));
  EXPECT_EQ(result.notes.empty(), landlock && seccomp) << ::testing::PrintToString(result.notes);
  if (!landlock) GTEST_SKIP() << "this kernel has no Landlock of ABI 3 or later: its part was not checked";
  if (!seccomp) GTEST_SKIP() << "this kernel has no seccomp: its part was not checked";
}

TEST_F(ChildTest, ACancelledImportKillsTheChild) {
  // Cancelled while the child is silent...
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const SceneReadResult hung = OpenScene(kData / "bunny.obj", {}, {}, &cancel, Misbehaving("hang"));
  canceller.join();
  EXPECT_EQ(hung.error, (kData / "bunny.obj").string() + ": cancelled");

  // ...and by the progress callback while it writes.
  const fs::path grid = GridObj(120);
  const SceneReadResult stopped = OpenScene(grid, {}, [](double) { return false; });
  EXPECT_EQ(stopped.error, grid.string() + ": cancelled");
  // No child of this test is left running.
  EXPECT_EQ(Children(), std::vector<pid_t>{});
}

// `text` (ASCII) as UTF-16 little-endian text with its byte-order mark.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// Each kind of file the viewer cannot show has a reason in the user's terms,
// the library's detail after a colon where it helps.
TEST_F(ChildTest, BadFilesAreOneLineErrorsInTheUsersTerms) {
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // the start of the reason
  };
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919 + 13) % 251));
  const std::string ply_header =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
  // A UTF-16 text with a surrogate that has no partner: no text at all.
  const std::string broken_utf16(
      "\xFF\xFEv\0 \0\x00\xD8"
      "1\0",
      10);
  const Case cases[] = {
      {"garbage.bin", garbage, "not a model file of any format wireview reads"},
      {"garbage.wrl", "#VRML V2.0 utf8\nShape { geometry Box {} }\n",
       "not a model file of any format wireview reads"},
      {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n", "the file is damaged: "},
      {"index.ply", ply_header + "3 0 1 7\n", "the file is damaged: a face refers to vertex 7 of 3"},
      {"negative.ply", ply_header + "3 0 -1 2\n",
       "the file is damaged: a face refers to vertex 4294967295 of 3"},
      {"truncated.stl", "solid x\nfacet normal 0 0 1\n outer loop\n vertex 0 0 0\n", "the file is damaged: "},
      {"liar.off", "OFF\n353000000000 1 0\n0 0 0\n",
       "the file is damaged: its header declares 353000000000 vertices"},
      {"utf16.obj", broken_utf16, "the file is UTF-16 text, which wireview does not read"},
      {"odd.obj",
       std::string("\xFF\xFEv\0 \0"
                   "1",
                   7),
       "the file is UTF-16 text, which wireview does not read"},
      {"liar16.ply", Utf16(std::string(ply_header).replace(ply_header.find("vertex 3") + 7, 1, "900000000")),
       "the file is damaged: its header declares 900000000 vertices"},
      {"empty.obj", "", "the file holds no geometry to show: it is empty"},
      {"nothing.obj", "# no vertices at all\n\n", "the file holds no geometry to show"},
      // Named for a format the bytes are not.
      {"garbage.obj", garbage, "not a model file of any format wireview reads"},
      {"sentence.obj", "The quick brown fox jumps over the lazy dog.\n",
       "not a model file of any format wireview reads"},
      {"garbage.stl", garbage, "not a model file of any format wireview reads"},
      {"short.stl", garbage.substr(0, 100), "not a model file of any format wireview reads"},
      {"garbage.glb", "glTF" + garbage, "not a model file of any format wireview reads"},
      {"long.glb", std::string("glTF\x02\0\0\0\0\x10\0\0", 12) + garbage.substr(0, 100),
       "the file is damaged: it ends before its data"},
      {"old.glb", std::string("glTF\x01\0\0\0\x20\0\0\0", 12) + std::string(20, ' '),
       "its format is binary glTF version 1, which the import library does not read (only version 2)"},
      {"cut.gltf", R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh")",
       "the file is damaged: it ends before its data"},
      {"number.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn x y z\nf 1 2 3\n", "the file is damaged: "},
      // Bytes or a sentence under the name of a format whose reader knows
      // them by a magic number or a header.
      {"garbage.ply", garbage, "not a model file of any format wireview reads"},
      {"sentence.x", "The quick brown fox jumps over the lazy dog.\n",
       "not a model file of any format wireview reads"},
      {"garbage.cob", garbage, "not a model file of any format wireview reads"},
      {"sentence.q3o", "This is no model at all, not even a little bit of one.\n",
       "not a model file of any format wireview reads"},
      {"sentence.md5mesh", "The quick brown fox jumps over the lazy dog.\n",
       "not a model file of any format wireview reads"},
      {"sentence.fbx", "The quick brown fox jumps over the lazy dog, and again.\n",
       "not a model file of any format wireview reads"},
      {"tiny.obj", "v 1 2 3\n", "the file is too short for the import library's OBJ reader"},
      // A quoted word of the reader's keeps both its quotes.
      {"sentence.bvh", "The quick brown fox jumps over the lazy dog.\n", "the file is damaged: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(c.name, c.content);
    const SceneReadResult result = OpenScene(path);
    EXPECT_FALSE(result.ok());
    const std::string prefix = path.string() + ": " + c.error;
    EXPECT_EQ(result.error.substr(0, prefix.size()), prefix) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    // The library's detail never repeats the file's name, and never leaves a
    // quote open.
    EXPECT_EQ(result.error.find(path.string(), 1), std::string::npos) << result.error;
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '"') % 2, 0) << result.error;
  }
  // A native header of another version is the native reader's to refuse.
  const fs::path newer = Write("newer.wvs", "wireview-scene 5\nend\n");
  EXPECT_EQ(OpenScene(newer).error.rfind(newer.string() + ":1: unsupported scene format version", 0), 0U)
      << OpenScene(newer).error;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Real files of the collection, cut short or edited, and what each is
// refused for: the kind of damage in the user's words, never the reader's
// jargon nor a sentence cut off where the file's path was.
TEST_F(ChildTest, DamagedFilesOfTheCollectionSayWhatIsWrong) {
  const fs::path models = ASSIMP_MODELS;
  if (!fs::exists(models)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const auto cut = [&](const std::string& file, double fraction) {
    const std::string text = Read(models / file);
    return text.substr(0, static_cast<std::size_t>(static_cast<double>(text.size()) * fraction));
  };
  std::string empty_ac = Read(models / "AC/closedLine.ac");
  const std::size_t vertices = empty_ac.find("numvert 4");
  const std::size_t kids = empty_ac.find("kids 0", vertices);
  ASSERT_NE(vertices, std::string::npos);
  ASSERT_NE(kids, std::string::npos);
  empty_ac.replace(vertices, kids - vertices, "numvert 0\nnumsurf 0\n");
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // the whole reason
  };
  const Case cases[] = {
      {"binary.stl", cut("STL/Spider_binary.stl", 0.5), "the file is damaged: it ends before its data"},
      {"ascii.stl", cut("STL/sphereWithHole.stl", 0.5),
       "the file is damaged: a facet does not have three vertices"},
      {"cut.glb", cut("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 0.5),
       "the file is damaged: it ends before its data"},
      {"version1.glb", Read(models / "glTF/BoxTextured-glTF-Binary/BoxTextured.glb"),
       "its format is binary glTF version 1, which the import library does not read (only version 2)"},
      {"cut.gltf", cut("glTF2/BoxTextured-glTF/BoxTextured.gltf", 0.5),
       "the file is damaged: it ends before its data"},
      {"empty.ac", empty_ac, "the file holds no geometry to show: it is empty"},
      {"cut.fbx", cut("FBX/box.fbx", 0.5), "the file is damaged: it ends before its data"},
      {"cut.blend", cut("BLEND/BlenderDefault_248.blend", 0.5),
       "the file is damaged: it ends before its data"},
      {"cut.ase", cut("ASE/anim.ASE", 0.5), "the file is damaged: it ends before its data"},
      {"cut.3ds", cut("3DS/RotatingCube.3DS", 0.5), "the file is damaged: it ends before its data"},
      {"cut.dae", cut("Collada/duck.dae", 0.5), "the file is damaged: it is not well-formed XML"},
      {"cut.iqm", cut("IQM/mrfixit.iqm", 0.5), "the file is damaged: Bad binary header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.content.empty());
    const fs::path path = Write(c.name, c.content);
    EXPECT_EQ(OpenScene(path).error, path.string() + ": " + c.error);
  }
}

// A glTF file whose buffer is a file of recognisable numbers (every
// coordinate 1234.5): read from the model's folder, they are the scene's
// points; from anywhere else, none of them reaches the scene.
TEST_F(ChildTest, AModelReadsNoFileOutsideItsFolder) {
  const auto gltf = [](const std::string& uri) {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"uri":")" +
           uri + R"(","byteLength":36}]})";
  };
  std::string secret;
  for (int i = 0; i < 9; ++i) {
    const float value = 1234.5F + static_cast<float>(i);
    secret.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  fs::create_directories(dir_ / "model" / "sub");
  fs::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "outside" / "secret.bin", std::ios::binary) << secret;
  std::ofstream(dir_ / "model" / "inside.bin", std::ios::binary) << secret;
  fs::create_symlink(dir_ / "outside" / "secret.bin", dir_ / "model" / "link.bin");
  ASSERT_EQ(::mkfifo((dir_ / "model" / "fifo.bin").c_str(), 0600), 0);
  ImportOptions keep;
  keep.keep_units = true;

  const auto open = [&](const std::string& name, const std::string& uri) {
    std::ofstream(dir_ / "model" / name) << gltf(uri);
    return OpenScene(dir_ / "model" / name, keep);
  };
  const SceneReadResult inside = open("inside.gltf", "inside.bin");
  ASSERT_TRUE(inside.ok()) << inside.error;
  EXPECT_EQ(inside.scene->Objects[0].Points.At(0).x, 1234.5F);

  struct Attack {
    const char* name;
    std::string uri;
    std::string reason;  // after "it refers to "
  };
  const Attack attacks[] = {
      {"absolute.gltf", (dir_ / "outside" / "secret.bin").string(), " outside its folder"},
      {"climbing.gltf", "../outside/secret.bin", " outside its folder"},
      {"through.gltf", "sub/../../outside/secret.bin", " outside its folder"},
      {"symlink.gltf", "link.bin", " outside its folder"},
      {"fifo.gltf", "fifo.bin", ", which is not a regular file"},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    const SceneReadResult read = open(attack.name, attack.uri);
    if (read.ok()) {
      for (const SceneObject& object : read.scene->Objects) {
        for (std::size_t j = 0; j < object.Points.size(); ++j) {
          EXPECT_LT(std::fabs(object.Points[j].x), 1000.0F) << "the secret reached the scene";
        }
      }
    } else {
      const std::string start = (dir_ / "model" / attack.name).string() + ": it refers to ";
      EXPECT_EQ(read.error.substr(0, start.size()), start) << read.error;
      EXPECT_NE(read.error.find(attack.reason), std::string::npos) << read.error;
    }
  }

  // An OBJ's material file outside the folder is left out, as a missing one
  // is, and the model loads without it. The model is named as a user in its
  // folder names it, so that the library asks for the material file as the
  // model writes it.
  std::ofstream(dir_ / "outside" / "secret.mtl") << "newmtl stolen\nKd 1 0 0\n";
  std::ofstream(dir_ / "model" / "mtl.obj") << "mtllib " << (dir_ / "outside" / "secret.mtl").string()
                                            << "\nusemtl stolen\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const fs::path before = fs::current_path();
  fs::current_path(dir_ / "model");
  const SceneReadResult without = OpenScene("mtl.obj", keep);
  fs::current_path(before);
  // The same model damaged: the reason is the damage, not the material
  // file it could do without.
  std::ofstream(dir_ / "model" / "broken.obj")
      << "mtllib " << (dir_ / "outside" / "secret.mtl").string() << "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n";
  fs::current_path(dir_ / "model");
  const SceneReadResult broken = OpenScene("broken.obj", keep);
  fs::current_path(before);
  EXPECT_EQ(broken.error.rfind("broken.obj: the file is damaged: ", 0), 0U) << broken.error;
  ASSERT_TRUE(without.ok()) << without.error;
  ASSERT_EQ(without.warnings.size(), 1U);
  EXPECT_EQ(without.warnings[0], "mtl.obj: left out " + (dir_ / "outside" / "secret.mtl").string() +
                                     ", which is outside its folder");
}

// A LightWave scene whose only object lies outside its folder holds nothing
// to show, and says why: the object it was refused is said beside the error.
TEST_F(ChildTest, AnEmptySceneWhoseObjectWasRefusedSaysWhatWasLeftOut) {
  const fs::path cube = "/usr/share/assimp/models/LWS/simple_cube.lwo";
  if (!fs::exists(cube)) GTEST_SKIP() << "assimp-testmodels is not installed";
  fs::create_directories(dir_ / "outside");
  fs::create_directories(dir_ / "model");
  fs::copy_file(cube, dir_ / "outside" / "cube.lwo");
  const fs::path scene = dir_ / "model" / "still.lws";
  std::ofstream(scene)
      << "LWSC\n5\n\nFirstFrame 1\nLastFrame 60\n\nLoadObjectLayer 1 10000000 ../outside/cube.lwo\n";
  const SceneReadResult read = OpenScene(scene.string());
  EXPECT_EQ(read.error, scene.string() + ": the file holds no geometry to show");
  ASSERT_EQ(read.warnings.size(), 1U);
  EXPECT_EQ(read.warnings[0], scene.string() + ": left out " +
                                  (dir_ / "model" / "../outside/cube.lwo").string() +
                                  ", which is outside its folder");
}

// Real files from Debian's public collection of test models, made by other
// tools, that the library reads but the viewer used to refuse.
TEST_F(ChildTest, FilesOfTheCollectionThatOpen) {
  const fs::path models = "/usr/share/assimp/models";
  if (!fs::exists(models)) GTEST_SKIP() << "assimp-testmodels is not installed";
  struct Model {
    const char* file;
    std::size_t least_points;
  };
  const Model opens[] = {
      {"PLY/points.ply", 4},                                             // a point cloud
      {"OBJ/point_cloud.obj", 3},                                        // another
      {"OBJ/box_UTF16BE.obj", 8},                                        // UTF-16 text
      {"Collada/cube_UTF16LE.dae", 8},                                   // UTF-16 XML
      {"OpenGEX/collada.ogex", 8},                                       // lights without nodes
      {"STL/triangle_with_empty_solid.stl", 3},                          // an empty mesh
      {"IFC/AC14-FZK-Haus.ifc", 10000},                                  // a building of 294 mesh placements
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 50000},  // an engine of 115 meshes
  };
  for (const Model& model : opens) {
    SCOPED_TRACE(model.file);
    const SceneReadResult read = OpenScene(models / model.file);
    ASSERT_TRUE(read.ok()) << read.error;
    std::size_t points = 0;
    int objects = 0;
    for (const SceneObject& object : read.scene->Objects) {
      points += object.Points.size();
      objects += object.Points.allocated() ? 1 : 0;
    }
    EXPECT_GE(points, model.least_points);
    EXPECT_LE(objects, static_cast<int>(points / kMaxObjectPoints) + 2);
  }
  const std::pair<const char*, const char*> refused[] = {
      {"invalid/OutOfMemory.off", "the file is damaged: its header declares"},
      {"ASE/ThreeCubesGreen_UTF16LE.ASE", ""},  // opens, with its three cubes, not a single dot
      {"Collada/lights.dae", "the file holds no geometry to show: only 5 lights"},
      {"MDL/MDL (HL1)/man01.mdl", "the file holds no geometry to show: it holds the animations"},
  };
  for (const auto& [file, reason] : refused) {
    SCOPED_TRACE(file);
    const SceneReadResult read = OpenScene(models / file);
    if (std::string(reason).empty()) {
      ASSERT_TRUE(read.ok()) << read.error;
      EXPECT_GE(read.scene->Objects[0].Points.size(), 24U);
      continue;
    }
    EXPECT_FALSE(read.ok());
    const std::string start = (models / file).string() + ": " + reason;
    EXPECT_EQ(read.error.substr(0, start.size()), start) << read.error;
  }
}

TEST_F(ChildTest, NativeFilesAreKnownByTheirFirstLine) {
  // The built-in scene under a model's name is still read as a native file.
  SceneTable builtin;
  BuildScene(builtin);
  Scene as_scene;
  as_scene.Objects = builtin;
  std::ostringstream text;
  WriteSceneText(as_scene, text);
  const SceneReadResult native = OpenScene(Write("scene.obj", text.str()));
  ASSERT_TRUE(native.ok()) << native.error;
  EXPECT_EQ(SceneDifference(native.scene->Objects, builtin), "");

  const fs::path bad =
      Write("bad.wvs", std::string(kSceneTextHeader) + "\nobject 0 \"x\" visible 0 0 0\nlink 0 1\n");
  const SceneReadResult failed = OpenScene(bad);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error.substr(0, bad.string().size() + 3), bad.string() + ":3:") << failed.error;
  EXPECT_EQ(failed.line, 3);

  EXPECT_EQ(OpenScene(dir_ / "missing.obj").error,
            (dir_ / "missing.obj").string() + ": cannot open: No such file or directory");
  EXPECT_EQ(OpenScene(dir_).error, dir_.string() + ": is a directory");

  // Written on a system with CRLF line ends, it is still a native file.
  std::string crlf;
  for (const char c : text.str()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const SceneReadResult windows = OpenScene(Write("crlf.wvs", crlf));
  ASSERT_TRUE(windows.ok()) << windows.error;
  EXPECT_EQ(SceneDifference(windows.scene->Objects, builtin), "");
}

// The window asks what a file is without loading it: by its first line, at
// most kMaxSceneHeader bytes of it, as the loader decides.
TEST_F(ChildTest, AFileIsKnownByItsFirstLineAlone) {
  using Kind = SceneFileKind;
  const std::string header(kSceneTextHeader);
  const std::string padded = header + std::string(kMaxSceneHeader - header.size(), ' ');
  struct Case {
    const char* name;
    std::string content;
    Kind kind;
  };
  const Case cases[] = {
      {"scene.obj", header + "\nend\n", Kind::Native},
      {"crlf.wvs", header + "\r\nend\r\n", Kind::Native},
      {"bom.wvs", "\xEF\xBB\xBF" + header + " \t\nend\n", Kind::Native},
      {"newer.wvs", "wireview-scene 5\nend\n", Kind::Native},  // the native reader's to refuse
      {"cut.wvs", header, Kind::Native},
      {"at-the-cap.wvs", padded + "\nend\n", Kind::Native},
      {"beyond-the-cap.wvs", padded + " \nend\n", Kind::Model},
      {"cr-beyond-the-cap.wvs", padded + "\r\nend\n", Kind::Model},
      {"model.obj", "v 0 0 0\n" + header + "\n", Kind::Model},
      {"empty.obj", "", Kind::Model},
      {"blank-first.wvs", "\n" + header + "\n", Kind::Model},
      {"binary.stl", std::string(100000, '\0'), Kind::Model},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(c.name, c.content);
    EXPECT_EQ(SceneFileKindOf(path), std::optional<Kind>(c.kind));
    // The loader takes it the same way: a refusal names a line only when
    // the native reader made it.
    const SceneReadResult opened = OpenScene(path);
    if (!opened.ok()) {
      EXPECT_EQ(opened.line != 0, c.kind == Kind::Native) << opened.error;
    }
  }
  // What cannot be read as a scene has no kind, and a FIFO does not wait
  // for a writer.
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& nothing : {dir_ / "missing.wvs", dir_, fifo, fs::path("/dev/zero")}) {
    EXPECT_EQ(SceneFileKindOf(nothing), std::nullopt) << nothing;
  }
}

// A native file's load says how much of the file has been read.
TEST_F(ChildTest, ANativeLoadReportsTheShareOfTheFileRead) {
  Scene scene;
  for (int slot = 0; slot < 3; ++slot) AllocPoints(scene.Objects, slot, 9999);
  std::ostringstream text;
  WriteSceneText(scene, text);
  const fs::path path = Write("big.wvs", text.str());
  std::vector<double> heard;
  const SceneReadResult read = OpenScene(path, {}, [&](double fraction) {
    heard.push_back(fraction);
    return true;
  });
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_GE(heard.size(), 3U);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_GT(heard.front(), 0.0);
  EXPECT_LT(heard.front(), 0.5);
  EXPECT_GT(heard.back(), 0.5);
  EXPECT_LE(heard.back(), 1.0);
}

// Only a regular file is a scene: a FIFO without a writer would block the
// open for ever, a device may never end.
TEST_F(ChildTest, SomethingThatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenScene(fifo).error, fifo.string() + ": not a regular file");
  EXPECT_EQ(OpenScene("/dev/zero").error, "/dev/zero: not a regular file");
  // The child checks for itself: a FIFO named to it straight away (as one
  // swapped in after the viewer's check would be) ends at once too.
  EXPECT_EQ(ImportInChild(fifo, {}).error, "not a regular file");
}

TEST(AddressSpaceTest, GrowsWithTheFileUpToMostOfTheMemory) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  EXPECT_EQ(AddressSpaceFor(0, 24 * kGiB), 2 * kGiB);
  EXPECT_EQ(AddressSpaceFor(100 << 20, 24 * kGiB), 2 * kGiB + 4000ULL * (1 << 20));
  // A huge file gets at most the ceiling and three quarters of the memory.
  const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
  EXPECT_EQ(AddressSpaceFor(std::uint64_t{1} << 40, 24 * kGiB),
            std::min(24 * kGiB, std::max(memory / 4 * 3, 2 * kGiB)));
  EXPECT_EQ(AddressSpaceFor(std::uint64_t{1} << 40, 3 * kGiB), 3 * kGiB);
  // A ceiling below the 2 GiB the smallest file gets still holds.
  EXPECT_EQ(AddressSpaceFor(0, kGiB), kGiB);
  EXPECT_EQ(AddressSpaceFor(100 << 20, kGiB / 2), kGiB / 2);
}

// A thumbnail's caps: 10 s, and 1 GiB or a quarter of the machine's memory.
TEST(ThumbnailLimitsTest, AreAFileManagersCaps) {
  const ChildLimits limits = ThumbnailLimits();
  EXPECT_EQ(limits.wall, std::chrono::seconds(10));
  EXPECT_EQ(limits.cpu_seconds, 10);
  const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
  EXPECT_EQ(limits.address_space, std::min(std::uint64_t{1} << 30, memory / 4));
}

// A model file larger than the memory its import may use is refused before
// any child starts: the stand-in, which would hang, is never run.
TEST_F(ChildTest, AFileLargerThanTheMemoryLimitIsRefusedAtOnce) {
  const fs::path big = dir_ / "big.stl";
  { std::ofstream(big) << "solid big\n"; }
  fs::resize_file(big, std::uint64_t{80} << 20);  // sparse: no disk is spent
  ChildLimits limits;
  limits.address_space = std::uint64_t{64} << 20;
  const SceneReadResult result = OpenScene(big, {}, {}, nullptr, Misbehaving("hang", limits));
  EXPECT_EQ(result.error, big.string() + ": the import needs more memory than its limit of 64 MiB");
  // Within the limit the child is started (and its hang is its deadline);
  // a limit roomy enough for a sanitizer's runtime, whose cap on resident
  // memory stands in for it there.
  limits.address_space = std::uint64_t{1} << 30;
  limits.wall = std::chrono::milliseconds(300);
  EXPECT_EQ(OpenScene(big, {}, {}, nullptr, Misbehaving("hang", limits)).error,
            big.string() + ": the import took longer than its limit of 0.3 s");
}

TEST_F(ChildTest, AChildThatCannotStartIsAnError) {
  ChildSettings settings;
  settings.program = (dir_ / "no-such-program").string();
  const SceneReadResult result = ImportInChild(kData / "bunny.obj", {}, settings);
  EXPECT_EQ(result.error, "cannot start the import program");
}

TEST(ImportChildArgumentsTest, ReadBackAsWritten) {
  ImportOptions options;
  options.keep_units = true;
  options.edges = EdgeMode::Feature;
  options.crease_degrees = 0.1 + 0.2;  // not a short decimal
  options.up = UpAxis::PlusZ;
  std::string path;
  ImportOptions read;
  ASSERT_TRUE(ParseImportChildArguments(ImportChildArguments("--keep-units", options), path, read));
  EXPECT_EQ(path, "--keep-units");
  EXPECT_TRUE(read.keep_units);
  EXPECT_EQ(read.edges, EdgeMode::Feature);
  EXPECT_EQ(read.crease_degrees, 0.1 + 0.2);
  EXPECT_EQ(read.up, UpAxis::PlusZ);

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--import-child"},
                                             {"--other", "file"},
                                             {"--import-child", "file", "--edges", "some"},
                                             {"--import-child", "file", "--crease", "30x"},
                                             {"--import-child", "file", "--crease", "inf"},
                                             {"--import-child", "file", "--crease", "180.5"},
                                             {"--import-child", "file", "--up", "-w"},
                                             {"--import-child", "file", "--crease"},
                                             {"--import-child", "file", "--bogus"}}) {
    EXPECT_FALSE(ParseImportChildArguments(bad, path, read)) << bad.back();
  }
}

}  // namespace
}  // namespace wireview
