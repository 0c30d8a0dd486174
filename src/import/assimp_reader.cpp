#include "import/assimp_reader.hpp"

#include <assimp/commonMetaData.h>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <assimp/ProgressHandler.hpp>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/contained_io.hpp"
#include "import/declared_size.hpp"
#include "import/text_encoding.hpp"

namespace wireview {
namespace {

// A node transform in 64-bit floats, rows first, as the library stores it.
using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A name longer than this is cut: it is only ever shown. It is below the
// library's fixed string buffer, so a damaged length cannot read past it.
constexpr std::size_t kMaxNameBytes = 1000;
// A path in a message is cut to this many bytes.
constexpr std::size_t kMaxPathBytes = 200;

Matrix ToMatrix(const aiMatrix4x4& m) {
  return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = sum;
    }
  }
  return r;
}

// A name of the library's, cut to kMaxNameBytes and at its first NUL.
std::string NameOf(const aiString& name) {
  return {name.C_Str(), std::min<std::size_t>(std::min<std::size_t>(name.length, kMaxNameBytes),
                                              std::char_traits<char>::length(name.C_Str()))};
}

// The point (x, y, z) of a model's own axes placed by `t` and turned into the
// viewer's left-handed axes: a turn and a mirror that keep the model's
// handedness, its front towards the start camera.
std::array<float, 3> Place(const Matrix& t, double x, double y, double z, UpAxis up) {
  const std::array<float, 3> w = {static_cast<float>(t[0] * x + t[1] * y + t[2] * z + t[3]),
                                  static_cast<float>(t[4] * x + t[5] * y + t[6] * z + t[7]),
                                  static_cast<float>(t[8] * x + t[9] * y + t[10] * z + t[11])};
  const AxisTurn turn = AxisTurnFor(up);
  std::array<float, 3> placed{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float coordinate = w[static_cast<std::size_t>(turn.from[i])];
    placed[i] = turn.negate[i] ? -coordinate : coordinate;
  }
  return placed;
}

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// What a file without meshes holds instead, for the message.
std::string WhatItHolds(const aiScene& scene) {
  std::vector<std::string> parts;
  const auto count = [&](unsigned n, const char* one, const char* many) {
    if (n == 1) parts.emplace_back(std::string("1 ") + one);
    if (n > 1) parts.push_back(std::to_string(n) + " " + many);
  };
  count(scene.mNumAnimations, "animation", "animations");
  count(scene.mNumCameras, "camera", "cameras");
  count(scene.mNumLights, "light", "lights");
  if (parts.empty()) return {};
  std::string text = ": only ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// What a file the model refers to is, when it was not read: outside the
// model's folder, or not a regular file. The path is cut in its middle to a
// sensible length, so that the reason after it is never lost.
std::string RefusedPart(const RefusedFile& file, bool as_clause) {
  constexpr std::size_t kShown = kMaxPathBytes - 10;
  std::string path = file.path;
  if (path.size() > kShown) path = path.substr(0, kShown / 2) + "..." + path.substr(path.size() - kShown / 2);
  if (file.why == Refusal::NotRegularFile) return OneLineDetail(path, {}) + ", which is not a regular file";
  return OneLineDetail(path, {}) + (as_clause ? ", which is outside its folder" : " outside its folder");
}

// The file a reader says it could not open, as the model names it ("could
// not open referenced file "X""), or empty.
std::string ReferenceNamed(const std::string& message) {
  static constexpr std::string_view kSaid = "referenced file \"";
  std::string lower = message;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find(kSaid);
  if (at == std::string::npos) return {};
  const std::size_t start = at + kSaid.size();
  const std::size_t end = message.find('"', start);
  if (end == std::string::npos || end == start) return {};
  return OneLineDetail(message.substr(start, end - start), {});
}

// Whether a reference, taken from the model's folder `root` as the library
// takes it, stays at or below that folder.
bool IsBelow(const std::string& reference, const std::string& root) {
  if (root.empty()) return false;
  const std::filesystem::path path =
      (reference.front() == '/' ? std::filesystem::path(reference) : std::filesystem::path(root) / reference)
          .lexically_normal();
  const std::string text = path.string();
  return text == root || text.rfind(root + "/", 0) == 0;
}

// Reports how far the library has got: the larger of what its readers say
// and how much of the model file they have read through our file system.
class Progress final : public Assimp::ProgressHandler {
 public:
  Progress(const ReadProgress& report, const ContainedIOSystem& files) : report_(report), files_(files) {}

  bool Update(float percentage) override {
    if (percentage >= 0.0F) Report(percentage);
    return true;
  }
  void UpdateFileRead(int step, int steps) override {
    Report(steps > 0 ? static_cast<double>(step) / steps : 0.0);
  }
  void UpdatePostProcess(int, int) override {}
  void UpdateFileWrite(int, int) override {}

  void Report(double said) {
    if (!report_) return;
    const std::uint64_t size = files_.model_size();
    const double read =
        size > 0 ? static_cast<double>(files_.model_bytes_read()) / static_cast<double>(size) : 0.0;
    report_(std::clamp(std::max(said, read), 0.0, 1.0));
  }

 private:
  const ReadProgress& report_;
  const ContainedIOSystem& files_;
};

struct Instance {
  unsigned mesh;
  Matrix transform;
};

// The meshes the node tree places, in the tree's order, each with its node's
// whole transform. A mesh no node places is taken as it stands.
bool CollectInstances(const aiScene& scene, const Matrix& above_root, std::vector<Instance>& out,
                      std::string& error) {
  std::vector<std::pair<const aiNode*, Matrix>> stack;
  std::unordered_set<const aiNode*> seen;
  std::vector<bool> placed(scene.mNumMeshes, false);
  if (scene.mRootNode != nullptr) stack.emplace_back(scene.mRootNode, above_root);
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) {
      error = Damaged("its node tree is not a tree (a node has two parents, or is its own ancestor)");
      return false;
    }
    const Matrix transform = Multiply(parent, ToMatrix(node->mTransformation));
    if (node->mNumMeshes > 0 && node->mMeshes == nullptr) {
      error = Damaged("a node lists meshes it does not hold");
      return false;
    }
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const unsigned mesh = node->mMeshes[i];
      if (mesh >= scene.mNumMeshes) {
        error = Damaged("a node refers to mesh " + std::to_string(mesh) + " of " +
                        std::to_string(scene.mNumMeshes));
        return false;
      }
      out.push_back(Instance{mesh, transform});
      placed[mesh] = true;
    }
    if (node->mNumChildren > 0 && node->mChildren == nullptr) {
      error = Damaged("a node lists children it does not hold");
      return false;
    }
    // Children go on the stack last first, so that they come off in order.
    for (unsigned i = node->mNumChildren; i-- > 0;) {
      if (node->mChildren[i] != nullptr) stack.emplace_back(node->mChildren[i], transform);
    }
  }
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    if (!placed[m]) out.push_back(Instance{m, above_root});
  }
  // The file's mesh order first; a mesh placed twice keeps the tree's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Instance& a, const Instance& b) { return a.mesh < b.mesh; });
  return true;
}

