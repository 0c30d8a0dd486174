#include "app/qt/open_save.hpp"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/folder_files.hpp"
#include "app/qt/guarded.hpp"
#include "app/qt/shown_name.hpp"
#include "app/raster/png_output.hpp"
#include "app/raster/svg_text.hpp"
#include "app/svg/svg_canvas.hpp"

namespace wireview {

OpenSave::OpenSave(QWidget& window, Viewer& viewer, RasterCanvas& canvas, MessageSink& messages,
                   RunModal run_modal, IsModelFile is_model)
    : window_(window),
      viewer_(viewer),
      canvas_(canvas),
      messages_(messages),
      run_modal_(std::move(run_modal)),
      is_model_(std::move(is_model)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  QObject::connect(&settle_, &QTimer::timeout, &window_,
                   [this] { Guarded("next file", [this] { OpenStepTarget(); }); });
  // Often enough that the listing is taken within a frame or so of coming.
  folder_poll_.setInterval(10);
  QObject::connect(&folder_poll_, &QTimer::timeout, &window_,
                   [this] { Guarded("next file", [this] { PollFolder(); }); });
}

QImage OpenSave::PictureToSave() {
  // The headless picture uses one fixed font, whatever the desktop's fonts,
  // scaling and font settings: the last frame is drawn again that way, at one
  // device pixel per pixel and at its own size, and then kept or cut to the
  // present size as the retained picture is on a resize. Where the fixed font
  // cannot be had, the retained picture at ratio 1 is the nearest thing.
  std::string error;
  const std::optional<PictureText> text = FixedText(error);
  const QImage& shown = canvas_.image();
  if (!text && shown.devicePixelRatio() == 1.0) return shown.copy();
  const AreaBounds now = canvas_.Bounds();
  const AreaBounds drawn = viewer_.LastFrameArea().value_or(now);
  RasterCanvas canvas(static_cast<int>(drawn.width), static_cast<int>(drawn.height), 1.0,
                      text ? *text : DesktopText());
  viewer_.DrawLastFrame(canvas);
  if (drawn.width != now.width || drawn.height != now.height) {
    canvas.Resize(static_cast<int>(now.width), static_cast<int>(now.height));
  }
  return canvas.image().copy();
}

bool IsSvgName(const std::string& path) {
  constexpr std::string_view kSuffix = ".svg";
  if (path.size() < kSuffix.size()) return false;
  return std::equal(
      kSuffix.begin(), kSuffix.end(), path.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

SvgLayout OpenSave::SvgLayoutToSave() const {
  // As PictureToSave lays the picture out: the last frame at its own size,
  // kept or cut to the present size.
  const AreaBounds now = canvas_.Bounds();
  const AreaBounds drawn = viewer_.LastFrameArea().value_or(now);
  const auto whole = [](float v) { return static_cast<int>(v); };
  return SvgLayout{whole(now.width),
                   whole(now.height),
                   whole(drawn.width),
                   whole(drawn.height),
                   whole(std::min(now.width, drawn.width)),
                   whole(std::min(now.height, drawn.height))};
}

std::optional<std::string> OpenSave::WriteSvgPicture(const std::string& path, const SvgLayout& layout) {
  // The headless picture's text; where its font cannot be had, the window's.
  std::string error;
  const std::optional<PictureText> text = FixedText(error);
  // A drawing with hidden lines keeps them in a layer of their own, as the
  // headless picture does.
  return WriteSvg(
      path, layout, SvgTextOf(text ? *text : DesktopText()),
      [this](Canvas& canvas) { viewer_.DrawLastFrame(canvas); },
      SvgOptions{.layered = viewer_.LastFrameHasHiddenLines(), .no_repeats = viewer_.SceneHasFaces()});
}

void OpenSave::SavePicture() {
  Guarded("save picture", [this] {
    // The picture of the moment the command was given; ticks pause while the
    // dialog is open. The vector picture is drawn once its name is known, from
    // the same frame, unless a scene that finished loading meanwhile has
    // taken its place.
    const QImage picture = PictureToSave();
    const SvgLayout layout = SvgLayoutToSave();
    const long scenes_before = scenes_shown_;
    const std::string path =
        run_modal_([this] { return save_file_dialog_ ? save_file_dialog_() : DefaultSaveFileDialog(); });
    if (path.empty()) return;
    // Written as every output is: a device, a FIFO or a symlink's target is
    // never replaced by a regular file, and a file only once whole.
    std::optional<std::string> reason;
    if (!IsSvgName(path)) {
      reason = WritePng(picture, path);
    } else if (scenes_shown_ != scenes_before) {
      reason = "the scene changed while the dialog was open; save it again";
    } else {
      reason = WriteSvgPicture(path, layout);
    }
    if (reason) {
      messages_.ShowMessage(
          "Cannot save the picture to " + QFile::decodeName(path.c_str()).toStdString() + ": " + *reason,
          kWarningStyle, "Save picture");
    }
  });
}

std::string OpenSave::DefaultSaveFileDialog() {
  QFileDialog dialog(&window_, QStringLiteral("Save picture"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString png = QStringLiteral("PNG pictures (*.png)");
  dialog.setNameFilters({png, QStringLiteral("SVG pictures (*.svg)")});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  // A name typed without a suffix gets the chosen kind's.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, png](const QString& filter) {
    dialog.setDefaultSuffix(filter == png ? QStringLiteral("png") : QStringLiteral("svg"));
  });
  const std::string folder = DialogFolder();
  dialog.selectFile(folder.empty()
                        ? QStringLiteral("wireview.png")
                        : QDir(QFile::decodeName(folder.c_str())).filePath(QStringLiteral("wireview.png")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

void OpenSave::EnableOpening(SceneLoader loader) {
  loader_ = std::move(loader);
  opener_ = new SceneOpener(
      &window_, [this](const std::string& file) { return loader_(file); },
      [this](const std::string& file, std::unique_ptr<Scene> scene) {
        Guarded("open", [&] { SceneLoaded(file, std::move(scene)); });
      },
      // The current scene stays; a file of the listing that is gone has the
      // folder listed again.
      [this](const std::string& message) {
        browser_.FileFailed(asked_path_);
        if (browser_.Waiting()) folder_poll_.start();
        messages_.ShowMessage(message, kCriticalStyle, load_action_);
      });
  window_.setAcceptDrops(true);
  ShowScenePath();
}

void OpenSave::Open() {
  // Ticks pause while the dialog is up.
  const std::string path =
      run_modal_([this] { return open_file_dialog_ ? open_file_dialog_() : DefaultOpenFileDialog(); });
  if (!path.empty()) OpenFile(path);
}

std::string OpenSave::DefaultOpenFileDialog() {
  QFileDialog dialog(&window_, QStringLiteral("Open"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (const std::string folder = DialogFolder(); !folder.empty()) {
    dialog.setDirectory(QFile::decodeName(folder.c_str()));
  }
  // The files a folder is browsed by, the native scene file's first.
  QString models = QStringLiteral("*.wvs");
  for (const std::string_view extension : ModelFileExtensions()) {
    if (extension != "wvs")
      models += QStringLiteral(" *.") +
                QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
  }
  dialog.setNameFilters(
      {QStringLiteral("Scenes and models (%1)").arg(models), QStringLiteral("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

void OpenSave::OpenFile(const std::string& path, std::string action) { StartLoad(path, std::move(action)); }

std::string OpenSave::DialogFolder() const {
  const std::string& file = !scene_path_.empty() ? scene_path_ : asked_path_;
  if (file.empty()) return {};
  const QFileInfo info(QFile::decodeName(file.c_str()));
  // A folder that is gone leaves the choice to the dialog.
  if (!info.absoluteDir().exists()) return {};
  return QFile::encodeName(info.absolutePath()).toStdString();
}

void OpenSave::CancelLoad() {
  if (opener_ != nullptr && opener_->Loading()) opener_->Cancel();
}

void OpenSave::OpenNeighbour(int step) {
  if (!opener_) return;
  // Nothing of the folder is read here: the step is taken in the listing
  // held, or kept for the listing to come.
  step_action_ = step > 0 ? "Next file" : "Previous file";
  if (browser_.Step(step)) settle_.start();
}

void OpenSave::OpenStepTarget() {
  if (!browser_.target()) return;
  const std::string path = browser_.target()->path;
  OpenFile(path, step_action_);
}

void OpenSave::PollFolder() {
  const bool changed = browser_.Poll();
  if (!browser_.Waiting()) folder_poll_.stop();
  if (!changed) return;
  ShowTitle();
  // Steps kept for the listing have come to a file.
  if (browser_.target()) settle_.start();
}

void OpenSave::StartLoad(const std::string& path, std::string action) {
  if (!opener_ || path.empty()) return;
  asked_path_ = path;
  // PageDown steps on from here; the folder is listed, or its listing
  // looked at, in the background.
  settle_.stop();
  browser_.SetFile(path);
  if (browser_.Waiting()) folder_poll_.start();
  load_action_ = std::move(action);
  load_started_ = std::chrono::steady_clock::now();
  opener_->Open(path);
}

void OpenSave::SceneLoaded(const std::string& path, std::unique_ptr<Scene> scene) {
  // A new file starts from the start-up camera, so that its fitted model is
  // in view; the drawing style stays as it was chosen.
  viewer_.Load(std::move(scene));
  ++scenes_shown_;
  scene_path_ = path;
  load_ms_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load_started_).count();
  ShowScenePath();
}

void OpenSave::ShowScenePath() {
  ShowTitle();
  if (scene_shown_) scene_shown_();
}

void OpenSave::ShowTitle() {
  // A file among other model files of its folder says where: "bunny.obj (3
  // of 12) - Form1"; a file alone in its folder has no place to tell, nor
  // one whose folder has not been listed yet (the title says it once it
  // is).
  if (scene_path_ != titled_path_) {
    titled_path_ = scene_path_;
    title_place_.clear();
  }
  if (const std::optional<FolderPlace> at = browser_.PlaceOf(scene_path_)) {
    title_place_ =
        at->count > 1 ? QStringLiteral(" (%1 of %2)").arg(at->index + 1).arg(at->count) : QString();
  }
  QString title = QStringLiteral("Form1");
  if (!scene_path_.empty()) {
    title = ShownFileName(scene_path_) + title_place_ + QStringLiteral(" - Form1");
  }
  window_.setWindowTitle(title);
}

void OpenSave::DragEnter(QDragEnterEvent& event) {
  const QMimeData* mime = event.mimeData();
  if (opener_ && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().front().isLocalFile()) {
    event.acceptProposedAction();
  }
}

void OpenSave::Drop(QDropEvent& event) {
  const QList<QUrl> urls = event.mimeData()->urls();
  if (!opener_ || urls.isEmpty() || !urls.front().isLocalFile()) return;
  event.acceptProposedAction();
  OpenFile(QFile::encodeName(urls.front().toLocalFile()).toStdString(), "Drop");
}

}  // namespace wireview
