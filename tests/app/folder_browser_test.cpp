#include "app/folder_browser.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;
using test_support::WriteFile;

// Polls until the browser's thread has answered all that was asked; false
// if it never does (a guard against a hang, not a measure of speed).
bool Answered(FolderBrowser& browser) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (browser.Waiting()) {
    browser.Poll();
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool Exists(const std::string& path) { return fs::exists(path); }

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The folder's modification time an hour ago (and `later` seconds): its
// stamp vouches for its names at once, as that of a folder nobody is writing
// to does.
void Settle(const fs::path& folder, int later = 0) {
  static const fs::file_time_type kHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(folder, kHourAgo + std::chrono::seconds(later));
}

// A real folder of three models among files that are none.
class FolderBrowserTest : public test_support::ScratchTest {
 protected:
  FolderBrowserTest() : ScratchTest("wireview-browse-") {}
  void SetUp() override {
    ScratchTest::SetUp();
    for (const char* name : {"b.off", "a.obj", "c.STL", "readme.txt", ".hidden.obj"})
      WriteFile(dir_ / name, "");
    fs::create_directory(dir_ / "folder.ply");
    Settle(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The file the browser steps to now, by name, "" for none.
  static std::string TargetName(const FolderBrowser& browser) {
    return browser.target() ? fs::path(browser.target()->path).filename().string() : std::string();
  }
};

TEST_F(FolderBrowserTest, ListsTheFolderOnceAndStepsRoundAndRoundThroughIt) {
  FolderBrowser browser;
  browser.SetFile(Path("b.off"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 1);
  const auto place = browser.PlaceOf(Path("b.off"));
  ASSERT_TRUE(place);
  EXPECT_EQ(place->index, 1U);
  EXPECT_EQ(place->count, 3U);
  EXPECT_FALSE(browser.PlaceOf(Path("readme.txt")));
  EXPECT_FALSE(browser.PlaceOf((dir_ / "elsewhere" / "b.off").string()));

  // Each step goes on from the one before, whether or not it was opened.
  struct Step {
    int step;
    bool open;  // asked for, as the window does once a burst is over
    const char* to;
    std::size_t index;
  };
  const Step steps[] = {
      {1, false, "c.STL", 2},  {1, true, "a.obj", 0},  // after the last, the first
      {-1, false, "c.STL", 2},                         // and before the first, the last
      {-1, true, "b.off", 1},  {-1, true, "a.obj", 0}, {1, false, "b.off", 1},
  };
  for (const Step& s : steps) {
    const auto next = browser.Step(s.step);
    ASSERT_TRUE(next) << s.to;
    EXPECT_EQ(next->path, Path(s.to));
    EXPECT_EQ(next->index, s.index) << s.to;
    EXPECT_EQ(next->count, 3U);
    EXPECT_EQ(TargetName(browser), s.to);
    if (s.open) {
      browser.SetFile(next->path);
      EXPECT_FALSE(browser.target());
      ASSERT_TRUE(Answered(browser));
    }
  }
  // Opening files of the unchanged folder looked at its stamp, no more.
  EXPECT_EQ(browser.listings(), 1);
}

TEST_F(FolderBrowserTest, AFileAddedOrRemovedIsSeenTheNextTimeAFileIsAskedFor) {
  FolderBrowser browser;
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  struct Change {
    const char* what;
    std::function<void()> change;
    std::size_t count;
    long listings;
  };
  const Change changes[] = {
      {"nothing", [] {}, 3, 1},
      {"a file added", [&] { WriteFile(dir_ / "ab.ply", ""); }, 4, 2},
      {"a file removed", [&] { fs::remove(dir_ / "c.STL"); }, 3, 3},
      {"a file renamed", [&] { fs::rename(dir_ / "b.off", dir_ / "0.obj"); }, 3, 4},
      // Another folder of the same name, changed at the same time as the
      // first: only its inode tells it from the other.
      {"the folder replaced",
       [&] {
         const auto changed = fs::last_write_time(dir_);
         fs::rename(dir_, dir_.string() + ".old");
         fs::create_directory(dir_);
         for (const char* name : {"a.obj", "x.obj"}) WriteFile(dir_ / name, "");
         fs::last_write_time(dir_, changed);
         fs::remove_all(dir_.string() + ".old");
       },
       2, 5},
  };
  int later = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    // Left as a folder nobody writes to, its time moved on by the change:
    // the stamp alone tells it.
    if (std::string(c.what) != "nothing" && std::string(c.what) != "the folder replaced")
      Settle(dir_, ++later);
    browser.SetFile(Path("a.obj"));
    ASSERT_TRUE(Answered(browser));
    const auto place = browser.PlaceOf(Path("a.obj"));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->count, c.count);
    EXPECT_EQ(browser.listings(), c.listings);
  }
}

TEST_F(FolderBrowserTest, AFolderJustChangedIsListedAgainUntilItsStampCanBeTrusted) {
  // Changed now: a change in the same tick of the folder's clock would not
  // move its stamp, so the next look lists it again.
  WriteFile(dir_ / "d.obj", "");
  FolderBrowser browser;
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 1);
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 2);
  // Once its time is well past, the stamp vouches for it.
  Settle(dir_);
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 3);
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 3);
  EXPECT_EQ(browser.PlaceOf(Path("d.obj"))->count, 4U);
}