// What the library tells of the format it read the file with.
std::string SourceFormat(const aiScene& scene) {
  aiString format;
  if (scene.mMetaData != nullptr && scene.mMetaData->Get(AI_METADATA_SOURCE_FORMAT, format)) {
    return format.C_Str();
  }
  return {};
}

bool IsFormat(const aiScene& scene, std::string_view reader) {
  return SourceFormat(scene).find(reader) != std::string::npos;
}

// The file's up axis: what it declares (FBX's UpAxis and UpAxisSign;
// COLLADA's up_axis, which the library honours itself and hands over as +y),
// the convention of its format (Blender and CSM motion capture are z-up; the library's 3DS reader
// stands its z-up files upright itself), else +y. A declared axis that is
// none of x, y and z is taken as +y.
UpAxis DeclaredUp(const aiScene& scene) {
  std::int32_t axis = 1;
  if (scene.mMetaData != nullptr && scene.mMetaData->Get("UpAxis", axis)) {
    std::int32_t sign = 1;
    scene.mMetaData->Get("UpAxisSign", sign);
    const bool minus = sign < 0;
    switch (axis) {
      case 0: return minus ? UpAxis::MinusX : UpAxis::PlusX;
      case 2: return minus ? UpAxis::MinusZ : UpAxis::PlusZ;
      case 1: return minus ? UpAxis::MinusY : UpAxis::PlusY;
      default: return UpAxis::PlusY;
    }
  }
  if (IsFormat(scene, "Blender") || IsFormat(scene, "CharacterStudio Motion")) return UpAxis::PlusZ;
  return UpAxis::PlusY;
}

