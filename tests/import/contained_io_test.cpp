// The import child's file system: a model's references stay inside its
// folder. Each attack is made with small handmade files in a scratch folder
// and read by the import library itself; a buffer of recognisable numbers
// outside the folder proves that none of them reach the scene, while the
// same buffer inside the folder does.
#include "import/contained_io.hpp"

#include <assimp/scene.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;
using test_support::WriteFile;

// The folder comes from the ASSIMP_MODELS macro, which has to be a string the build defines. Only
// the collection test at the end uses it, and that test skips itself when the folder is absent.
const fs::path kModels = ASSIMP_MODELS;

// The value every coordinate of the test buffer holds.
constexpr float kMark = 1234.5F;

// Three vertices whose coordinates are all kMark, then the indices of one
// triangle: what the glTF files below refer to.
std::string MarkBuffer() {
  // The result is 44 bytes: nine floats make 36, then three 16-bit indices make 6 and two bytes
  // pad. Gltf() hard-codes the offset 36 and the lengths 36 and 6, so a change to this layout has
  // to be made there too.
  std::string bytes;
  for (int i = 0; i < 9; ++i) {
    char raw[4];
    std::memcpy(raw, &kMark, 4);
    bytes.append(raw, 4);
  }
  // The explicit length of 8 is needed because the literal begins with a zero byte: taken as a C
  // string it would be empty.
  bytes.append(std::string("\0\0\1\0\2\0\0\0", 8));  // 0, 1, 2 as 16-bit indices, padded
  return bytes;
}

// Standard base64 with padding, three bytes to four digits, so that a buffer can be written
// straight into a data URI.
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    // The last group may hold one or two bytes. The 44 bytes of MarkBuffer() end with n = 2, which
    // gives three digits and one '='.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      // The cast to unsigned char stops bytes above 0x7F from being sign-extended over the rest of
      // the group. Missing bytes count as zero, so the bits kept are in the same place in a short
      // group.
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
    }
    // Takes six bits at a time from the top of the 24-bit group: shifts of 18, 12, 6 and 0. A
    // group of n bytes fills n + 1 digits, hence k <= n rather than k < n.
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kDigits[group >> (18 - 6 * k) & 63] : '=');
  }
  return out;
}

// A glTF 2.0 model of one triangle whose buffer is at `uri`.
std::string Gltf(const std::string& uri) {
  // The declared byteLength is taken from the real buffer, padding included. The uri is put into
  // the JSON without escaping, so it must hold no quotes or backslashes.
  const std::size_t length = MarkBuffer().size();
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
         R"("buffers":[{"uri":")" +
         uri + R"(","byteLength":)" + std::to_string(length) +
         R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
         R"({"buffer":0,"byteOffset":36,"byteLength":6}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
         R"("min":[1234.5,1234.5,1234.5],"max":[1234.5,1234.5,1234.5]},)"
         R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

// An OBJ triangle whose material comes from `library`.
std::string Obj(const std::string& library) {
  // The face names the material "marked", so the colour shows up in the scene only if the library
  // file was really read.
  return "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl marked\nf 1 2 3\n";
}

// A material of a colour no default has.
const std::string kMarkedMaterial = "newmtl marked\nKd 0.25 0.5 0.75\n";

// Every coordinate of every mesh of `scene`.
std::vector<float> Coordinates(const aiScene* scene) {
  std::vector<float> values;
  // A failed import gives an empty list, so HasMark() and AllMark() both answer false for a null
  // scene.
  if (scene == nullptr) return values;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      values.insert(values.end(), {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
    }
  }
  return values;
}

// True if even one coordinate leaked into the scene; the refusal tests use it because a partly
// read buffer would count as a leak as well. The exact comparison works because 1234.5 has an
// exact float value that is copied, not computed.
bool HasMark(const aiScene* scene) {
  const std::vector<float> values = Coordinates(scene);
  return std::find(values.begin(), values.end(), kMark) != values.end();
}

bool AllMark(const aiScene* scene) {
  const std::vector<float> values = Coordinates(scene);
  // Three vertices of three coordinates make nine. The size check also matters for an empty list,
  // for which all_of alone would return true.
  return values.size() == 9 && std::all_of(values.begin(), values.end(), [](float v) { return v == kMark; });
}

// Whether any material of `scene` has the marked material's diffuse colour.
bool HasMarkedMaterial(const aiScene* scene) {
  if (scene == nullptr) return false;
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    aiColor4D colour;
    // The three components are binary fractions (1/4, 1/2, 3/4) that a float holds exactly, so
    // they can be compared with == after being parsed from text.
    if (scene->mMaterials[i]->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == aiReturn_SUCCESS && colour.r == 0.25F &&
        colour.g == 0.5F && colour.b == 0.75F)
      return true;
  }
  return false;
}

// Keeps the order of the refusals and drops their reasons, so a test can compare the whole list
// with the paths it expects in one step.
std::vector<std::string> Paths(const std::vector<RefusedFile>& refused) {
  std::vector<std::string> paths;
  for (const RefusedFile& file : refused) paths.push_back(file.path);
  return paths;
}

