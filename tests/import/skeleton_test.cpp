// Skeletons as stick figures, through the real import (the child and its
// binary scene): motion capture and skinned models of Debian's collection,
// and small motion-capture files made here whose joints are placed again in
// the test from the file's own numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import/convert.hpp"
#include "import/open_scene.hpp"
#include "support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;

const fs::path kModels = ASSIMP_MODELS;

using Place = std::array<double, 3>;

// What a scene shows of a skeleton: its joints (the points in the
// skeleton's colour) with their names and places in the world, in the
// scene's order, its bones (the links between two joints), and the points of
// everything else.
struct Figure {
  std::vector<std::string> names;
  std::vector<Place> places;
  std::size_t bones = 0;
  std::size_t other_points = 0;
  Place low{HUGE_VAL, HUGE_VAL, HUGE_VAL};  // the box of the other points
  Place high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

  const Place& At(const std::string& name) const {
    const auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << name;
    static const Place kNowhere{};
    return it == names.end() ? kNowhere : places[static_cast<std::size_t>(it - names.begin())];
  }
  // The largest side of the joints' box.
  double Size() const {
    double size = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
      double lo = HUGE_VAL;
      double hi = -HUGE_VAL;
      for (const Place& p : places) {
        lo = std::min(lo, p[c]);
        hi = std::max(hi, p[c]);
      }
      size = std::max(size, hi - lo);
    }
    return size;
  }
};

Figure FigureOf(const SceneTable& table) {
  Figure figure;
  for (const SceneObject& object : table) {
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      const ScenePoint& point = object.Points[j];
      const Place at{object.Pos.x + point.x, object.Pos.y + point.y, object.Pos.z + point.z};
      if (point.Color != kSkeletonColour) {
        ++figure.other_points;
        for (std::size_t c = 0; c < 3; ++c) {
          figure.low[c] = std::min(figure.low[c], at[c]);
          figure.high[c] = std::max(figure.high[c], at[c]);
        }
        continue;
      }
      figure.names.push_back(point.Label);
      figure.places.push_back(at);
      for (const std::int16_t k : point.Links.targets()) {
        if (object.Points[static_cast<std::size_t>(k)].Color == kSkeletonColour) ++figure.bones;
      }
    }
  }
  return figure;
}

ImportOptions KeepUnits() {
  ImportOptions options;
  options.keep_units = true;
  return options;
}

// What a BVH file's hierarchy declares, read from its text.
struct Hierarchy {
  std::vector<std::string> joints;  // ROOT and JOINT names
  std::size_t roots = 0;
  std::size_t end_sites = 0;
  Place first_root{};  // the root's position in the first frame
};

Hierarchy ReadHierarchy(const fs::path& path) {
  std::ifstream in(path);
  Hierarchy hierarchy;
  std::string word;
  while (in >> word && word != "MOTION") {
    if (word == "ROOT" || word == "JOINT") {
      std::string name;
      in >> name;
      hierarchy.joints.push_back(name);
      if (word == "ROOT") ++hierarchy.roots;
    } else if (word == "End") {
      ++hierarchy.end_sites;
    }
  }
  // "Frames: N", "Frame Time: T", then the first frame: the root's position
  // channels come first in every file of the collection.
  std::string line;
  for (int skipped = 0; skipped < 3 && std::getline(in, line);) skipped += line.empty() ? 0 : 1;
  std::getline(in, line);
  std::istringstream first(line);
  first >> hierarchy.first_root[0] >> hierarchy.first_root[1] >> hierarchy.first_root[2];
  return hierarchy;
}