// The transform above the model's root: the inverse of a turn the library
// made itself where the user names the file's up axis, so that the choice
// counts from the file as it is. The 3DS reader turns its z-up files to +y
// (x, y, z) -> (x, z, -y) at the root; COLLADA's turn is switched off instead.
Matrix AboveRoot(const aiScene& scene, const ImportOptions& options) {
  if (options.up == UpAxis::FromFile || !IsFormat(scene, "3DS")) return kIdentity;
  return {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
}

bool ConvertMesh(const aiMesh& mesh, const Instance& instance, UpAxis up, MeshInput& out,
                 std::string& error) {
  const std::size_t vertices = mesh.mNumVertices;
  if (vertices > 0 && mesh.mVertices == nullptr) {
    error = Damaged("a mesh has no vertex positions");
    return false;
  }
  out.mesh = instance.mesh;
  out.name = NameOf(mesh.mName);
  out.positions.resize(3 * vertices);
  for (std::size_t v = 0; v < vertices; ++v) {
    const std::array<float, 3> at =
        Place(instance.transform, mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z, up);
    std::copy(at.begin(), at.end(), out.positions.begin() + static_cast<std::ptrdiff_t>(3 * v));
  }
  if (const aiColor4D* colours = mesh.mColors[0]; colours != nullptr && vertices > 0) {
    out.colours.resize(vertices);
    for (std::size_t v = 0; v < vertices; ++v)
      out.colours[v] = PackColour(colours[v].r, colours[v].g, colours[v].b);
  }
  if (mesh.mNumFaces > 0 && mesh.mFaces == nullptr) {
    error = Damaged("a mesh has no faces to go with its face count");
    return false;
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices == 0) continue;
    if (face.mIndices == nullptr) {
      error = Damaged("a face has no vertex indices");
      return false;
    }
    // The library passes a damaged file's indices through: each is checked
    // before anything indexes with it.
    for (unsigned i = 0; i < face.mNumIndices; ++i) {
      if (face.mIndices[i] >= vertices) {
        error = Damaged("a face refers to vertex " + std::to_string(face.mIndices[i]) + " of " +
                        std::to_string(vertices));
        return false;
      }
    }
    if (face.mNumIndices == 1) {
      out.points.push_back(face.mIndices[0]);
    } else if (face.mNumIndices == 2) {
      out.lines.insert(out.lines.end(), face.mIndices, face.mIndices + 2);
    } else {
      out.face_sizes.push_back(face.mNumIndices);
      out.face_indices.insert(out.face_indices.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
  }
  return true;
}

// Reads the first bytes of the file at `path` (up to kDeclaredSizeStartBytes)
// into `head` and its last few into `tail`; returns its size (0 when it
// cannot be read).
std::uint64_t FileEnds(const std::string& path, std::string& head, std::string& tail) {
  constexpr std::size_t kTailBytes = 64;
  head.clear();
  tail.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return 0;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto read_at = [&](std::string& out, std::size_t bytes, off_t at) {
    out.assign(bytes, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, at + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  };
  read_at(head, static_cast<std::size_t>(std::min<std::uint64_t>(size, kDeclaredSizeStartBytes)), 0);
  const std::uint64_t tail_bytes = std::min<std::uint64_t>(size, kTailBytes);
  read_at(tail, static_cast<std::size_t>(tail_bytes), static_cast<off_t>(size - tail_bytes));
  ::close(fd);
  return size;
}

// The most bytes of joint names a model keeps: past them, joints go
// unnamed, so that the names of a file of very many joints cannot outgrow
// what a scene holds of labels and names (64 MiB), whatever its objects are
// called.
constexpr std::size_t kMaxJointNameBytes = std::size_t{32} << 20;

// The stick figure of a model's skeletons: its joints as labelled points,
// its bones as segments, and how many joints there are (all of them, even
// past the most a scene holds, when only the first are kept).
struct Skeleton {
  MeshInput figure;
  std::size_t joints = 0;
  std::size_t unnamed = 0;  // joints left without their names (kMaxJointNameBytes)
};

// The transform of a node that an animation's channel moves, as its first
// keys set it: each of the position, rotation and scaling the channel has
// keys for replaces the node's own.
bool PosedTransform(const aiNode& node, const aiNodeAnim& channel, aiMatrix4x4& out, std::string& error) {
  aiVector3D scaling;
  aiQuaternion rotation;
  aiVector3D position;
  node.mTransformation.Decompose(scaling, rotation, position);
  const auto key = [&](unsigned count, const auto* keys, auto& value) {
    if (count == 0) return true;
    if (keys == nullptr) {
      error = Damaged("an animation lists keys it does not hold");
      return false;
    }
    value = keys[0].mValue;
    return true;
  };
  if (!key(channel.mNumPositionKeys, channel.mPositionKeys, position) ||
      !key(channel.mNumRotationKeys, channel.mRotationKeys, rotation) ||
      !key(channel.mNumScalingKeys, channel.mScalingKeys, scaling)) {
    return false;
  }
  rotation.Normalize();
  out = aiMatrix4x4(scaling, rotation, position);
  return true;
}

// The stick figure of the model's skeletons.
//
// Which nodes are joints: a node that a bone of a mesh names or, in a file
// without meshes (motion capture: BVH, CSM, or a skeleton saved alone), a
// node an animation moves; and a node without children whose parent is a
// joint, the end of a last bone (a BVH "End Site", the "_end" nodes other
// tools write), without which a head or a finger would have no tip. A node
// that places a mesh is never a joint (a mesh bound rigidly to its own node
// names that node as its one bone), nor is the node of a light or a camera.
//
// Each joint is a point named after its node, and its bone a segment from
// the nearest joint above it; a joint with none above it starts a skeleton.
// The points are in the tree's order, each joint after its parent.
//
// Where they stand, the rest pose: the pose the meshes were bound in, since
// the meshes are drawn as they were bound (a bone's place is the inverse of
// its offset matrix, after its mesh's first placement; the nodes below it
// follow from there by their transforms). A joint no mesh binds stands where
// its node transforms put it. In a file without meshes, the first keys of the
// first animation stand in for the transforms of the nodes it moves: a BVH
// file's nodes hold only its joints' offsets, and its first frame is the pose
// the capture starts in.
bool CollectSkeleton(const aiScene& scene, const Matrix& above_root, const std::vector<Instance>& instances,
                     UpAxis up, Skeleton& out, std::string& error) {
  std::unordered_set<std::string> named;
  // The place of each bone in the pose its mesh was bound in, in the world:
  // the inverse of its offset (mesh to bone) after its mesh's first
  // placement.
  std::unordered_map<std::string, Matrix> bound;
  std::vector<const Matrix*> placement(scene.mNumMeshes, nullptr);
  for (const Instance& instance : instances) {
    if (placement[instance.mesh] == nullptr) placement[instance.mesh] = &instance.transform;
  }
  if (scene.mNumMeshes > 0) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
      const aiMesh* mesh = scene.mMeshes[m];
      if (mesh == nullptr || mesh->mNumBones == 0) continue;
      if (mesh->mBones == nullptr) {
        error = Damaged("a mesh lists bones it does not hold");
        return false;
      }
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        if (bone == nullptr) continue;
        std::string name = NameOf(bone->mName);
        named.insert(name);
        const aiMatrix4x4& offset = bone->mOffsetMatrix;
        const Matrix matrix = ToMatrix(offset);
        const bool finite =
            std::all_of(matrix.begin(), matrix.end(), [](double v) { return std::isfinite(v); });
        // A bone that cannot be turned back keeps its node's place.
        if (!finite || !(std::abs(offset.Determinant()) > 0.0F) || placement[m] == nullptr) continue;
        aiMatrix4x4 inverse = offset;
        inverse.Inverse();
        bound.try_emplace(std::move(name), Multiply(*placement[m], ToMatrix(inverse)));
      }
    }
  } else if (scene.mNumAnimations > 0) {
    if (scene.mAnimations == nullptr) {
      error = Damaged("it lists animations it does not hold");
      return false;
    }
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
      const aiAnimation* animation = scene.mAnimations[a];
      if (animation == nullptr || animation->mNumChannels == 0) continue;
      if (animation->mChannels == nullptr) {
        error = Damaged("an animation lists channels it does not hold");
        return false;
      }
      for (unsigned c = 0; c < animation->mNumChannels; ++c) {
        if (animation->mChannels[c] != nullptr) named.insert(NameOf(animation->mChannels[c]->mNodeName));
      }
    }
  }
  if (named.empty() || scene.mRootNode == nullptr) return true;

  // The first animation's channel of each node, for the pose of a file
  // without meshes; the first channel of a node named twice.
  std::unordered_map<std::string, const aiNodeAnim*> posed;
  if (scene.mNumMeshes == 0 && scene.mAnimations[0] != nullptr) {
    const aiAnimation& first = *scene.mAnimations[0];
    for (unsigned c = 0; c < first.mNumChannels; ++c) {
      if (first.mChannels[c] != nullptr)
        posed.try_emplace(NameOf(first.mChannels[c]->mNodeName), first.mChannels[c]);
    }
  }
  std::unordered_set<std::string> fixtures;  // the nodes of lights and cameras
  if (scene.mNumLights > 0 && scene.mLights != nullptr) {
    for (unsigned i = 0; i < scene.mNumLights; ++i) {
      if (scene.mLights[i] != nullptr) fixtures.insert(NameOf(scene.mLights[i]->mName));
    }
  }
  if (scene.mNumCameras > 0 && scene.mCameras != nullptr) {
    for (unsigned i = 0; i < scene.mNumCameras; ++i) {
      if (scene.mCameras[i] != nullptr) fixtures.insert(NameOf(scene.mCameras[i]->mName));
    }
  }

  MeshInput& figure = out.figure;
  figure.name = "skeleton";
  figure.mesh = scene.mNumMeshes;  // after the file's own meshes
  std::size_t name_bytes = 0;
  struct Visit {
    const aiNode* node;
    Matrix parent;               // the whole transform above the node
    std::uint32_t parent_joint;  // the nearest joint above it, or kNoJoint
    bool parent_is_joint;
  };
  constexpr std::uint32_t kNoJoint = std::numeric_limits<std::uint32_t>::max();
  std::vector<Visit> stack{{scene.mRootNode, above_root, kNoJoint, false}};
  std::unordered_set<const aiNode*> seen;
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    const aiNode& node = *visit.node;
    if (!seen.insert(&node).second) {
      error = Damaged("its node tree is not a tree (a node has two parents, or is its own ancestor)");
      return false;
    }
    if (node.mNumChildren > 0 && node.mChildren == nullptr) {
      error = Damaged("a node lists children it does not hold");
      return false;
    }
    std::string name = NameOf(node.mName);
    aiMatrix4x4 local = node.mTransformation;
    if (const auto channel = posed.find(name); channel != posed.end()) {
      if (!PosedTransform(node, *channel->second, local, error)) return false;
    }
    const auto bind = bound.find(name);
    const Matrix transform = bind != bound.end() ? bind->second : Multiply(visit.parent, ToMatrix(local));
    const bool end_of_bone = visit.parent_is_joint && node.mNumChildren == 0;
    const bool joint =
        (named.contains(name) || end_of_bone) && node.mNumMeshes == 0 && !fixtures.contains(name);
    std::uint32_t below = visit.parent_joint;
    if (joint) {
      const std::array<float, 3> at = Place(transform, 0.0, 0.0, 0.0, up);
      if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) {
        error = Damaged("its joint \"" + name + "\" stands at a place that is not a finite number");
        return false;
      }
      ++out.joints;
      // Past the most a scene holds, joints are only counted.
      if (out.joints <= static_cast<std::size_t>(kMaxModelPoints)) {
        below = static_cast<std::uint32_t>(figure.labels.size());
        if (visit.parent_joint != kNoJoint) {
          figure.lines.push_back(visit.parent_joint);
          figure.lines.push_back(below);
        }
        figure.positions.insert(figure.positions.end(), at.begin(), at.end());
        if (name_bytes + name.size() > kMaxJointNameBytes) {
          name.clear();
          ++out.unnamed;
        }
        name_bytes += name.size();
        figure.labels.push_back(std::move(name));
      }
    }
    // Children go on the stack last first, so that they come off in order.
    for (unsigned i = node.mNumChildren; i-- > 0;) {
      if (node.mChildren[i] != nullptr) stack.push_back({node.mChildren[i], transform, below, joint});
    }
  }
  figure.colours.assign(figure.labels.size(), kSkeletonColour);
  return true;
}