// Sets the current directory for the life of the object.
class InDirectory {
 public:
  // The member initialiser saves the old directory before the body changes it; the other way
  // round, the destructor would return to dir.
  explicit InDirectory(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(before_); }
  // A copy would restore the directory a second time, at a moment of its own.
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path before_;
};

// The model's folder (`model`) and a folder beside it (`outside`) that holds
// a buffer of marked numbers, a material and a FIFO.
class ContainedIoTest : public test_support::ScratchTest {
 protected:
  ContainedIoTest() : ScratchTest("wireview-contained-") {}
  void SetUp() override {
    // The base class has to set up first, since both folders below are placed in its dir_.
    ScratchTest::SetUp();
    model_ = dir_ / "model";
    outside_ = dir_ / "outside";
    // Makes model_ and its subfolder in one call. The models themselves, and any links or FIFOs,
    // are written by each test.
    fs::create_directories(model_ / "sub");
    fs::create_directories(outside_);
    // The bait exists for every test, so a refusal below cannot be mistaken for a file that is
    // merely missing.
    WriteFile(outside_ / "evil.bin", MarkBuffer());
    WriteFile(outside_ / "evil.mtl", kMarkedMaterial);
  }

  // Reads `path` (as given) through a ContainedIOSystem for it; `read_io` is the
  // importer's, valid while `importer` lives.
  const aiScene* Read(const std::string& path) {
    // The importer takes ownership of the handler and deletes the one it replaces. Each Read()
    // therefore starts with an empty list of refusals, and pointers into the previous system are
    // dead.
    read_io_ = new ContainedIOSystem(path);
    importer_.SetIOHandler(read_io_);
    // Flags of 0 ask for no post-processing, so the coordinates arrive as the file has them. The
    // scene belongs to importer_ and lasts until the next Read() or the end of the fixture.
    return importer_.ReadFile(path, 0);
  }

  fs::path model_;
  fs::path outside_;
  Assimp::Importer importer_;
  // A borrowed pointer to the handler of the latest Read(), null before the first one. It must not
  // be deleted here, because importer_ owns the object.
  ContainedIOSystem* read_io_ = nullptr;
};

// ---- The mechanism: the same model loads the marked values from inside.

TEST_F(ContainedIoTest, BufferInsideTheFolderLoads) {
  WriteFile(model_ / "evil.bin", MarkBuffer());
  WriteFile(model_ / "m.gltf", Gltf("evil.bin"));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_TRUE(AllMark(scene));
  // An ordinary import must leave no refusals behind, whatever files the library probes for along
  // the way.
  EXPECT_TRUE(read_io_->refused().empty());
}

TEST_F(ContainedIoTest, BufferInASubfolderLoads) {
  WriteFile(model_ / "sub" / "evil.bin", MarkBuffer());
  WriteFile(model_ / "m.gltf", Gltf("sub/evil.bin"));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_TRUE(AllMark(scene));
}

TEST_F(ContainedIoTest, EmbeddedDataUriLoads) {
  // The buffer travels inside the model as base64, so no evil.bin is written in the model's
  // folder, and the import must not cause a refusal.
  WriteFile(model_ / "m.gltf", Gltf("data:application/octet-stream;base64," + Base64(MarkBuffer())));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_TRUE(AllMark(scene));
  EXPECT_TRUE(read_io_->refused().empty());
}

TEST_F(ContainedIoTest, SymlinkThatStaysInsideLoads) {
  WriteFile(model_ / "sub" / "real.bin", MarkBuffer());
  // A relative link target is resolved from the folder that holds the link, so this leads to
  // model/sub/real.bin. What counts is where the link ends, not that it is a link.
  fs::create_symlink("sub/real.bin", model_ / "link.bin");
  WriteFile(model_ / "m.gltf", Gltf("link.bin"));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_TRUE(AllMark(scene));
}

TEST_F(ContainedIoTest, ModelGivenByARelativePathLoads) {
  WriteFile(model_ / "evil.bin", MarkBuffer());
  WriteFile(model_ / "m.gltf", Gltf("evil.bin"));
  {
    // Each block changes directory on its own; the destructor puts the old one back before the
    // next block begins.
    InDirectory here(dir_);
    const aiScene* scene = Read("model/m.gltf");
    ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
    EXPECT_TRUE(AllMark(scene));
  }
  {
    InDirectory here(model_);
    // A bare name has no folder part, so the model's folder has to be taken from the current
    // directory.
    const aiScene* scene = Read("m.gltf");
    ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
    EXPECT_TRUE(AllMark(scene));
  }
  {
    InDirectory here(model_ / "sub");
    // Here the model's folder lies above the current directory: the ".." in the model's own path
    // must not be held against it.
    const aiScene* scene = Read("../m.gltf");
    ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
    EXPECT_TRUE(AllMark(scene));
  }
}