class SkeletonTest : public test_support::ScratchTest {
 protected:
  SkeletonTest() : ScratchTest("wireview-skeleton-") {}
  void SetUp() override {
    if (!fs::exists(kModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
    ScratchTest::SetUp();
  }

  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

// Every BVH file of the collection is a standing figure: a point for each
// joint and each end site, named after it, a bone to each from its parent,
// in the pose of the first frame.
TEST_F(SkeletonTest, TheMotionCaptureOfTheCollectionIsAStandingStickFigure) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(kModels / "BVH")) {
    if (entry.path().extension() != ".bvh") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const Hierarchy hierarchy = ReadHierarchy(entry.path());
    ASSERT_GE(hierarchy.joints.size(), 20U);
    const SceneReadResult read = OpenScene(entry.path(), KeepUnits());
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.warnings.empty());
    const Figure figure = FigureOf(read.scene->Objects);
    EXPECT_EQ(figure.other_points, 0U);
    // End sites are joints: the ends of the last bones (head, hands, toes).
    EXPECT_EQ(figure.names.size(), hierarchy.joints.size() + hierarchy.end_sites);
    EXPECT_EQ(figure.bones, figure.names.size() - hierarchy.roots);
    const std::set<std::string> names(figure.names.begin(), figure.names.end());
    for (const std::string& joint : hierarchy.joints) EXPECT_TRUE(names.contains(joint)) << joint;
    for (const std::string& name : figure.names) EXPECT_FALSE(name.empty());
    // The root where the first frame puts it, in the viewer's axes.
    const double size = figure.Size();
    const Place& root = figure.At(hierarchy.joints[0]);
    EXPECT_NEAR(root[0], hierarchy.first_root[0], 1e-6 * size);
    EXPECT_NEAR(root[1], hierarchy.first_root[1], 1e-6 * size);
    EXPECT_NEAR(root[2], -hierarchy.first_root[2], 1e-6 * size);
    // Standing: the head above the hips, the hips above the feet, and taller
    // than it is deep.
    const double head = figure.At("Head")[1];
    double feet = HUGE_VAL;
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    double near = HUGE_VAL;
    double far = -HUGE_VAL;
    for (std::size_t i = 0; i < figure.names.size(); ++i) {
      const std::string& name = figure.names[i];
      if (name.find("Foot") != std::string::npos || name.find("Ankle") != std::string::npos)
        feet = std::min(feet, figure.places[i][1]);
      low = std::min(low, figure.places[i][1]);
      high = std::max(high, figure.places[i][1]);
      near = std::min(near, figure.places[i][2]);
      far = std::max(far, figure.places[i][2]);
    }
    EXPECT_GT(head, root[1] + 0.2 * (high - low));
    EXPECT_LT(feet, root[1] - 0.3 * (high - low));
    EXPECT_GT(high - low, 2.0 * (far - near));
  }
  EXPECT_GE(files, 3);
}

// A CSM file is markers without a hierarchy: a labelled point each, no
// bones; its format is z-up, so the actor stands.
TEST_F(SkeletonTest, CharacterStudioMarkersAreLabelledPointsStandingUp) {
  const fs::path csm = kModels / "CSM" / "ThomasFechten.csm";
  std::ifstream in(csm);
  std::vector<std::string> markers;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$Order", 0) != 0) continue;
    std::getline(in, line);
    std::istringstream names(line);
    for (std::string name; names >> name;) markers.push_back(name);
    break;
  }
  ASSERT_GE(markers.size(), 40U);
  const SceneReadResult read = OpenScene(csm, KeepUnits());
  ASSERT_TRUE(read.ok()) << read.error;
  const Figure figure = FigureOf(read.scene->Objects);
  EXPECT_EQ(figure.names, markers);
  EXPECT_EQ(figure.bones, 0U);
  EXPECT_EQ(figure.other_points, 0U);
  // The forehead over the toes by most of the figure's height.
  double low = HUGE_VAL;
  double high = -HUGE_VAL;
  for (const Place& p : figure.places) {
    low = std::min(low, p[1]);
    high = std::max(high, p[1]);
  }
  EXPECT_GT(figure.At("LFHD")[1] - figure.At("LTOE")[1], 0.8 * (high - low));
}