// The reason a file cannot be read before the library sees it, or empty:
// not a regular file (opened without waiting, so a FIFO cannot block), no
// bytes at all, or a header that declares more than the file can hold
// (judged on the text the library will read, so UTF-16 too).
std::string CheckBeforeReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  std::string head(kDeclaredSizeStartBytes, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  if (info.st_size == 0) return std::string(kNoGeometry) + ": it is empty";
  auto size = static_cast<std::uint64_t>(info.st_size);
  if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
    // Whole UTF-16 units only, and no pair cut in two; the text the library
    // reads is at most half again the file's size in UTF-8.
    head.resize(head.size() & ~std::size_t{1});
    const bool little = head[0] == '\xFF';
    if (head.size() >= 4) {
      const auto high = static_cast<unsigned char>(head[head.size() - (little ? 1 : 2)]);
      if (high >= 0xD8 && high <= 0xDB) head.resize(head.size() - 2);
    }
    const bool whole = got == static_cast<std::size_t>(info.st_size);
    const std::optional<std::string> text = Utf16ToUtf8(head);
    if (!text) return {};  // undecodable: the library's reader says what it makes of it
    head = *text;
    size = whole ? head.size() : size / 2 * 3;
  }
  if (const std::string reason = DeclaredSizeProblem(head, size, path); !reason.empty())
    return Damaged(reason);
  return {};
}