TEST_F(ContainedIoTest, MaterialInsideTheFolderLoads) {
  WriteFile(model_ / "good.mtl", kMarkedMaterial);
  WriteFile(model_ / "m.obj", Obj("good.mtl"));
  const aiScene* scene = Read((model_ / "m.obj").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_TRUE(HasMarkedMaterial(scene));
}

// ---- The attacks.

// Without the contained file system the library follows a ".." out of the
// folder: the attack below is real.
TEST_F(ContainedIoTest, WithoutItTheLibraryReadsOutside) {
  WriteFile(model_ / "m.gltf", Gltf("../outside/evil.bin"));
  // A plain importer uses the library's default file system. If this test stopped loading the
  // marks, the refusal tests that follow would prove nothing.
  Assimp::Importer plain;
  const aiScene* scene = plain.ReadFile((model_ / "m.gltf").string(), 0);
  ASSERT_NE(scene, nullptr) << plain.GetErrorString();
  EXPECT_TRUE(AllMark(scene));
}

TEST_F(ContainedIoTest, DotDotThatClimbsOutIsRefused) {
  WriteFile(model_ / "m.gltf", Gltf("../outside/evil.bin"));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  EXPECT_FALSE(HasMark(scene));
  // A glTF model without its buffer cannot be imported at all, unlike an OBJ model without its
  // materials.
  EXPECT_EQ(scene, nullptr);
  // Joining paths does not tidy them, so this keeps the ".." in "model/../outside/evil.bin". The
  // refusal is expected to show the path as the library asked for it, not its resolved form.
  const std::string asked = (model_ / "../outside/evil.bin").string();
  // An exact list: the file appears once and nothing else was refused. ASSERT is used because the
  // next line reads element 0.
  ASSERT_EQ(Paths(read_io_->refused()), std::vector<std::string>{asked});
  EXPECT_EQ(read_io_->refused()[0].why, Refusal::Outside);
}

TEST_F(ContainedIoTest, ClimbThroughASubfolderIsRefused) {
  // The path first goes into a folder that exists, then climbs two levels: model/sub, model, the
  // scratch folder, outside. Looking only for a leading ".." would miss it.
  WriteFile(model_ / "m.gltf", Gltf("sub/../../outside/evil.bin"));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  EXPECT_FALSE(HasMark(scene));
  EXPECT_EQ(Paths(read_io_->refused()),
            std::vector<std::string>{(model_ / "sub/../../outside/evil.bin").string()});
}

// The library puts the model's folder in front of an absolute buffer path,
// unless the model is given by its bare name: then the path goes to the file
// system as it is.
TEST_F(ContainedIoTest, AbsoluteBufferPathOutsideIsRefused) {
  const std::string target = (outside_ / "evil.bin").string();
  WriteFile(model_ / "m.gltf", Gltf(target));
  // Being in the model's folder is what allows the bare name "m.gltf" below, and with it the
  // untouched absolute path.
  InDirectory here(model_);
  {
    Assimp::Importer plain;
    // A control run with the default file system. If the library's handling of absolute paths
    // changes, this fails first with its own message, rather than letting the check below pass for
    // the wrong reason.
    ASSERT_TRUE(AllMark(plain.ReadFile("m.gltf", 0))) << "the library no longer reads it as it is";
  }
  const aiScene* scene = Read("m.gltf");
  EXPECT_FALSE(HasMark(scene));
  const std::vector<std::string> refused = Paths(read_io_->refused());
  // Only requires the target to be among the refusals, so other paths the library may try do not
  // matter.
  EXPECT_NE(std::find(refused.begin(), refused.end(), target), refused.end());
}

TEST_F(ContainedIoTest, AbsoluteMaterialLibraryOutsideIsRefused) {
  const std::string target = (outside_ / "evil.mtl").string();
  WriteFile(model_ / "m.obj", Obj(target));
  InDirectory here(model_);
  {
    Assimp::Importer plain;
    // The same control as for the buffer: the marked colour must be reachable without containment
    // before its absence means anything.
    ASSERT_TRUE(HasMarkedMaterial(plain.ReadFile("m.obj", 0))) << "the library no longer reads it as it is";
  }
  const aiScene* scene = Read("m.obj");
  // The OBJ reader goes on without its materials.
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_EQ(scene->mNumMeshes, 1U);
  EXPECT_FALSE(HasMarkedMaterial(scene));
  const std::vector<std::string> refused = Paths(read_io_->refused());
  EXPECT_NE(std::find(refused.begin(), refused.end(), target), refused.end());
}

TEST_F(ContainedIoTest, MaterialLibraryThatClimbsOutIsRefused) {
  WriteFile(model_ / "m.obj", Obj("../outside/evil.mtl"));
  const aiScene* scene = Read((model_ / "m.obj").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  // The triangle still loads, so the missing colour and the recorded refusal are the evidence
  // here, not a null scene.
  EXPECT_FALSE(HasMarkedMaterial(scene));
  const std::vector<std::string> refused = Paths(read_io_->refused());
  EXPECT_NE(std::find(refused.begin(), refused.end(), (model_ / "../outside/evil.mtl").string()),
            refused.end());
}

TEST_F(ContainedIoTest, SymlinkThatLeadsOutIsRefused) {
  fs::create_symlink(outside_ / "evil.bin", model_ / "link.bin");
  // This target is relative to the link's own folder: "../outside" from model leads to the folder
  // beside it.
  fs::create_symlink("../outside", model_ / "linked");
  WriteFile(model_ / "m.gltf", Gltf("link.bin"));
  WriteFile(model_ / "n.gltf", Gltf("linked/evil.bin"));
  const aiScene* scene = Read((model_ / "m.gltf").string());
  EXPECT_FALSE(HasMark(scene));
  // The refusal names the link that was asked for, not the file it points to.
  EXPECT_EQ(Paths(read_io_->refused()), std::vector<std::string>{(model_ / "link.bin").string()});
  // A symlinked folder leads out the same way.
  scene = Read((model_ / "n.gltf").string());
  EXPECT_FALSE(HasMark(scene));
  // The list holds only this second file, because Read() installed a fresh system.
  EXPECT_EQ(Paths(read_io_->refused()), std::vector<std::string>{(model_ / "linked/evil.bin").string()});
}

// Runs `work` on its own thread; if it has not finished within a few seconds
// (it waits on the FIFO), fails, and lets it go by opening and closing the
// FIFO's other end for as long as it keeps waiting.
template <typename Work>
void FinishesPromptly(const fs::path& fifo, Work work) {
  // The future of std::async waits for its thread when destroyed, so a reader left stuck on the
  // FIFO would hang the whole test run. That is why the loop below has to free it before
  // returning.
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
  ADD_FAILURE() << "waited on the FIFO " << fifo;
  // Repeats because the work may open the FIFO again after being let go once; each round gives it
  // 50 ms to finish.
  do {
    // With O_NONBLOCK, opening for writing fails at once when no reader is there, so this thread
    // cannot get stuck as well. When a reader is waiting, the open succeeds and releases it, and
    // the close then gives it end of file.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  } while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
}

TEST_F(ContainedIoTest, FifoInTheFolderIsRefusedWithoutBlocking) {
  const fs::path fifo = model_ / "fifo.bin";
  // Opening a FIFO for reading normally blocks until a writer comes, and no test provides one up
  // front. A check made only after a plain open would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(model_ / "m.gltf", Gltf("fifo.bin"));
  // Capturing by reference is sound because FinishesPromptly() returns only once the work is done,
  // which also makes read_io_ ready to be read afterwards.
  FinishesPromptly(fifo, [&] {
    const aiScene* scene = Read((model_ / "m.gltf").string());
    EXPECT_EQ(scene, nullptr);
  });
  ASSERT_EQ(Paths(read_io_->refused()), std::vector<std::string>{fifo.string()});
  // The FIFO lies inside the folder, so its kind is the only ground for refusing it.
  EXPECT_EQ(read_io_->refused()[0].why, Refusal::NotRegularFile);
}

TEST_F(ContainedIoTest, FifoOutsideIsRefusedAsOutsideWithoutBlocking) {
  const fs::path fifo = outside_ / "fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(model_ / "m.gltf", Gltf("../outside/fifo.bin"));
  FinishesPromptly(fifo, [&] { EXPECT_EQ(Read((model_ / "m.gltf").string()), nullptr); });
  ASSERT_EQ(Paths(read_io_->refused()), std::vector<std::string>{(model_ / "../outside/fifo.bin").string()});
  // Both reasons would apply to this file; its place takes precedence over its kind.
  EXPECT_EQ(read_io_->refused()[0].why, Refusal::Outside);
}

TEST_F(ContainedIoTest, FifoAsMaterialLibraryIsRefusedWithoutBlocking) {
  const fs::path fifo = model_ / "fifo.mtl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(model_ / "m.obj", Obj("fifo.mtl"));
  FinishesPromptly(fifo, [&] {
    const aiScene* scene = Read((model_ / "m.obj").string());
    // The OBJ reader carries on without the material library, so the scene is expected here, where
    // the glTF case gives null.
    EXPECT_NE(scene, nullptr);
  });
  EXPECT_EQ(Paths(read_io_->refused()), std::vector<std::string>{fifo.string()});
}

// ---- The file system itself.

TEST_F(ContainedIoTest, AdmitsRegularFilesAtOrBelowTheRoot) {
  WriteFile(model_ / "m.obj", "v 0 0 0\n");
  WriteFile(model_ / "sub" / "a.bin", "abc");
  // A sibling whose name merely begins with the root's name: a plain string comparison of "model"
  // with "modelx/a.bin" would let it in.
  fs::create_directories(dir_ / "modelx");
  WriteFile(dir_ / "modelx" / "a.bin", "abc");
  ContainedIOSystem io((model_ / "m.obj").string());
  // The root is held in canonical form, so links in the path to the scratch folder are already
  // resolved when other files are compared with it.
  EXPECT_EQ(io.root(), fs::canonical(model_).string());
  EXPECT_TRUE(io.Exists((model_ / "m.obj").string()));
  EXPECT_TRUE(io.Exists((model_ / "sub/a.bin").string()));
  // Dots that stay inside are allowed: sub, back to model, sub again, then a.bin.
  EXPECT_TRUE(io.Exists((model_ / "sub/../sub/./a.bin").string()));
  // Component by component: the root's name as a prefix is not enough.
  EXPECT_FALSE(io.Exists((dir_ / "modelx/a.bin").string()));
  // This is the same file as on the line before, spelled through "..". It is refused again but
  // adds no second entry to the list checked below.
  EXPECT_FALSE(io.Exists((model_ / "../modelx/a.bin").string()));
  EXPECT_FALSE(io.Exists("/etc/passwd"));
  EXPECT_EQ(io.Open("/etc/passwd", "rb"), nullptr);
  // Missing files and folders are simply not there: nothing is refused.
  EXPECT_FALSE(io.Exists((model_ / "missing.bin").string()));
  // A folder does not count as an existing file, even inside the root, but asking for it is not a
  // refusal.
  EXPECT_FALSE(io.Exists((model_ / "sub").string()));
  // A missing file outside is not recorded either: a refusal needs something there to refuse.
  EXPECT_FALSE(io.Exists((outside_ / "missing.bin").string()));
  // Each file once, as first asked for.
  EXPECT_EQ(Paths(io.refused()), (std::vector<std::string>{(dir_ / "modelx/a.bin").string(), "/etc/passwd"}));
  EXPECT_EQ(io.refused()[0].why, Refusal::Outside);
}

TEST_F(ContainedIoTest, DevicesAreRefused) {
  // A device cannot be made without privileges: one reached through a link.
  WriteFile(model_ / "m.obj", "v 0 0 0\n");
  fs::create_symlink("/dev/zero", model_ / "zero");
  for (const fs::path& device : {fs::path("/dev/zero"), model_ / "zero"}) {
    // A new system for each device, so that the list holds just the one path being tested.
    ContainedIOSystem io((model_ / "m.obj").string());
    EXPECT_FALSE(io.Exists(device.string()));
    EXPECT_EQ(io.Open(device.string(), "rb"), nullptr);
    ASSERT_EQ(Paths(io.refused()), std::vector<std::string>{device.string()});
    // The link sits in the model's folder but ends in /dev, so both names are refused for their
    // place, before their kind matters.
    EXPECT_EQ(io.refused()[0].why, Refusal::Outside);
  }
}

TEST_F(ContainedIoTest, SocketInTheFolderIsRefused) {
  WriteFile(model_ / "m.obj", "v 0 0 0\n");
  // A socket file made by binding: refused as not a regular file.
  const fs::path socket_path = model_ / "s";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array, and the strict comparison leaves room for the terminating zero that
  // strcpy writes. A very long scratch path fails here instead of overrunning it.
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding is what creates the socket's file; the file remains after the descriptor is closed.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ContainedIOSystem io((model_ / "m.obj").string());
  EXPECT_FALSE(io.Exists(socket_path.string()));
  ::close(fd);
  ASSERT_EQ(io.refused().size(), 1U);
  EXPECT_EQ(io.refused()[0].why, Refusal::NotRegularFile);
}

TEST_F(ContainedIoTest, ModelSymlinkedFromElsewhereIsAdmitted) {
  WriteFile(outside_ / "real.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // The link leads out of the folder, which is refused for references, but this one is the model
  // the caller named.
  fs::create_symlink(outside_ / "real.obj", model_ / "m.obj");
  const aiScene* scene = Read((model_ / "m.obj").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_EQ(scene->mNumMeshes, 1U);
  EXPECT_TRUE(read_io_->refused().empty());
  // The same file by its own path is the model too; its neighbours are not.
  EXPECT_TRUE(read_io_->Exists((outside_ / "real.obj").string()));
  // Admitting the model's real file does not open up its folder: evil.bin lies right beside it and
  // is still refused.
  EXPECT_FALSE(read_io_->Exists((outside_ / "evil.bin").string()));
}

TEST_F(ContainedIoTest, OnlyReads) {
  WriteFile(model_ / "m.obj", "v 0 0 0\n");
  ContainedIOSystem io((model_ / "m.obj").string());
  // Every mode here could write, apart from the empty one, which names no mode at all. "r+" and
  // "rb+" start with r, so checking the first letter is not enough.
  for (const char* mode : {"wb", "w", "wt", "ab", "r+", "rb+", ""}) {
    EXPECT_EQ(io.Open((model_ / "m.obj").string(), mode), nullptr) << mode;
    EXPECT_EQ(io.Open((model_ / "new.obj").string(), mode), nullptr) << mode;
  }
  // Unchanged contents show that no "w" mode truncated the file before being turned down.
  EXPECT_EQ(test_support::ReadFile(model_ / "m.obj"), "v 0 0 0\n");
  EXPECT_FALSE(fs::exists(model_ / "new.obj"));
  for (const char* mode : {"r", "rb", "rt"}) {
    Assimp::IOStream* stream = io.Open((model_ / "m.obj").string(), mode);
    ASSERT_NE(stream, nullptr) << mode;
    // A stream opened for reading accepts the call and reports zero items written.
    EXPECT_EQ(stream->Write("x", 1, 1), 0U);
    io.Close(stream);
  }
  EXPECT_FALSE(io.DeleteFile((model_ / "m.obj").string()));
  EXPECT_TRUE(fs::exists(model_ / "m.obj"));
  EXPECT_FALSE(io.CreateDirectory((model_ / "made").string()));
  EXPECT_FALSE(fs::exists(model_ / "made"));
  // The current directory belongs to the whole process, so the test compares it before and after,
  // not just the return value.
  const fs::path here = fs::current_path();
  EXPECT_FALSE(io.ChangeDirectory(outside_.string()));
  EXPECT_EQ(fs::current_path(), here);
  EXPECT_EQ(io.getOsSeparator(), '/');
}

TEST_F(ContainedIoTest, StreamReadsSeeksAndTells) {
  WriteFile(model_ / "m.bin", "0123456789");
  ContainedIOSystem io((model_ / "m.bin").string());
  std::unique_ptr<Assimp::IOStream> stream(io.Open((model_ / "m.bin").string(), "rb"));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->FileSize(), 10U);
  char buffer[16] = {};
  // Read() takes the item size and then the count, and returns whole items: one item of four bytes
  // gives 1, not 4.
  EXPECT_EQ(stream->Read(buffer, 4, 1), 1U);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream->Tell(), 4U);
  // Whole items only: three of four bytes, two fit; the position moves on
  // by the bytes read, as fread's does.
  EXPECT_EQ(stream->Read(buffer, 4, 3), 1U);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(stream->Tell(), 10U);
  EXPECT_EQ(stream->Read(buffer, 1, 1), 0U);
  // An item size of zero has to return 0 and must not end in a division by zero.
  EXPECT_EQ(stream->Read(buffer, 0, 5), 0U);

  EXPECT_EQ(stream->Seek(3, aiOrigin_SET), aiReturn_SUCCESS);
  EXPECT_EQ(stream->Tell(), 3U);
  // The position just past the last byte is allowed; one further is not, and a failed seek leaves
  // the position where it was.
  EXPECT_EQ(stream->Seek(10, aiOrigin_SET), aiReturn_SUCCESS);
  EXPECT_EQ(stream->Seek(11, aiOrigin_SET), aiReturn_FAILURE);
  EXPECT_EQ(stream->Tell(), 10U);
  EXPECT_EQ(stream->Seek(0, aiOrigin_END), aiReturn_SUCCESS);
  EXPECT_EQ(stream->Tell(), 10U);
  // Ten bytes minus four gives position 6.
  EXPECT_EQ(stream->Seek(4, aiOrigin_END), aiReturn_SUCCESS);  // counted back from the end
  EXPECT_EQ(stream->Tell(), 6U);
  // The offset is unsigned, so -2 arrives as a huge number and has to be read as signed: 10 - 2 =
  // 8. From the end, both signs thus move backwards.
  EXPECT_EQ(stream->Seek(static_cast<size_t>(-2), aiOrigin_END), aiReturn_SUCCESS);  // or negative
  EXPECT_EQ(stream->Tell(), 8U);
  // Eleven back from the end of ten bytes would lie before the start. The position stays at 8,
  // which the next seek relies on: 8 + 2 = 10.
  EXPECT_EQ(stream->Seek(11, aiOrigin_END), aiReturn_FAILURE);
  EXPECT_EQ(stream->Seek(2, aiOrigin_CUR), aiReturn_SUCCESS);
  EXPECT_EQ(stream->Tell(), 10U);
  EXPECT_EQ(stream->Seek(1, aiOrigin_CUR), aiReturn_FAILURE);
  EXPECT_EQ(stream->Seek(static_cast<size_t>(-3), aiOrigin_CUR), aiReturn_SUCCESS);
  EXPECT_EQ(stream->Tell(), 7U);
  // From 7, going back 8 would give -1; the seek has to fail without wrapping round.
  EXPECT_EQ(stream->Seek(static_cast<size_t>(-8), aiOrigin_CUR), aiReturn_FAILURE);
  EXPECT_EQ(stream->Tell(), 7U);
  EXPECT_EQ(stream->Read(buffer, 1, 3), 3U);
  EXPECT_EQ(std::string(buffer, 3), "789");
}

TEST_F(ContainedIoTest, RefusalsAreRecordedOnceAndCapped) {
  WriteFile(model_ / "m.obj", "v 0 0 0\n");
  ContainedIOSystem io((model_ / "m.obj").string());
  const std::string evil = (outside_ / "evil.bin").string();
  EXPECT_FALSE(io.Exists(evil));
  EXPECT_EQ(io.Open(evil, "rb"), nullptr);
  EXPECT_FALSE(io.Exists(evil));
  // Three requests for one file, through either method, leave a single entry.
  EXPECT_EQ(Paths(io.refused()), std::vector<std::string>{evil});
  fs::create_directories(outside_ / "many");
  for (int i = 0; i < 100; ++i) {
    WriteFile(outside_ / "many" / std::to_string(i), "x");
    EXPECT_FALSE(io.Exists((outside_ / "many" / std::to_string(i)).string()));
  }
  // With evil.bin, 101 different files have been refused by now, more than the list accepts; the
  // rest are still refused but not recorded.
  ASSERT_EQ(io.refused().size(), ContainedIOSystem::kMaxRefused);
  // evil.bin takes the first place, and the files numbered 0 to kMaxRefused - 2 take the others.
  // The earliest refusals are kept and later ones dropped.
  EXPECT_EQ(io.refused().back().path,
            (outside_ / "many" / std::to_string(ContainedIOSystem::kMaxRefused - 2)).string());

  // A long path is cut, never inside a UTF-8 sequence.
  for (std::size_t shift = 0; shift < 2; ++shift) {
    ContainedIOSystem fresh((model_ / "m.obj").string());
    // The name is 100 two-byte characters, 200 bytes in all, with an extra x in the second round
    // to change where the sequences start.
    const std::string name = std::string(shift, 'x') + [] {
      std::string e;
      for (int i = 0; i < 100; ++i) e += "\xC3\xA9";
      return e;
    }();
    // The folder must exist, since each "name/.." in the path below has to step through a real
    // folder for the whole to resolve to evil.bin.
    fs::create_directories(outside_ / name);
    std::string deep = outside_.string();
    while (deep.size() < 1200) deep += "/" + name + "/..";
    deep += "/evil.bin";
    EXPECT_FALSE(fresh.Exists(deep));
    ASSERT_EQ(fresh.refused().size(), 1U);
    const std::string& cut = fresh.refused()[0].path;
    EXPECT_LE(cut.size(), ContainedIOSystem::kMaxRefusedPathBytes);
    // The sequences are two bytes long, so backing off to a boundary costs at most one byte.
    EXPECT_GE(cut.size(), ContainedIOSystem::kMaxRefusedPathBytes - 1);
    EXPECT_EQ(deep.compare(0, cut.size(), cut), 0);
    // UTF-8 continuation bytes have 10 as their top bits. If the first byte left out is not one of
    // them, the cut fell between characters.
    EXPECT_NE(static_cast<unsigned char>(deep[cut.size()]) & 0xC0, 0x80) << "cut inside a sequence";
  }
}

TEST_F(ContainedIoTest, ComparesPathsByTheFilesTheyName) {
  WriteFile(model_ / "a.bin", "x");
  WriteFile(model_ / "b.bin", "x");
  ContainedIOSystem io((model_ / "a.bin").string());
  EXPECT_TRUE(io.ComparePaths((model_ / "a.bin").string(), (model_ / "sub/../a.bin").string()));
  EXPECT_FALSE(io.ComparePaths((model_ / "a.bin").string(), (model_ / "b.bin").string()));
  // Letter case matters: "A.bin" was never created and must not be taken for "a.bin".
  EXPECT_FALSE(io.ComparePaths((model_ / "A.bin").string(), (model_ / "a.bin").string()));
  // Files that do not exist cannot be resolved, yet the same text still counts as the same path.
  EXPECT_TRUE(io.ComparePaths("missing", "missing"));
  EXPECT_FALSE(io.ComparePaths("missing", "other"));
}

TEST_F(ContainedIoTest, CountsTheModelBytesRead) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "v " + std::to_string(i) + " 0 0\n";
  text += "f 1 2 3\n";
  WriteFile(model_ / "m.obj", text);
  WriteFile(model_ / "other.bin", std::string(100000, 'x'));
  {
    ContainedIOSystem io((model_ / "m.obj").string());
    // The size is known as soon as the system is built, before anything is opened.
    EXPECT_EQ(io.model_size(), text.size());
    EXPECT_EQ(io.model_bytes_read(), 0U);
    std::unique_ptr<Assimp::IOStream> stream(io.Open((model_ / "m.obj").string(), "rb"));
    std::string buffer(100, '\0');
    stream->Read(buffer.data(), 1, 100);
    EXPECT_EQ(io.model_bytes_read(), 100U);
    // Another opening that reads less, and another file, do not count.
    std::unique_ptr<Assimp::IOStream> again(io.Open((model_ / "m.obj").string(), "rb"));
    again->Read(buffer.data(), 1, 10);
    std::unique_ptr<Assimp::IOStream> other(io.Open((model_ / "other.bin").string(), "rb"));
    other->Read(buffer.data(), 1, 100);
    other->Read(buffer.data(), 1, 100);
    // The count is that of the opening that read furthest, not a sum: adding the second opening
    // would give 110, and the other file 200 more.
    EXPECT_EQ(io.model_bytes_read(), 100U);
  }
  const aiScene* scene = Read((model_ / "m.obj").string());
  ASSERT_NE(scene, nullptr) << importer_.GetErrorString();
  EXPECT_EQ(read_io_->model_size(), text.size());
  // However often the library opens the model while importing it, the count ends at exactly the
  // model's size.
  EXPECT_EQ(read_io_->model_bytes_read(), text.size());
}

// ---- UTF-16 text.

std::string Utf16(const std::string& ascii, bool little) {
  // Starts with the byte order mark, FF FE for little-endian and FE FF for big-endian. Each
  // character then becomes two bytes with a zero high byte, which is right for ASCII input only:
  // 'v' gives 76 00 or 00 76.
  std::string bytes = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  for (char c : ascii) {
    if (little) {
      bytes.push_back(c);
      bytes.push_back('\0');
    } else {
      bytes.push_back('\0');
      bytes.push_back(c);
    }
  }
  return bytes;
}

TEST_F(ContainedIoTest, Utf16TextIsServedAsUtf8) {
  const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl marked\nf 1 2 3\n";
  WriteFile(model_ / "le.obj", Utf16(obj, true));
  WriteFile(model_ / "be.obj", Utf16(obj, false));
  // The material library is UTF-16 as well, so the colour check below shows that referenced files
  // are converted too, not just the model.
  WriteFile(model_ / "m.mtl", Utf16(kMarkedMaterial, true));
  for (const char* name : {"le.obj", "be.obj"}) {
    const aiScene* scene = Read((model_ / name).string());
    ASSERT_NE(scene, nullptr) << name << ": " << importer_.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1U) << name;
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 1U) << name;
    EXPECT_TRUE(HasMarkedMaterial(scene)) << name;
    EXPECT_FALSE(read_io_->undecodable_utf16());
    // The two figures must be counted in the same form of the text; raw bytes against converted
    // ones would differ by more than a factor of two.
    EXPECT_EQ(read_io_->model_bytes_read(), read_io_->model_size());
  }
  ContainedIOSystem io((model_ / "le.obj").string());
  std::unique_ptr<Assimp::IOStream> stream(io.Open((model_ / "le.obj").string(), "rb"));
  ASSERT_NE(stream, nullptr);
  // The stream reports the size of the converted text: 59 bytes here, where the file has 120, a
  // two-byte mark and two bytes for each character.
  ASSERT_EQ(stream->FileSize(), obj.size());
  std::string text(obj.size(), '\0');
  EXPECT_EQ(stream->Read(text.data(), 1, text.size()), obj.size());
  EXPECT_EQ(text, obj);
}