// A skinned model shows its mesh and its skeleton, the skeleton inside the
// mesh it moves; a mesh bound rigidly to its own node has no skeleton.
TEST_F(SkeletonTest, ASkinnedModelShowsItsMeshAndItsBones) {
  struct Model {
    const char* file;
    std::size_t joints;
    std::size_t roots;
    const char* joint;  // one of them
  };
  const Model models[] = {
      // 9 bones and the 2 "_end" nodes at the tips of the last ones.
      {"FBX/huesitos.fbx", 11, 1, "Bone.006_end"},
      // 14 bones in two chains, each with its "_end" node.
      {"FBX/animation_with_skeleton.fbx", 16, 2, "Bone.013_end"},
      {"glTF2/simple_skin/simple_skin.gltf", 2, 1, "nodes[2]"},
      // Bound in a pose of its own, unlike the node tree's: the ears stand
      // out of the head in that one.
      {"X/Testwuson.X", 37, 2, "Ear_L"},
      // The one bone names the mesh's own node.
      {"X/test_cube_binary.x", 0, 0, nullptr},
  };
  for (const Model& model : models) {
    SCOPED_TRACE(model.file);
    const SceneReadResult read = OpenScene(kModels / model.file);
    ASSERT_TRUE(read.ok()) << read.error;
    const Figure figure = FigureOf(read.scene->Objects);
    EXPECT_GT(figure.other_points, 0U);
    EXPECT_EQ(figure.names.size(), model.joints);
    EXPECT_EQ(figure.bones, model.joints - model.roots);
    if (model.joint == nullptr) continue;
    figure.At(model.joint);
    // Within the mesh's box, give or take a twentieth of its size.
    double size = 0.0;
    for (std::size_t c = 0; c < 3; ++c) size = std::max(size, figure.high[c] - figure.low[c]);
    for (std::size_t i = 0; i < figure.places.size(); ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_GE(figure.places[i][c], figure.low[c] - 0.05 * size) << figure.names[i] << " axis " << c;
        EXPECT_LE(figure.places[i][c], figure.high[c] + 0.05 * size) << figure.names[i] << " axis " << c;
      }
    }
  }
}

// Lights and cameras are no skeleton.
TEST_F(SkeletonTest, LightsAndCamerasAloneAreStillNoGeometry) {
  const std::pair<const char*, const char*> files[] = {
      {"Collada/lights.dae", "the file holds no geometry to show: only 5 lights"},
      {"Collada/cameras.dae", "the file holds no geometry to show: only 3 cameras"},
  };
  for (const auto& [file, reason] : files) {
    SCOPED_TRACE(file);
    const SceneReadResult read = OpenScene(kModels / file);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.error, (kModels / file).string() + ": " + reason);
  }
}

// A rotation of `degrees` about axis 0 (x), 1 (y) or 2 (z), right-handed.
using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 Turn(std::size_t axis, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a);
  const double s = std::sin(a);
  Matrix3 m{};
  const std::size_t i = (axis + 1) % 3;
  const std::size_t j = (axis + 2) % 3;
  m[axis][axis] = 1.0;
  m[i][i] = c;
  m[j][j] = c;
  m[i][j] = -s;
  m[j][i] = s;
  return m;
}

