// The thumbnail: its input names, its size, and its picture, which is the
// headless picture of the same scene without the texts.
#include "app/headless/thumbnail.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/headless/headless.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/raster/textless_canvas.hpp"
#include "app/surface.hpp"
#include "app/viewer.hpp"
#include "scene/builtin.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

// The labels off, no box answered: as the thumbnail draws.
class NoLabels final : public Surface {
 public:
  void SetLabelText(StatusLabel, std::string_view) override {}
  bool LabelsChecked() const override { return false; }
  std::string InputBox(std::string_view, std::string_view) override { return {}; }
  void ShowMessage(std::string_view, int, std::string_view) override {}
};

TEST(ThumbnailTest, InputsArePathsOrLocalFileUris) {
  struct Case {
    const char* input;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/home/me/bunny.obj", "/home/me/bunny.obj"},
      {"relative/bunny.obj", "relative/bunny.obj"},
      {"odd:name.obj", "odd:name.obj"},  // no "//": a path
      {"file:///home/me/bunny.obj", "/home/me/bunny.obj"},
      {"FILE:///a", "/a"},
      {"file://localhost/a/b", "/a/b"},
      {"file://LocalHost/a", "/a"},
      {"file:///my%20models/bunny%231%2Eobj", "/my models/bunny#1.obj"},
      {"file:///%e2%82%ac%C3%A9", "/\u20ac\u00e9"},
      {"file:///%2F..%2Fetc", "//../etc"},  // decoded, then read under the import's own rules
      {"file://", std::nullopt},            // no path
      {"file://host/a", std::nullopt},      // another machine
      {"file://localhost.example/a", std::nullopt},
      {"file:///a%2", std::nullopt},  // a cut escape
      {"file:///a%g0", std::nullopt},
      {"file:///a%00b", std::nullopt},  // a NUL names no file
      {"file:///a?b", std::nullopt},
      {"file:///a#b", std::nullopt},
      {"sftp://host/a.obj", std::nullopt},
      {"trash:///a.obj", std::nullopt},
      {"x-nautilus+1://a", std::nullopt},
  };
  for (const auto& [input, path] : cases) EXPECT_EQ(ThumbnailInputPath(input), path) << input;
}

TEST(ThumbnailTest, SizesArePlainNumbersAndKeepTheViewersShape) {
  const std::pair<const char*, std::optional<int>> sizes[] = {
      {"128", 128},
      {"1", 1},
      {"16384", 16384},
      {"0", std::nullopt},
      {"16385", std::nullopt},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"12px", std::nullopt},
      {"000000128", std::nullopt},
      {" 128", std::nullopt},
  };
  for (const auto& [text, size] : sizes) EXPECT_EQ(ParseThumbnailSize(text), size) << text;

  const std::pair<int, std::pair<int, int>> shapes[] = {
      {556, {556, 452}}, {128, {128, 104}}, {256, {256, 208}},
      {1, {1, 1}},       {2, {2, 2}},       {16384, {16384, 13319}},
  };
  for (const auto& [size, shape] : shapes) EXPECT_EQ(ThumbnailSize(size), shape) << size;
}

// At the viewer's own size the thumbnail is the headless picture after two
// ticks with the labels off, but for the camera vectors in the top-left
// corner, which it leaves out.
TEST(ThumbnailTest, ThePictureIsTheFirstFrameWithoutItsTexts) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wireview-thumbnail-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const ThumbnailOptions thumbnail{"built-in", 556};
  const PictureOptions picture{.output = (dir / "thumb.png").string()};
  ASSERT_EQ(RunThumbnail(thumbnail, picture, BuiltinScene()), 0);
  std::ofstream(dir / "script.txt") << "labels off\ntick 2\n";
  HeadlessOptions headless;
  headless.script = (dir / "script.txt").string();
  headless.trace = "/dev/null";
  headless.png = (dir / "headless.png").string();
  ASSERT_EQ(RunHeadless(headless), 0);

  const QImage a = QImage(QString::fromStdString(picture.output)).convertToFormat(QImage::Format_RGB32);
  const QImage b = QImage(QString::fromStdString(headless.png)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(a.size(), b.size());
  // Five lines of text of 13 pixels, none wider than 150 pixels.
  const QRect corner(0, 0, 150, 5 * 13);
  long inside = 0;
  long outside = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++(corner.contains(x, y) ? inside : outside);
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 100) << "the corner's text is left out";
  std::filesystem::remove_all(dir);
}

// The thumbnail draws one frame, with the camera's basis built before it;
// it used to draw two ticks, the first of which built the basis. Both give
// the same bits, for a model with faces in every hidden-line mode, on one
// thread and on several.
TEST(ThumbnailTest, OneFrameIsThePictureOfTwoTicks) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wireview-one-frame-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::unique_ptr<QGuiApplication> app = MakeGuiApplication();
  std::string error;
  const std::optional<PictureText> text = FixedText(error);
  ASSERT_TRUE(text) << error;
  const auto bunny = [] {
    std::ifstream in(BUNNY_WVS);
    SceneReadResult read = ReadSceneText(in);
    EXPECT_TRUE(read.ok()) << read.error;
    return std::move(read.scene);
  };
  for (const HiddenMode hidden : {HiddenMode::Remove, HiddenMode::Show, HiddenMode::Dash}) {
    for (const int threads : {1, 4}) {
      const DrawingStyle style{.hidden = hidden};
      RasterCanvas ticked(128, 104, 1.0, *text);
      TextlessCanvas canvas(ticked);
      NoLabels surface;
      Viewer viewer(canvas, surface);
      viewer.SetThreads(threads);
      viewer.SetDrawingStyle(style);
      viewer.Load(bunny());
      viewer.Tick();
      viewer.Tick();

      const PictureOptions picture{.output = (dir / "one.png").string(), .style = style, .threads = threads};
      ASSERT_EQ(RunThumbnail(ThumbnailOptions{"bunny", 128}, picture, bunny()), 0);
      const QImage one = QImage(QString::fromStdString(picture.output)).convertToFormat(QImage::Format_RGB32);
      const QImage two = ticked.image().convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(one.size(), two.size());
      EXPECT_TRUE(one == two) << "hidden " << static_cast<int>(hidden) << ", " << threads << " threads";
      // The bunny is drawn: not a blank picture.
      EXPECT_NE(one, QImage(one.size(), one.format())) << "nothing drawn";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wireview
