// The import child and its parent: a real child (this test binary, in its
// child mode) on real files, and on faults it is told to simulate.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "import/assimp_reader.hpp"
#include "import/child_process.hpp"
#include "import/import_child.hpp"
#include "import/open_scene.hpp"
#include "scene/builtin.hpp"
#include "scene/io/scene_text.hpp"
#include "support/scene_equal.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;

const fs::path kData = BUNNY_DATA;
const fs::path kFormats = BUNNY_FORMATS;

constexpr std::size_t kBunnyPoints = 1839;
constexpr std::size_t kBunnyEdges = 5511;
constexpr std::size_t kBunnyFeatureEdges = 357;  // at 30 degrees

std::size_t Links(const SceneTable& table) {
  std::size_t links = 0;
  for (const SceneObject& object : table) {
    for (std::size_t j = 0; j < object.Points.size(); ++j) links += object.Points[j].Links.targets().size();
  }
  return links;
}

class ChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("wireview-import-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    ::unsetenv("WIREVIEW_TEST_IMPORT_CHILD");
    fs::remove_all(dir);
  }

  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = dir / name;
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

  fs::path dir;
};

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
    EXPECT_EQ((*all.table)[0].Points.size(), kBunnyPoints);
    EXPECT_FALSE((*all.table)[1].Points.allocated());
    EXPECT_EQ(Links(*all.table), kBunnyEdges);
    const SceneReadResult features = OpenScene(path, feature);
    ASSERT_TRUE(features.ok()) << features.error;
    EXPECT_EQ((*features.table)[0].Points.size(), kBunnyPoints);
    EXPECT_EQ(Links(*features.table), kBunnyFeatureEdges);
  }
}

TEST_F(ChildTest, WhatTheChildWritesIsWhatTheConverterGives) {
  const std::string path = GridObj(120);
  ImportOptions options;
  options.edges = EdgeMode::Feature;
  options.crease_degrees = 12.5;
  const ModelReadResult model = ReadModelFile(path);
  ASSERT_TRUE(model.ok()) << model.error;
  const ConvertResult direct = ConvertMeshes(model.meshes, options);
  ASSERT_TRUE(direct.ok()) << direct.error;
  long last = 0;
  const ConvertResult child = ImportInChild(path, options, {}, [&](long points) {
    last = points;
    return true;
  });
  ASSERT_TRUE(child.ok()) << child.error;
  EXPECT_EQ(SceneDifference(*direct.table, *child.table), "");
  EXPECT_GT(last, 0);
  EXPECT_LE(last, 120 * 120);
}

TEST_F(ChildTest, TheCheckedInNativeBunnyIsWhatTheConverterGives) {
  const SceneReadResult native = OpenScene(kData / "bunny.wvs");
  ASSERT_TRUE(native.ok()) << native.error;
  const ModelReadResult model = ReadModelFile(kData / "bunny.obj");
  ASSERT_TRUE(model.ok()) << model.error;
  const ConvertResult converted = ConvertMeshes(model.meshes, {});
  ASSERT_TRUE(converted.ok()) << converted.error;
  EXPECT_EQ(SceneDifference(*native.table, *converted.table), "");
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
      {"babble", {milliseconds(1500), 60, 0}, "the import took longer than its limit of 1.5 s"},
      {"garbage", {}, "the import wrote a malformed scene (line 2: "},
      {"overrun",
       {milliseconds(60000), 60, std::uint64_t{1} << 30},
       "the import needs more memory than its limit of 1 GiB"},
  };
  const std::string path = kData / "bunny.obj";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    if (std::string(c.fault) == "overrun" && !AddressSpaceLimitApplies()) {
      std::printf("skipped: the address-space limit does not apply under AddressSanitizer\n");
      continue;
    }
    ::setenv("WIREVIEW_TEST_IMPORT_CHILD", c.fault, 1);
    ChildSettings settings;
    settings.limits = c.limits;
    const ConvertResult result = ImportInChild(path, {}, settings);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

TEST_F(ChildTest, ACancelledImportKillsTheChild) {
  // Cancelled while the child is silent...
  ::setenv("WIREVIEW_TEST_IMPORT_CHILD", "hang", 1);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const SceneReadResult hung = OpenScene(kData / "bunny.obj", {}, {}, &cancel);
  canceller.join();
  EXPECT_EQ(hung.error, (kData / "bunny.obj").string() + ": cancelled");

  // ...and by the progress callback while it writes.
  ::unsetenv("WIREVIEW_TEST_IMPORT_CHILD");
  const fs::path grid = GridObj(120);
  const SceneReadResult stopped = OpenScene(grid, {}, [](long) { return false; });
  EXPECT_EQ(stopped.error, grid.string() + ": cancelled");
}