TEST_F(FolderBrowserTest, StepsTakenBeforeTheListingCameAreTakenWhenItComes) {
  struct Case {
    const char* from;
    std::vector<int> steps;
    const char* to;
  };
  const Case cases[] = {
      {"a.obj", {1}, "b.off"},
      {"a.obj", {1, 1, 1, 1}, "b.off"},
      {"a.obj", {-1, -1}, "b.off"},
      {"b.off", {1, -1, -1}, "a.obj"},
      {"a.obj", {1, 1, 1, 1, 1, 1, 1}, "b.off"},
      // From a name not among them the first step lands on its neighbour,
      // and the rest go on from there.
      {"ab.obj", {1}, "b.off"},
      {"ab.obj", {-1}, "a.obj"},
      {"ab.obj", {1, -1}, "a.obj"},
      {"ab.obj", {-1, 1}, "b.off"},
      {"readme.txt", {1, 1}, "b.off"},
  };
  for (const Case& c : cases) {
    FolderBrowser browser;
    browser.SetFile(Path(c.from));
    // Nothing is held yet, whatever the browser's thread has done meanwhile:
    // only Poll takes its answer.
    for (int step : c.steps) EXPECT_FALSE(browser.Step(step)) << c.from;
    EXPECT_FALSE(browser.target());
    ASSERT_TRUE(Answered(browser));
    EXPECT_EQ(TargetName(browser), c.to) << c.from << " " << c.steps.size();
    EXPECT_EQ(browser.listings(), 1);
  }
}

TEST_F(FolderBrowserTest, NothingToStepToWithoutAFileOrWithoutModels) {
  FolderBrowser before_any;
  EXPECT_FALSE(before_any.Step(1));
  EXPECT_FALSE(before_any.Waiting());

  for (const char* name : {"a.obj", "b.off", "c.STL"}) fs::remove(dir_ / name);
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"no model in the folder", Path("a.obj")},
      {"no such folder", (dir_ / "gone" / "a.obj").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderBrowser browser;
    browser.SetFile(c.file);
    EXPECT_FALSE(browser.Step(1));  // kept for the listing
    ASSERT_TRUE(Answered(browser));
    EXPECT_FALSE(browser.target());
    EXPECT_FALSE(browser.Step(1));
    EXPECT_FALSE(browser.Step(-1));
    EXPECT_FALSE(browser.target());
  }
}