TEST_F(ContainedIoTest, UndecodableUtf16IsServedRawAndNoted) {
  std::string bytes = Utf16("v 0 0 0\n", true);
  // The length is given because the first byte is zero. In little-endian order the pair reads as
  // 0xD800, and the text ends before the second half that a surrogate needs.
  bytes += std::string("\x00\xD8", 2);  // a high surrogate with no partner
  WriteFile(model_ / "m.obj", bytes);
  const aiScene* scene = Read((model_ / "m.obj").string());
  (void)scene;
  EXPECT_TRUE(read_io_->undecodable_utf16());
  ContainedIOSystem io2((model_ / "m.obj").string());
  std::unique_ptr<Assimp::IOStream> stream(io2.Open((model_ / "m.obj").string(), "rb"));
  ASSERT_NE(stream, nullptr);
  // The stream serves the file unchanged, mark and broken surrogate included: 2 + 16 + 2 = 20
  // bytes.
  EXPECT_EQ(stream->FileSize(), bytes.size());
  // Opening alone sets the note; nothing has been read from this stream.
  EXPECT_TRUE(io2.undecodable_utf16());
}

// The collection's UTF-16 files, which the library cannot read by itself.
TEST_F(ContainedIoTest, CollectionUtf16FilesRead) {
  if (!fs::is_directory(kModels))
    GTEST_SKIP() << "the import library's models are not installed: " << kModels;
  struct Expected {
    const char* name;
    unsigned faces;
  };
  for (const Expected& expected : std::vector<Expected>{{"AC/SphereWithLight_UTF16LE.ac", 144},
                                                        {"Collada/cube_UTF16LE.dae", 6},
                                                        {"OBJ/box_UTF16BE.obj", 6},
                                                        {"ASE/ThreeCubesGreen_UTF16LE.ASE", 36}}) {
    const fs::path file = kModels / expected.name;
    if (!fs::exists(file)) {
      // Once the collection is there, a missing file is a failure rather than a skip, so that a
      // renamed model does not quietly drop out of the test.
      ADD_FAILURE() << "missing from the collection: " << file;
      continue;
    }
    Assimp::Importer plain;
    const aiScene* raw = plain.ReadFile(file.string(), 0);
    unsigned raw_faces = 0;
    // The null check sits in the loop condition, so a failed import counts as zero faces.
    for (unsigned m = 0; raw != nullptr && m < raw->mNumMeshes; ++m) raw_faces += raw->mMeshes[m]->mNumFaces;
    // Checks that the conversion is still needed: if the library learns to read a file by itself,
    // this fails and says so.
    EXPECT_LT(raw_faces, expected.faces) << expected.name << " now reads without help";

    const aiScene* scene = Read(file.string());
    ASSERT_NE(scene, nullptr) << expected.name << ": " << importer_.GetErrorString();
    unsigned faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
    EXPECT_EQ(faces, expected.faces) << expected.name;
    EXPECT_FALSE(read_io_->undecodable_utf16()) << expected.name;
    EXPECT_TRUE(read_io_->refused().empty()) << expected.name;
    EXPECT_EQ(read_io_->model_bytes_read(), read_io_->model_size()) << expected.name;
  }
  // The Irrlicht files now parse as XML, but the library's Irrlicht readers
  // (5.2.5) find no mesh in them even as UTF-8: their own known faults
  // (upstream issues 4553 and 5014), not the text's encoding. (IRR/box.irr
  // is not read here: the library's scene reader leaks its empty scene,
  // which fails the suite under LeakSanitizer.)
  for (const char* name : {"IRRMesh/spider.irrmesh"}) {
    const fs::path file = kModels / name;
    if (!fs::exists(file)) {
      ADD_FAILURE() << "missing from the collection: " << file;
      continue;
    }
    Assimp::Importer plain;
    EXPECT_EQ(plain.ReadFile(file.string(), 0), nullptr) << name;
    EXPECT_NE(std::string(plain.GetErrorString()).find("XML parse error"), std::string::npos) << name;
    // The scene is ignored, because what is tested is only that the error is no longer about
    // parsing the XML.
    Read(file.string());
    EXPECT_EQ(std::string(importer_.GetErrorString()).find("XML parse error"), std::string::npos)
        << name << ": " << importer_.GetErrorString();
    EXPECT_FALSE(read_io_->undecodable_utf16()) << name;
  }
}

}  // namespace
}  // namespace wireview