// The points a model's placements would make, each mesh's vertices joined
// where they coincide: counted before anything is copied, so that a small
// file placing a big mesh many times is refused for its size, not for the
// memory its copies would take.
std::uint64_t PlacedPoints(const aiScene& scene, const std::vector<Instance>& instances) {
  std::vector<std::uint64_t> distinct(scene.mNumMeshes, 0);
  std::vector<bool> counted(scene.mNumMeshes, false);
  std::vector<float> positions;
  std::uint64_t total = 0;
  for (const Instance& instance : instances) {
    if (!counted[instance.mesh]) {
      counted[instance.mesh] = true;
      const aiMesh* mesh = scene.mMeshes[instance.mesh];
      if (mesh != nullptr && mesh->mVertices != nullptr) {
        positions.resize(3 * std::size_t{mesh->mNumVertices});
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
          positions[3 * v] = mesh->mVertices[v].x;
          positions[3 * v + 1] = mesh->mVertices[v].y;
          positions[3 * v + 2] = mesh->mVertices[v].z;
        }
        distinct[instance.mesh] = DistinctPositions(positions);
      }
    }
    total += distinct[instance.mesh];
  }
  return total;
}

// Why the library could not read the file. A file it refers to is blamed
// only when the library's words point at it: a refused file the model could
// do without is treated as the missing file it stands for.
std::string ReadFailure(const Assimp::Importer& importer, const std::string& path,
                        const ContainedIOSystem& files) {
  const std::string message = importer.GetErrorString();
  const std::string reference = ReferenceNamed(message);
  for (const RefusedFile& file : files.refused()) {
    const std::string base = std::filesystem::path(file.path).filename().string();
    const bool named = !reference.empty() ? file.path.size() >= reference.size() &&
                                                file.path.compare(file.path.size() - reference.size(),
                                                                  reference.size(), reference) == 0
                                          : !base.empty() && message.find(base) != std::string::npos;
    if (named) return "it refers to " + RefusedPart(file, false);
  }
  if (!reference.empty()) {
    // Missing, or outside the folder where the library did not even ask
    // for it (it takes an absolute path from the model's folder). The check
    // is by name: there is no file to resolve.
    return "it refers to " + reference +
           (IsBelow(reference, files.root()) ? ", which is missing" : " outside its folder");
  }
  FailedRead read;
  read.message = message;
  read.path = path;
  read.known_extension = importer.IsExtensionSupported(Extension(path));
  read.size = FileEnds(path, read.head, read.tail);
  return LibraryFailure(read);
}

}  // namespace

