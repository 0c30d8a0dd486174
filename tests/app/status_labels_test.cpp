/*
 * Checks the table that ties each status label to its name and to the camera variable it shows.
 * Lookups by place, by enum value and by name must all agree, and writing through an entry must
 * reach the right variable. Expected repeats the assignment by hand, so a mix-up in the table
 * cannot confirm itself.
 */
#include "app/status_labels.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace wireview {
namespace {

// The camera variable each label stands for, picked out by hand.
double* Expected(CameraState& camera, StatusLabel label) {
  switch (label) {
    case StatusLabel::LabelX: return &camera.CamPos.x;
    case StatusLabel::LabelY: return &camera.CamPos.y;
    case StatusLabel::LabelZ: return &camera.CamPos.z;
    case StatusLabel::LabelRo: return &camera.Yaw;
    case StatusLabel::LabelEl: return &camera.Pitch;
    // Fov is a 32-bit float, so there is no double to point to; its entry must have a null
    // accessor.
    case StatusLabel::LabelFOV: return nullptr;
  }
  return nullptr;
}

TEST(StatusLabelsTest, EachLabelIsFoundByItsPlaceAndItsName) {
  const char* const names[] = {"LabelX", "LabelY", "LabelZ", "LabelRo", "LabelEl", "LabelFOV"};
  // Must stop the test on a mismatch, as the loop indexes the table by the length of `names`.
  ASSERT_EQ(StatusLabels().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const auto label = static_cast<StatusLabel>(i);
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(StatusLabels()[i].label, label);
    // Compares addresses: InfoFor must return the table's own entry, not an equal one.
    EXPECT_EQ(&InfoFor(label), &StatusLabels()[i]);
    EXPECT_EQ(std::string(StatusLabelName(label)), names[i]);
    EXPECT_EQ(StatusLabelNamed(names[i]), label);
  }
}

TEST(StatusLabelsTest, OnlyTheExactNameIsALabel) {
  // Wrong case, added spaces and mere beginnings of a name must all fail.
  for (const char* name : {"", "Label", "labelx", "LABELX", "LabelX ", " LabelX", "LabelFov", "LabelFOVX",
                           "X", "Label1", "LabelR"}) {
    EXPECT_EQ(StatusLabelNamed(name), std::nullopt) << '"' << name << '"';
  }
}

TEST(StatusLabelsTest, EachCameraLabelReachesItsOwnVariable) {
  for (const StatusLabelInfo& info : StatusLabels()) {
    SCOPED_TRACE(info.name);
    CameraState camera;
    double* expected = Expected(camera, info.label);
    if (expected == nullptr) {
      EXPECT_EQ(info.value, nullptr);
      continue;
    }
    ASSERT_NE(info.value, nullptr);
    EXPECT_EQ(&info.value(camera), expected);
    // Writing through it changes that variable and no other.
    info.value(camera) = 7.5;
    CameraState only_that;
    *Expected(only_that, info.label) = 7.5;
    // Both cameras start alike and one is changed by hand, so a write that lands in another of
    // these fields shows up as a difference.
    EXPECT_EQ(camera.CamPos, only_that.CamPos);
    EXPECT_EQ(camera.Yaw, only_that.Yaw);
    EXPECT_EQ(camera.Pitch, only_that.Pitch);
    EXPECT_EQ(camera.Roll, only_that.Roll);
    EXPECT_EQ(camera.Fov, only_that.Fov);
  }
}

}  // namespace
}  // namespace wireview
