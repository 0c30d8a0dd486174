// A frame's choice of edges, once warm, allocates nothing: its words and its
// list of tasks keep their memory from frame to frame, and each task's window
// of points is on its stack. Every operator new of the program is counted
// here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../support/allocation_count.hpp"
#include "../support/outline_meshes.hpp"
#include "outline/edge_choice.hpp"
#include "support/work_arena.hpp"

namespace wireview {
namespace {

TEST(EdgeChoiceAllocation, WarmFramesAllocateNothing) {
  auto objects = std::make_unique<SceneTable>();
  const int made = testing::AddSphereBands(*objects, 80, 300, 1.0, 6000);
  ASSERT_GT(made, 3);
  for (int slot = 0; slot < made; ++slot) SlotAt(*objects, slot).Pos = Vector{0, 0, 3};
  const EdgeFaces faces(*objects, 30);
  EdgeChoice choice;
  WorkArena arena(4);
  int frame = 0;
  long drawn = 0;
  const auto choose = [&](EdgeMode mode) {
    const Vector eye{0.01 * frame, 0.5, -0.02 * frame};
    ++frame;
    arena.Run([&] { choice.Choose(faces, *objects, eye, mode); });
    for (std::size_t l = 0; l < faces.LinkCount(0); ++l) drawn += choice.EdgeDrawn(0, l) ? 1 : 0;
  };
  for (int i = 0; i < 3; ++i) choose(EdgeMode::Outline);
  const long before = allocations.load();
  for (const EdgeMode mode : {EdgeMode::Outline, EdgeMode::Feature, EdgeMode::All, EdgeMode::Outline}) {
    choose(mode);
  }
  SlotAt(*objects, 1).Visible = false;  // fewer tasks than before
  choose(EdgeMode::Outline);
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace wireview