ModelReadResult ReadModelFile(const std::string& path, const ImportOptions& options,
                              const ReadProgress& progress) {
  ModelReadResult result;
  if (std::string reason = CheckBeforeReading(path); !reason.empty()) {
    result.error = std::move(reason);
    return result;
  }
  Assimp::Importer importer;
  // Both are owned by the importer from here on.
  auto* files = new ContainedIOSystem(path);
  importer.SetIOHandler(files);
  auto* reports = new Progress(progress, *files);
  importer.SetProgressHandler(reports);
  // A file of bones or animations alone gets no made-up mesh to show them:
  // it holds no geometry, and says so.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  // A chosen up axis overrides the file's own, which the COLLADA reader
  // would otherwise turn to +y itself.
  if (options.up != UpAxis::FromFile)
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);

  // No post-processing step: the converter joins vertices itself and checks
  // everything it takes, and the library's validation would refuse parts
  // the viewer never draws (meshes without faces, lights without nodes).
  const aiScene* scene = importer.ReadFile(path, 0);
  // A file that starts as UTF-16 but is none: whatever the reader made of
  // its bytes, that is the reason.
  if (files->undecodable_utf16() && (scene == nullptr || scene->mNumMeshes == 0)) {
    result.error = "the file is UTF-16 text, which wireview does not read";
    return result;
  }
  if (scene == nullptr) {
    result.error = ReadFailure(importer, path, *files);
    return result;
  }
  if (scene->mNumMeshes == 0 || scene->mMeshes == nullptr) {
    // The OBJ reader takes any text, and any bytes, as a file without
    // statements.
    std::string head;
    std::string tail;
    std::string extension = Extension(path);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".obj" && (FileEnds(path, head, tail), !IsObjText(head))) {
      result.error = std::string(kNotAModel);
      return result;
    }
  }
  // What the model went without: the library read it without those files,
  // as it does without any missing one. Said also when nothing is left to
  // show, since a refused file is then most often why.
  const auto say_refused = [&] {
    for (const RefusedFile& file : files->refused())
      result.warnings.push_back("left out " + RefusedPart(file, true));
  };
  if (scene->mNumMeshes > 0 && scene->mMeshes == nullptr) {
    result.error = std::string(kNoGeometry) + WhatItHolds(*scene);
    say_refused();
    return result;
  }
  result.file_meshes = scene->mNumMeshes;
  const UpAxis up = options.up == UpAxis::FromFile ? DeclaredUp(*scene) : options.up;
  const Matrix above_root = AboveRoot(*scene, options);
  std::vector<Instance> instances;
  if (!CollectInstances(*scene, above_root, instances, result.error)) return result;
  for (const Instance& instance : instances) {
    if (scene->mMeshes[instance.mesh] == nullptr) {
      result.error = Damaged("it lists a mesh it does not hold");
      return result;
    }
  }
  Skeleton skeleton;
  if (!CollectSkeleton(*scene, above_root, instances, up, skeleton, result.error)) return result;
  if (scene->mNumMeshes == 0 && skeleton.joints == 0) {
    result.error = std::string(kNoGeometry) + WhatItHolds(*scene);
    say_refused();
    return result;
  }
  if (const std::uint64_t points = PlacedPoints(*scene, instances) + skeleton.joints;
      points > static_cast<std::uint64_t>(kMaxModelPoints)) {
    result.error = TooManyPoints(points, skeleton.joints);
    return result;
  }
  result.meshes.reserve(instances.size() + 1);
  for (const Instance& instance : instances) {
    result.meshes.emplace_back();
    if (!ConvertMesh(*scene->mMeshes[instance.mesh], instance, up, result.meshes.back(), result.error)) {
      result.meshes.clear();
      return result;
    }
  }
  if (skeleton.joints > 0) result.meshes.push_back(std::move(skeleton.figure));
  if (skeleton.unnamed > 0) {
    result.warnings.push_back("left out the names of " + std::to_string(skeleton.unnamed) +
                              (skeleton.unnamed == 1 ? " joint" : " joints") + ", past " +
                              std::to_string(kMaxJointNameBytes >> 20) + " MiB of joint names");
  }
  say_refused();
  reports->Report(1.0);
  return result;
}

}  // namespace wireview
