#include "import/assimp_reader.hpp"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <unordered_set>
#include <utility>

namespace wireview {
namespace {

// A node transform in 64-bit floats, rows first, as the library stores it.
using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A name longer than this is cut: it is only ever shown.
constexpr std::size_t kMaxNameBytes = 1000;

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

// One line: the library's messages may hold line breaks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.empty() ? "the import library cannot read the file" : text;
}

struct Instance {
  unsigned mesh;
  Matrix transform;
};

// The meshes the node tree places, in the tree's order, each with its node's
// whole transform. A mesh no node places is taken as it stands.
bool CollectInstances(const aiScene& scene, std::vector<Instance>& out, std::string& error) {
  std::vector<std::pair<const aiNode*, Matrix>> stack;
  std::unordered_set<const aiNode*> seen;
  std::vector<bool> placed(scene.mNumMeshes, false);
  if (scene.mRootNode != nullptr) stack.emplace_back(scene.mRootNode, kIdentity);
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) {
      error = "the file's node tree has a cycle";
      return false;
    }
    const Matrix transform = Multiply(parent, ToMatrix(node->mTransformation));
    if (node->mNumMeshes > 0 && node->mMeshes == nullptr) {
      error = "a node lists meshes it does not hold";
      return false;
    }
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const unsigned mesh = node->mMeshes[i];
      if (mesh >= scene.mNumMeshes) {
        error = "a node refers to mesh " + std::to_string(mesh) + " of " + std::to_string(scene.mNumMeshes);
        return false;
      }
      out.push_back(Instance{mesh, transform});
      placed[mesh] = true;
    }
    if (node->mNumChildren > 0 && node->mChildren == nullptr) {
      error = "a node lists children it does not hold";
      return false;
    }
    // Children go on the stack last first, so that they come off in order.
    for (unsigned i = node->mNumChildren; i-- > 0;) {
      if (node->mChildren[i] != nullptr) stack.emplace_back(node->mChildren[i], transform);
    }
  }
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    if (!placed[m]) out.push_back(Instance{m, kIdentity});
  }
  // The file's mesh order first; a mesh placed twice keeps the tree's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Instance& a, const Instance& b) { return a.mesh < b.mesh; });
  return true;
}

bool ConvertMesh(const aiMesh& mesh, const Matrix& t, MeshInput& out, std::string& error) {
  const std::size_t vertices = mesh.mNumVertices;
  if (vertices > 0 && mesh.mVertices == nullptr) {
    error = "a mesh has no vertex positions";
    return false;
  }
  out.name.assign(mesh.mName.C_Str(), std::min<std::size_t>(mesh.mName.length, kMaxNameBytes));
  out.positions.resize(3 * vertices);
  for (std::size_t v = 0; v < vertices; ++v) {
    const double x = mesh.mVertices[v].x;
    const double y = mesh.mVertices[v].y;
    const double z = mesh.mVertices[v].z;
    out.positions[3 * v] = static_cast<float>(t[0] * x + t[1] * y + t[2] * z + t[3]);
    out.positions[3 * v + 1] = static_cast<float>(t[4] * x + t[5] * y + t[6] * z + t[7]);
    out.positions[3 * v + 2] = static_cast<float>(t[8] * x + t[9] * y + t[10] * z + t[11]);
  }
  if (const aiColor4D* colours = mesh.mColors[0]; colours != nullptr && vertices > 0) {
    out.colours.resize(vertices);
    for (std::size_t v = 0; v < vertices; ++v)
      out.colours[v] = PackColour(colours[v].r, colours[v].g, colours[v].b);
  }
  if (mesh.mNumFaces > 0 && mesh.mFaces == nullptr) {
    error = "a mesh has no faces to go with its face count";
    return false;
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices == 0) continue;
    if (face.mIndices == nullptr) {
      error = "a face has no vertex indices";
      return false;
    }
    // Unless validated, the library passes a damaged file's indices through:
    // each is checked before anything indexes with it.
    for (unsigned i = 0; i < face.mNumIndices; ++i) {
      if (face.mIndices[i] >= vertices) {
        error =
            "a face refers to vertex " + std::to_string(face.mIndices[i]) + " of " + std::to_string(vertices);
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

}  // namespace

ModelReadResult ReadModelFile(const std::string& path) {
  ModelReadResult result;
  Assimp::Importer importer;
  const aiScene* scene =
      importer.ReadFile(path, aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure);
  if (scene == nullptr) {
    result.error = OneLine(importer.GetErrorString());
    return result;
  }
  if (scene->mNumMeshes == 0 || scene->mMeshes == nullptr) {
    result.error = "the file holds no meshes";
    return result;
  }
  std::vector<Instance> instances;
  if (!CollectInstances(*scene, instances, result.error)) return result;
  result.meshes.reserve(instances.size());
  for (const Instance& instance : instances) {
    const aiMesh* mesh = scene->mMeshes[instance.mesh];
    if (mesh == nullptr) {
      result.error = "the file lists a mesh it does not hold";
      result.meshes.clear();
      return result;
    }
    result.meshes.emplace_back();
    if (!ConvertMesh(*mesh, instance.transform, result.meshes.back(), result.error)) {
      result.meshes.clear();
      return result;
    }
  }
  return result;
}

}  // namespace wireview