TEST_F(ChildTest, BadFilesAreOneLineErrors) {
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
  const Case cases[] = {
      {"garbage.bin", garbage, "No suitable reader found"},
      {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n", "OBJ: vertex index out of range"},
      {"index.ply", ply_header + "3 0 1 7\n", "Validation failed"},
      {"negative.ply", ply_header + "3 0 -1 2\n", "Validation failed"},
      {"truncated.stl", "solid x\nfacet normal 0 0 1\n outer loop\n vertex 0 0 0\n", "STL: "},
      {"empty.obj", "", "OBJ-file is too small"},
      {"nothing.obj", "# no vertices at all\n\n", "Validation failed: aiScene::mNumMeshes is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(c.name, c.content);
    const SceneReadResult result = OpenScene(path);
    EXPECT_FALSE(result.ok());
    const std::string prefix = path.string() + ": " + c.error;
    EXPECT_EQ(result.error.substr(0, prefix.size()), prefix) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

TEST_F(ChildTest, NativeFilesAreKnownByTheirFirstLine) {
  // The built-in scene under a model's name is still read as a native file.
  SceneTable builtin;
  BuildScene(builtin);
  std::ostringstream text;
  WriteSceneText(builtin, text);
  const SceneReadResult native = OpenScene(Write("scene.obj", text.str()));
  ASSERT_TRUE(native.ok()) << native.error;
  EXPECT_EQ(SceneDifference(*native.table, builtin), "");

  const fs::path bad =
      Write("bad.wvs", std::string(kSceneTextHeader) + "\nobject 0 \"x\" visible 0 0 0\nlink 0 1\n");
  const SceneReadResult failed = OpenScene(bad);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error.substr(0, bad.string().size() + 3), bad.string() + ":3:") << failed.error;
  EXPECT_EQ(failed.line, 3);

  EXPECT_EQ(OpenScene(dir / "missing.obj").error,
            (dir / "missing.obj").string() + ": cannot open: No such file or directory");
  EXPECT_EQ(OpenScene(dir).error, dir.string() + ": is a directory");

  // Written on a system with CRLF line ends, it is still a native file.
  std::string crlf;
  for (const char c : text.str()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const SceneReadResult windows = OpenScene(Write("crlf.wvs", crlf));
  ASSERT_TRUE(windows.ok()) << windows.error;
  EXPECT_EQ(SceneDifference(*windows.table, builtin), "");
}

// Only a regular file is a scene: a FIFO without a writer would block the
// open for ever, a device may never end.
TEST_F(ChildTest, SomethingThatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenScene(fifo).error, fifo.string() + ": not a regular file");
  EXPECT_EQ(OpenScene("/dev/zero").error, "/dev/zero: not a regular file");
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
}

TEST_F(ChildTest, AChildThatCannotStartIsAnError) {
  ChildSettings settings;
  settings.program = (dir / "no-such-program").string();
  const ConvertResult result = ImportInChild(kData / "bunny.obj", {}, settings);
  EXPECT_EQ(result.error, "cannot start the import program");
}

TEST(ImportChildArgumentsTest, ReadBackAsWritten) {
  ImportOptions options;
  options.keep_units = true;
  options.edges = EdgeMode::Feature;
  options.crease_degrees = 0.1 + 0.2;  // not a short decimal
  std::string path;
  ImportOptions read;
  ASSERT_TRUE(ParseImportChildArguments(ImportChildArguments("--keep-units", options), path, read));
  EXPECT_EQ(path, "--keep-units");
  EXPECT_TRUE(read.keep_units);
  EXPECT_EQ(read.edges, EdgeMode::Feature);
  EXPECT_EQ(read.crease_degrees, 0.1 + 0.2);

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--import-child"},
                                             {"--other", "file"},
                                             {"--import-child", "file", "--edges", "some"},
                                             {"--import-child", "file", "--crease", "30x"},
                                             {"--import-child", "file", "--crease", "inf"},
                                             {"--import-child", "file", "--crease"},
                                             {"--import-child", "file", "--bogus"}}) {
    EXPECT_FALSE(ParseImportChildArguments(bad, path, read)) << bad.back();
  }
}

}  // namespace
}  // namespace wireview