// A folder of 5,000 models: 200 steps, before the listing came and after,
// list it once.
TEST_F(FolderBrowserTest, ABigFolderIsListedOnceForAllItsSteps) {
  constexpr int kFiles = 5000;
  const fs::path big = dir_ / "big";
  fs::create_directory(big);
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%04d.obj", i);
    WriteFile(big / name, "");
  }
  Settle(big);
  std::atomic<int> listed{0};
  FolderBrowser browser(
      [&](const std::string& folder, const std::atomic<bool>& stop) {
        ++listed;
        return ModelFilesIn(folder, &stop);
      },
      StampOfFolder, Exists, Now);
  browser.SetFile((big / "m0000.obj").string());
  for (int i = 0; i < 100; ++i) browser.Step(1);
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(TargetName(browser), "m0100.obj");
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(browser.Step(1));
  EXPECT_EQ(TargetName(browser), "m0200.obj");
  EXPECT_EQ(browser.target()->index, 200U);
  EXPECT_EQ(browser.target()->count, static_cast<std::size_t>(kFiles));
  browser.SetFile(browser.target()->path);
  ASSERT_TRUE(Answered(browser));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(browser.Step(-1));
  EXPECT_EQ(TargetName(browser), "m0000.obj");
  browser.SetFile(browser.target()->path);
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(browser.listings(), 1);
}

// A file system whose stamps never move (a coarse clock, a file system
// without times): a file found gone when opened lists the folder again; one
// that is there but cannot be read does not.
TEST_F(FolderBrowserTest, AFileGoneWhenOpenedListsTheFolderAgain) {
  FolderBrowser browser(
      [](const std::string& folder, const std::atomic<bool>& stop) { return ModelFilesIn(folder, &stop); },
      [](const std::string&) {
        return FolderStamp{1, 2, 3};
      },
      Exists, Now);
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  ASSERT_EQ(browser.listings(), 1);
  // Unreadable but there.
  browser.FileFailed(Path("b.off"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 1);
  // A file never listed tells nothing of the listing.
  browser.FileFailed(Path("zz.obj"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 1);
  // The stamp alone would keep the removed file.
  fs::remove(dir_ / "b.off");
  browser.SetFile(Path("a.obj"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 1);
  EXPECT_EQ(TargetName(browser), "");
  ASSERT_TRUE(browser.Step(1));
  EXPECT_EQ(TargetName(browser), "b.off");
  browser.SetFile(Path("b.off"));
  browser.FileFailed(Path("b.off"));
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 2);
  EXPECT_EQ(browser.PlaceOf(Path("a.obj"))->count, 2U);
  // PageDown goes on from the file that was gone, to the one after it.
  ASSERT_TRUE(browser.Step(1));
  EXPECT_EQ(TargetName(browser), "c.STL");
}

// The listing of a folder left while it was being listed is of no use: the
// steps kept wait for that of the folder browsed now.
TEST_F(FolderBrowserTest, TheListingOfAFolderLeftMeanwhileIsDropped) {
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  for (const char* name : {"p.obj", "q.obj"}) WriteFile(other / name, "");
  std::atomic<bool> started{false};
  std::atomic<bool> go{false};
  FolderBrowser browser(
      [&](const std::string& folder, const std::atomic<bool>& stop) {
        if (folder == dir_.string()) {
          started = true;
          while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ModelFilesIn(folder, &stop);
      },
      StampOfFolder, Exists, Now);
  browser.SetFile(Path("a.obj"));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  browser.SetFile((other / "p.obj").string());
  EXPECT_FALSE(browser.Step(1));
  go = true;
  ASSERT_TRUE(Answered(browser));
  EXPECT_EQ(browser.listings(), 2);
  EXPECT_EQ(TargetName(browser), "q.obj");
  EXPECT_FALSE(browser.PlaceOf(Path("a.obj")));
  EXPECT_EQ(browser.PlaceOf((other / "p.obj").string())->count, 2U);
}

}  // namespace
}  // namespace wireview