Matrix3 Times(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      for (std::size_t k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Place Apply(const Matrix3& m, const Place& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// A small BVH file of the scale `s`: its joints' places worked out here from
// its offsets and first frame, BVH's way (each joint turned by its channels
// in their order, about its parent's place plus its offset), in the file's
// axes.
struct MadeCapture {
  std::string text;
  std::map<std::string, Place> places;
};

MadeCapture Capture(double s) {
  // name, parent, offset, the first frame's rotations (z, x, y degrees)
  struct Joint {
    const char* name;
    int parent;
    Place offset;
    std::array<double, 3> zxy;
  };
  const Joint joints[] = {
      {"Hips", -1, {0, 0, 0}, {10, -20, 30}},
      {"Chest", 0, {0, s, 0}, {-35, 15, 5}},
      {"Arm", 1, {s, 0.5 * s, 0}, {60, 0, -45}},
      {"Twin", 0, {0, 0, 0}, {0, 90, 0}},  // at the hips' own place
  };
  const Place root{0.25 * s, 2 * s, -0.5 * s};
  std::ostringstream text;
  text.precision(17);
  text << "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       << " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
       << " JOINT Chest\n {\n  OFFSET 0 " << s << " 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
       << "  JOINT Arm\n  {\n   OFFSET " << s << ' ' << 0.5 * s
       << " 0\n   CHANNELS 3 Zrotation Xrotation Yrotation\n"
       << "   End Site\n   {\n    OFFSET 0 0 " << 0.75 * s << "\n   }\n  }\n }\n"
       << " JOINT Twin\n {\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
       << "  End Site\n  {\n   OFFSET 0 " << -s << " 0\n  }\n }\n}\n"
       << "MOTION\nFrames: 2\nFrame Time: 0.1\n";
  text << root[0] << ' ' << root[1] << ' ' << root[2];
  for (const Joint& joint : joints) text << ' ' << joint.zxy[0] << ' ' << joint.zxy[1] << ' ' << joint.zxy[2];
  // A second frame unlike the first: it must not count.
  text << '\n' << 5 * s << " 0 0";
  for (std::size_t i = 0; i < std::size(joints); ++i) text << " 90 90 90";
  text << '\n';

  MadeCapture made;
  made.text = text.str();
  std::vector<Matrix3> turns;
  std::vector<Place> places;
  for (const Joint& joint : joints) {
    const Matrix3 own = Times(Times(Turn(2, joint.zxy[0]), Turn(0, joint.zxy[1])), Turn(1, joint.zxy[2]));
    if (joint.parent < 0) {
      turns.push_back(own);
      places.push_back(root);
    } else {
      const auto p = static_cast<std::size_t>(joint.parent);
      const Place step = Apply(turns[p], joint.offset);
      places.push_back({places[p][0] + step[0], places[p][1] + step[1], places[p][2] + step[2]});
      turns.push_back(Times(turns[p], own));
    }
    made.places[joint.name] = places.back();
  }
  // The end sites, by the turn of their joints.
  const auto end = [&](std::size_t parent, const Place& offset) {
    const Place step = Apply(turns[parent], offset);
    return Place{places[parent][0] + step[0], places[parent][1] + step[1], places[parent][2] + step[2]};
  };
  made.places["end of Arm"] = end(2, {0, 0, 0.75 * s});
  made.places["end of Twin"] = end(3, {0, -s, 0});
  return made;
}

// The joints of a small capture stand where its first frame puts them, at
// any scale; two joints at one place are still two points, each named.
TEST_F(SkeletonTest, TheJointsStandWhereTheFirstFramePutsThem) {
  std::map<double, Figure> fitted;
  for (const double s : {1e-6, 1.0, 1e6}) {
    SCOPED_TRACE(s);
    const MadeCapture made = Capture(s);
    const fs::path file = Write("capture.bvh", made.text);
    const SceneReadResult read = OpenScene(file, KeepUnits());
    ASSERT_TRUE(read.ok()) << read.error;
    const Figure figure = FigureOf(read.scene->Objects);
    ASSERT_EQ(figure.names.size(), 6U);
    EXPECT_EQ(figure.bones, 5U);
    // Parents first, in the file's order, each end site after its joint.
    EXPECT_EQ(figure.names[0], "Hips");
    EXPECT_EQ(figure.names[1], "Chest");
    EXPECT_EQ(figure.names[2], "Arm");
    EXPECT_EQ(figure.names[4], "Twin");
    const std::map<std::string, std::size_t> at = {{"Hips", 0},       {"Chest", 1}, {"Arm", 2},
                                                   {"end of Arm", 3}, {"Twin", 4},  {"end of Twin", 5}};
    // Within float rounding of the figure's size.
    const double margin = 1e-6 * figure.Size();
    for (const auto& [name, index] : at) {
      SCOPED_TRACE(name);
      const Place& want = made.places.at(name);
      const Place& got = figure.places[index];
      EXPECT_NEAR(got[0], want[0], margin);
      EXPECT_NEAR(got[1], want[1], margin);
      EXPECT_NEAR(got[2], -want[2], margin);  // into the viewer's left-handed axes
    }
    const SceneReadResult placed = OpenScene(file);
    ASSERT_TRUE(placed.ok()) << placed.error;
    fitted[s] = FigureOf(placed.scene->Objects);
  }
  // Fitted, the three scales are one figure.
  for (const double s : {1e-6, 1e6}) {
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(fitted[s].places[i][c], fitted[1.0].places[i][c], 1e-5);
    }
  }
}

// A file of more joint names than a scene keeps labels for: the figure is
// whole, its first joints named and the rest not, and one line says so.
TEST_F(SkeletonTest, JointsPastTheNamesASceneHoldsGoUnnamed) {
  constexpr int kJoints = 17000;  // and as many end sites: 34,001 names of 1,000 bytes or so
  std::ostringstream text;
  text << "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       << " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  for (int i = 0; i < kJoints; ++i) {
    text << " JOINT J" << std::setw(6) << std::setfill('0') << i << std::string(993, 'x') << "\n {\n  OFFSET "
         << i
         << " 1 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n  End Site\n  {\n   OFFSET 0 1 0\n  }\n }\n";
  }
  text << "}\nMOTION\nFrames: 1\nFrame Time: 0.1\n0 0 0 0 0 0";
  for (int i = 0; i < kJoints; ++i) text << " 0 0 0";
  text << "\n";
  const fs::path file = Write("many.bvh", text.str());
  const SceneReadResult read = OpenScene(file, KeepUnits());
  ASSERT_TRUE(read.ok()) << read.error;
  const Figure figure = FigureOf(read.scene->Objects);
  EXPECT_EQ(figure.bones, 2U * kJoints);
  // The figure spans two objects, which repeat the points their bones need:
  // every joint is at a place of its own, so a joint is its place.
  std::map<Place, std::string> joints;
  for (std::size_t i = 0; i < figure.names.size(); ++i) joints.emplace(figure.places[i], figure.names[i]);
  ASSERT_EQ(joints.size(), 2U * kJoints + 1);
  std::size_t named = 0;
  std::size_t bytes = 0;
  for (const auto& [place, name] : joints) {
    if (name.empty()) continue;
    ++named;
    bytes += name.size();
  }
  EXPECT_LE(bytes, std::size_t{32} << 20);
  EXPECT_GT(bytes, (std::size_t{32} << 20) - 2000);  // named up to the last that fits
  EXPECT_EQ(figure.names[0], "Hips");
  ASSERT_LT(named, joints.size());
  EXPECT_EQ(read.warnings, std::vector<std::string>{file.string() + ": left out the names of " +
                                                    std::to_string(joints.size() - named) +
                                                    " joints, past 32 MiB of joint names"});
}

TEST_F(SkeletonTest, AJointAtNoFinitePlaceIsADamagedFile) {
  MadeCapture made = Capture(1.0);
  const std::string offset = "OFFSET 1 0.5 0";
  const std::size_t at = made.text.find(offset);
  ASSERT_NE(at, std::string::npos);
  made.text.replace(at, offset.size(), "OFFSET 1e39 0.5 0");
  const fs::path file = Write("far.bvh", made.text);
  const SceneReadResult read = OpenScene(file);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.error,
            file.string() +
                ": the file is damaged: its joint \"Arm\" stands at a place that is not a finite number");
}

}  // namespace
}  // namespace wireview
