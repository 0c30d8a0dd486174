/*
 * Builds the start-up scene in code, four wireframe objects in fixed slots of a SceneTable.
 * BuiltinScene makes the Scene and has BuildScene run the four builders, then names the object
 * that flies. Each builder follows the same path: AllocPoints sizes the slot, SetPoint fills the
 * points by index, LinkPoints joins them, and the object's own fields come after that. The sizing
 * has to come first, because the other two calls address points by index.
 */
#include "scene/builtin.hpp"

namespace wireview {
namespace {

constexpr Colour kYellow = RGB(255, 255, 0);
constexpr Colour kRed = RGB(255, 0, 0);
constexpr Colour kBlue = RGB(0, 0, 255);
constexpr Colour kGreen = RGB(32, 128, 0);
constexpr Colour kBlack = RGB(0, 0, 0);

struct PointRow {
  float x, y, z;
  Colour colour;
  const char* label;
};

void BuildTable(SceneTable& objects) {
  static constexpr PointRow kRows[8] = {
      {0, 0, 0, kYellow, ""}, {1, 0, 0, kYellow, ""}, {1, 0, 1, kYellow, ""}, {0, 0, 1, kYellow, ""},
      {0, 1, 0, kRed, ""},    {1, 1, 0, kRed, ""},    {1, 1, 1, kRed, ""},    {0, 1, 1, kRed, ""}};
  // Point p is linked to kEdgeTo[p]. Points 0 to 3 go up to 4 to 7 as the legs, and 4 to 7 form
  // the ring of the top, closed by 7 to 4. The feet are not joined to each other.
  static constexpr int kEdgeTo[8] = {4, 5, 6, 7, 5, 6, 7, 4};
  // AllocPoints takes the last index, not the count: 7 gives points 0 to 7.
  AllocPoints(objects, kTableSlot, 7);
  for (int p = 0; p < 8; ++p) {
    const PointRow& r = kRows[p];
    SetPoint(objects, kTableSlot, p, r.x, r.y, r.z, r.colour, r.label);
    LinkPoints(objects, kTableSlot, p, kEdgeTo[p]);
  }
  SceneObject& table = objects[kTableSlot];
  table.Visible = true;
  table.Name = "table";
  table.Pos = MakeVector(0, 0, 0);
}

void BuildFloor(SceneTable& objects) {
  AllocPoints(objects, kFloorSlot, 63);
  for (int i = 0; i <= 7; ++i) {
    for (int j = 0; j <= 7; ++j) {
      // Half-unit steps from -1: i = 0 gives -1 and i = 7 gives 2.5.
      const auto x = static_cast<float>(static_cast<double>(i) / 2.0 - 1.0);
      const auto z = static_cast<float>(static_cast<double>(j) / 2.0 - 1.0);
      // Row j holds points 8 * j to 8 * j + 7, so i + 1 is the neighbour in x and i + 8 the
      // neighbour in z.
      SetPoint(objects, kFloorSlot, 8 * j + i, x, 0, z, kGreen, "");
    }
  }
  // Each point links to its next neighbour in x and in z. Column 7 and row 7 are left out, since
  // from column 7 the index + 1 would wrap to the next row and from row 7 the index + 8 would pass
  // 63.
  for (int i = 0; i <= 6; ++i) {
    for (int j = 0; j <= 6; ++j) {
      LinkPoints(objects, kFloorSlot, 8 * j + i, 8 * j + i + 1);
      LinkPoints(objects, kFloorSlot, 8 * j + i, 8 * j + i + 8);
    }
  }
  // The two outer edges left over: column 7 (7 to 15, up to 55 to 63), then row 7 (56 to 57, up to
  // 62 to 63).
  for (int j = 0; j <= 6; ++j) LinkPoints(objects, kFloorSlot, 8 * j + 7, 8 * j + 15);
  for (int i = 0; i <= 6; ++i) LinkPoints(objects, kFloorSlot, 56 + i, 57 + i);
  SceneObject& floor = objects[kFloorSlot];
  floor.Visible = true;
  floor.Name = "floor";
  floor.Pos = MakeVector(0, 0, 0);
}

void BuildCross(SceneTable& objects) {
  static constexpr PointRow kRows[7] = {{0, 0, 0, kBlack, ""}, {1, 0, 0, kBlack, ""},  {0, 1, 0, kRed, "n"},
                                        {0, 0, 1, kBlue, "L"}, {-1, 0, 0, kBlack, ""}, {0, -1, 0, kBlack, ""},
                                        {0, 0, -1, kBlack, ""}};
  static constexpr int kEdges[6][2] = {{0, 1}, {2, 0}, {3, 0}, {0, 4}, {0, 5}, {0, 6}};
  AllocPoints(objects, kCrossSlot, 6);
  for (int p = 0; p < 7; ++p) {
    const PointRow& r = kRows[p];
    SetPoint(objects, kCrossSlot, p, r.x, r.y, r.z, r.colour, r.label);
  }
  for (const auto& e : kEdges) LinkPoints(objects, kCrossSlot, e[0], e[1]);
  SceneObject& cross = objects[kCrossSlot];
  cross.Name = "cross";
  cross.Visible = false;  // present but hidden; its Pos is never written
}

void BuildViper(SceneTable& objects) {
  // 0.3 and 0.2 are the nearest 32-bit floats to those decimals.
  static constexpr PointRow kRows[6] = {{0.0F, 0.0F, 0.0F, kBlack, "0"},  {-0.5F, 0.0F, 1.0F, kBlack, "1"},
                                        {-0.3F, 0.2F, 1.0F, kBlack, "2"}, {0.0F, 0.0F, 1.0F, kBlack, "3"},
                                        {0.3F, 0.2F, 1.0F, kBlack, "4"},  {0.5F, 0.0F, 1.0F, kBlack, "5"}};
  static constexpr int kEdges[11][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 5}, {2, 1}, {2, 3},
                                        {4, 3}, {4, 5}, {1, 3}, {5, 3}, {2, 4}};
  AllocPoints(objects, kViperSlot, 5);
  for (int p = 0; p < 6; ++p) {
    const PointRow& r = kRows[p];
    SetPoint(objects, kViperSlot, p, r.x, r.y, r.z, r.colour, r.label);
  }
  for (const auto& e : kEdges) LinkPoints(objects, kViperSlot, e[0], e[1]);
  SceneObject& viper = objects[kViperSlot];
  viper.Visible = true;
  viper.Name = "viper";
  viper.Pos = MakeVector(0, 0.3, 0);
  CenterObject(viper);
}

}  // namespace

void BuildScene(SceneTable& objects) {
  BuildTable(objects);
  BuildFloor(objects);
  BuildCross(objects);
  BuildViper(objects);
}

std::unique_ptr<Scene> BuiltinScene() {
  auto scene = std::make_unique<Scene>();
  BuildScene(scene->Objects);
  // BuildScene sees only the table, so the flying slot has to be set here.
  scene->flight_slot = kViperSlot;
  return scene;
}

}  // namespace wireview
