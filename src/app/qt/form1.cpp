#include "app/qt/form1.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <exception>

#include "app/qt/key_map.hpp"
#include "app/qt/tick_stats.hpp"
#include "app/raster/png_output.hpp"
#include "import/open_scene.hpp"
#include "io/diagnostics.hpp"

namespace wireview {
namespace {

constexpr int kInnerWidth = 556;
constexpr int kInnerHeight = 452;
constexpr int kTickMs = 10;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kAnglePerNotch = 120;  // QWheelEvent::angleDelta of one notch

// What a status label's tooltip says it sets.
const char* LabelToolTip(StatusLabel label) {
  switch (label) {
    case StatusLabel::LabelX: return "camera x: click to type a new value";
    case StatusLabel::LabelY: return "camera y: click to type a new value";
    case StatusLabel::LabelZ: return "camera z: click to type a new value";
    case StatusLabel::LabelRo: return "yaw: click to type a new value";
    case StatusLabel::LabelEl: return "pitch: click to type a new value";
    case StatusLabel::LabelFOV: return "field of view: click to type a new value";
  }
  return "";
}

// A key as the keyboard knows it: its scan code where the platform gives one
// (the same whatever the modifiers make of it), else Qt's key.
quint64 KeyIdentity(const QKeyEvent& event) {
  if (event.nativeScanCode() != 0) return event.nativeScanCode();
  return (quint64{1} << 32) | static_cast<quint32>(event.key());
}

// A status label: a click (press and release on the label with the left
// button) runs its handler. The label takes the left button's press, so it
// never starts a drag of the picture beneath.
class StatusLabelWidget final : public QLabel {
 public:
  StatusLabelWidget(QWidget* parent, std::function<void()> onClick)
      : QLabel(parent), on_click_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
      pressed_ = true;
      event->accept();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) on_click_();
  }

 private:
  std::function<void()> on_click_;
  bool pressed_ = false;
};

// The icon of a message-box style: its 16s digit as the classic style numbers
// give it (16 critical, 32 question, 48 warning, 64 information).
QMessageBox::Icon IconFor(int style) {
  switch (style & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

// The platform the viewer draws through: drawing goes to the retained picture,
// labels and the check box to the controls, the boxes to the hooks.
class Form1::WindowSurface final : public Surface {
 public:
  explicit WindowSurface(Form1& form) : form_(form) {}

  void Clear() override { form_.canvas_.Clear(); }
  void SetDrawWidth(std::int16_t width) override { form_.canvas_.SetDrawWidth(width); }
  void PlotPoint(float x, float y, Colour colour) override { form_.canvas_.PlotPoint(x, y, colour); }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    form_.canvas_.DrawLine(x1, y1, x2, y2, colour);
  }
  void PrintLine(std::string_view text) override { form_.canvas_.PrintLine(text); }
  AreaBounds Bounds() const override { return form_.canvas_.Bounds(); }
  void BeginBatch(int threads) override { form_.canvas_.BeginBatch(threads); }
  void EndBatch() override { form_.canvas_.EndBatch(); }
  void SetLabelText(StatusLabel label, std::string_view text) override { form_.SetLabelText(label, text); }
  bool LabelsChecked() const override { return form_.check_labels_->isChecked(); }
  std::string InputBox(std::string_view prompt, std::string_view title) override {
    return form_.InputBox(prompt, title);
  }
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    form_.ShowMessage(text, style, title);
  }

 private:
  Form1& form_;
};

Form1::Form1(TickStats* stats, std::unique_ptr<Scene> scene)
    : canvas_(kInnerWidth, kInnerHeight),
      surface_(std::make_unique<WindowSurface>(*this)),
      viewer_(*surface_),
      stats_(stats) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // The frame is drawn whole into the picture, and paintEvent covers every
  // pixel with it: no background fill is needed underneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kInnerWidth, kInnerHeight);
  BuildControls();
  BuildCommands();
  SyncCanvasSize();

  // Start-up runs before the window is first shown; no frame is drawn here.
  Guarded("load", [this, &scene] { viewer_.Load(std::move(scene)); });

  // The key handlers see every key before the focused control does.
  qApp->installEventFilter(this);

  timer_.setObjectName(QStringLiteral("Timer1"));
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may be 5 % late
  timer_.setInterval(kTickMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  timer_.start();
}

Form1::~Form1() {
  qApp->removeEventFilter(this);
  timer_.stop();
}

void Form1::BuildControls() {
  // A fixed small font keeps the controls' texts inside the boxes of their
  // fixed geometry on every platform.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  setFont(font);

  picture1_ = new QFrame(this);
  picture1_->setObjectName(QStringLiteral("Picture1"));
  picture1_->setGeometry(120, 0, 97, 29);
  picture1_->setAutoFillBackground(true);
  picture1_->setFocusPolicy(Qt::StrongFocus);

  struct LabelPlace {
    StatusLabel which;
    int left;
    int top;
  };
  static constexpr LabelPlace kPlaces[] = {
      {StatusLabel::LabelX, 0, 0},   {StatusLabel::LabelY, 32, 0},   {StatusLabel::LabelZ, 64, 0},
      {StatusLabel::LabelRo, 0, 12}, {StatusLabel::LabelEl, 32, 12}, {StatusLabel::LabelFOV, 64, 12},
  };
  for (const LabelPlace& place : kPlaces) {
    const StatusLabel which = place.which;
    auto* label = new StatusLabelWidget(picture1_, [this, which] {
      Guarded(StatusLabelName(which), [this, which] { viewer_.ClickLabel(which); });
    });
    label->setObjectName(QString::fromLatin1(StatusLabelName(which)));
    label->setText(QStringLiteral("Label1"));
    label->setGeometry(place.left, place.top, 32, 13);
    // A label that shows "0" is a target of a few pixels: the cursor and the
    // tooltip say that it can be clicked and what it sets.
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QString::fromLatin1(LabelToolTip(which)));
    labels_[static_cast<std::size_t>(which)] = label;
  }

  command1_ = new QPushButton(QStringLiteral("Command1"), this);
  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setGeometry(252, 0, 65, 21);
  QObject::connect(command1_, &QPushButton::clicked, this, [this] { RunTick("Command1"); });

  check_labels_ = new QCheckBox(QStringLiteral("Labels"), this);
  check_labels_->setObjectName(QStringLiteral("CheckLabels"));
  check_labels_->setGeometry(320, 4, 57, 17);
  check_labels_->setChecked(true);
  check_labels_->setAutoFillBackground(true);

  QWidget::setTabOrder(picture1_, command1_);
  QWidget::setTabOrder(command1_, check_labels_);
  picture1_->setFocus();
}

void Form1::BuildCommands() {
  // The window's own shortcuts: Qt hands Ctrl+O and Ctrl+S to the actions
  // before any key event, and a held key's repeats do not run them again.
  const auto command = [this](const char* text, const QKeySequence& shortcut, std::function<void()> run) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    if (!shortcut.isEmpty()) {
      action->setShortcut(shortcut);
      action->setShortcutContext(Qt::WindowShortcut);
      action->setShortcutVisibleInContextMenu(true);
      addAction(action);
    }
    action->setAutoRepeat(false);
    QObject::connect(action, &QAction::triggered, this, std::move(run));
    return action;
  };
  open_action_ = command("Open…", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    if (open_handler_) Guarded("open", open_handler_);
  });
  open_action_->setEnabled(false);
  save_action_ = command("Save picture…", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SavePicture(); });
  reset_action_ = command("Reset camera", QKeySequence(),
                          [this] { Guarded("reset camera", [this] { viewer_.ResetCamera(); }); });

  context_menu_ = new QMenu(this);
  context_menu_->setObjectName(QStringLiteral("ContextMenu"));
  context_menu_->addAction(open_action_);
  context_menu_->addAction(save_action_);
  feature_edges_action_ = command("Feature edges only", QKeySequence(), [this] {
    Guarded("feature edges", [this] { StartLoad(scene_path_, !feature_edges_, true); });
  });
  feature_edges_action_->setCheckable(true);
  feature_edges_action_->setEnabled(false);
  context_menu_->addSeparator();
  context_menu_->addAction(feature_edges_action_);
  context_menu_->addAction(reset_action_);
}

void Form1::SetOpenHandler(std::function<void()> handler) {
  open_handler_ = std::move(handler);
  open_action_->setEnabled(static_cast<bool>(open_handler_));
}

template <typename Handler>
void Form1::Guarded(std::string_view event, Handler&& handler) {
  // Nothing may unwind through Qt's event loop.
  try {
    handler();
  } catch (const std::exception& error) {
    Say(event, ": ", error.what());
  } catch (...) {
    Say(event, ": unknown error");
  }
}

Surface& Form1::surface() { return *surface_; }

bool Form1::ModalBoxOpen() const { return open_boxes_ > 0 || QApplication::activeModalWidget() != nullptr; }

void Form1::OnTimer() {
  if (ModalBoxOpen()) return;
  RunTick("tick");
}

void Form1::RunTick(const char* event) {
  // Ticks never nest: a box shown from inside a frame runs an event loop, and
  // neither Timer1 nor Command1 may start a tick from it.
  if (in_tick_) return;
  SyncCanvasSize();
  in_tick_ = true;
  ++ticks_;
  const auto start = std::chrono::steady_clock::now();
  Guarded(event, [this] { viewer_.Tick(); });
  const auto end = std::chrono::steady_clock::now();
  in_tick_ = false;
  if (stats_ != nullptr) stats_->Add(std::chrono::duration<double, std::milli>(end - start).count());
  // The frame is shown whole, once the tick has drawn all of it.
  update();
  ReleaseHeldBack();
}

void Form1::SetLabelText(StatusLabel which, std::string_view text) {
  QLabel* label = labels_[static_cast<std::size_t>(which)];
  label->setText(ToQString(text));
  label->adjustSize();
}

// Counts a modal box as open for its lifetime; when the last one closes, the
// key releases held back meanwhile reach the viewer.
class Form1::OpenBox {
 public:
  explicit OpenBox(Form1& form) : form_(form) {
    if (form_.open_boxes_++ == 0) form_.held_at_open_ = form_.keys_down_;
  }
  ~OpenBox() {
    if (--form_.open_boxes_ == 0) form_.held_at_open_.clear();
    form_.ReleaseHeldBack();
  }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

 private:
  Form1& form_;
};

std::string Form1::InputBox(std::string_view prompt, std::string_view title) {
  const OpenBox open(*this);
  return input_box_ ? input_box_(prompt, title) : DefaultInputBox(prompt, title);
}

void Form1::ShowMessage(std::string_view text, int style, std::string_view title) {
  const OpenBox open(*this);
  // The box is shown from inside a frame, whose statements let nothing but
  // the viewer's own run-time errors pass: a failure of the box itself stops
  // here.
  Guarded("message box", [&] {
    if (message_box_) {
      message_box_(text, style, title);
    } else {
      DefaultMessageBox(text, style, title);
    }
  });
}

std::string Form1::DefaultInputBox(std::string_view prompt, std::string_view title) {
  QInputDialog dialog(this);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(ToQString(title));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(QString());  // the current value is in the title only
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

void Form1::DefaultMessageBox(std::string_view text, int style, std::string_view title) {
  QMessageBox box(IconFor(style), ToQString(title), ToQString(text), QMessageBox::Ok, this);
  box.exec();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // A key event passes the filter once for its window and again for every
  // widget it is offered to; taking it at the window sees it exactly once and
  // before the focused control.
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
    const auto* window = static_cast<const QWindow*>(watched);
    const auto& key = *static_cast<const QKeyEvent*>(event);
    const quint64 identity = KeyIdentity(key);
    if (type == QEvent::KeyPress) {
      // The repeats of a key held since before the box opened are not typing.
      if (key.isAutoRepeat() && open_boxes_ > 0 && held_at_open_.count(identity) != 0) return true;
      if (!key.isAutoRepeat()) keys_down_.insert(identity);
      KeyPressed(window, key);
    } else {
      if (!key.isAutoRepeat()) {
        keys_down_.erase(identity);
        held_at_open_.erase(identity);
      }
      KeyReleased(window, key);
    }
  }
  return false;  // otherwise never consumed: the focused control still gets the key
}

void Form1::KeyPressed(const QWindow* window, const QKeyEvent& event) {
  // A press while a box is open is typing into the box.
  if (window != windowHandle() || ModalBoxOpen() || in_tick_) return;
  // Escape abandons a scene that is loading; the viewer has no use for it.
  if (event.key() == Qt::Key_Escape && opener_ != nullptr && opener_->Loading()) opener_->Cancel();
  // A key with Ctrl held is a command for the window, never a camera key.
  if (event.modifiers().testFlag(Qt::ControlModifier)) return;
  const int code = ViewerKeyCode(event.key());
  if (code == 0) return;
  if (event.nativeScanCode() != 0) pressed_codes_[event.nativeScanCode()] = code;
  // Auto-repeated presses are kept: Enter toggles the flight on every one.
  Guarded("keydown", [this, code] { viewer_.KeyDown(code); });
}

void Form1::KeyReleased(const QWindow* window, const QKeyEvent& event) {
  // X11 reports a held key's repeats as release and press pairs; the release
  // of a pair does not let go of the key.
  if (event.isAutoRepeat()) return;
  const bool box_open = ModalBoxOpen() || in_tick_;
  // While a box is open the release comes to the box's window, and while the
  // context menu is open to the menu's.
  if (window != windowHandle() && !box_open && !IsContextMenuWindow(window)) return;
  int code = ViewerKeyCode(event.key());
  if (const auto pressed = pressed_codes_.find(event.nativeScanCode());
      event.nativeScanCode() != 0 && pressed != pressed_codes_.end()) {
    code = pressed->second;
    pressed_codes_.erase(pressed);
  }
  if (code == 0) return;
  if (box_open) {
    held_back_releases_.push_back(code);
    return;
  }
  Guarded("keyup", [this, code] { viewer_.KeyUp(code); });
}

bool Form1::IsContextMenuWindow(const QWindow* window) const {
  return window != nullptr && context_menu_->isVisible() && window == context_menu_->windowHandle();
}

void Form1::ReleaseHeldBack() {
  if (in_tick_ || ModalBoxOpen()) return;
  std::vector<int> releases;
  releases.swap(held_back_releases_);
  for (const int code : releases) Guarded("keyup", [this, code] { viewer_.KeyUp(code); });
}

void Form1::SyncCanvasSize() {
  // Not in the middle of a frame: the frame being drawn keeps its picture.
  if (in_tick_) return;
  const qreal ratio = devicePixelRatioF();
  const AreaBounds bounds = canvas_.Bounds();
  if (static_cast<int>(bounds.width) == width() && static_cast<int>(bounds.height) == height() &&
      canvas_.image().devicePixelRatio() == ratio) {
    return;
  }
  // The picture is kept; the next frame is drawn at the new size.
  canvas_.Resize(width(), height(), ratio);
}

void Form1::paintEvent(QPaintEvent*) {
  SyncCanvasSize();
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), canvas_.image());
}

void Form1::resizeEvent(QResizeEvent* event) {
  SyncCanvasSize();
  QWidget::resizeEvent(event);
}

void Form1::mousePressEvent(QMouseEvent* event) {
  // A drag starts on the picture itself, not on a control drawn over it.
  if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr) {
    dragging_ = true;
    drag_last_ = event->position();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // The pointer's movement in the drawing area's own (logical) pixels.
  const QPointF position = event->position();
  const QPointF moved = position - drag_last_;
  drag_last_ = position;
  if (!moved.isNull()) Guarded("drag", [this, moved] { viewer_.Drag(moved.x(), moved.y()); });
  event->accept();
}

void Form1::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    const QPointF moved = event->position() - drag_last_;
    dragging_ = false;
    if (!moved.isNull()) Guarded("drag", [this, moved] { viewer_.Drag(moved.x(), moved.y()); });
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void Form1::wheelEvent(QWheelEvent* event) {
  // A touchpad sends a notch in small steps: they add up to whole notches,
  // and what is left waits for the next step.
  const long long angle = static_cast<long long>(wheel_angle_) + event->angleDelta().y();
  const long long notches = angle / kAnglePerNotch;
  wheel_angle_ = static_cast<int>(angle - notches * kAnglePerNotch);
  // At most INT_MAX / 120 notches, well within an int.
  if (notches != 0) Guarded("wheel", [this, notches] { viewer_.Wheel(static_cast<int>(notches)); });
  event->accept();
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
  context_menu_->popup(event->globalPos());
  event->accept();
}

QImage Form1::PictureToSave() {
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

void Form1::SavePicture() {
  Guarded("save picture", [this] {
    // The picture of the moment the command was given; ticks pause while the
    // dialog is open.
    const QImage picture = PictureToSave();
    std::string path;
    {
      const OpenBox open(*this);
      path = save_file_dialog_ ? save_file_dialog_() : DefaultSaveFileDialog();
    }
    if (path.empty()) return;
    // Written as every output is: a device, a FIFO or a symlink's target is
    // never replaced by a regular file, and a file only once whole.
    if (const auto reason = WritePng(picture, path)) {
      ShowMessage(
          "Cannot save the picture to " + QFile::decodeName(path.c_str()).toStdString() + ": " + *reason, 48,
          "Save picture");
    }
  });
}

std::string Form1::DefaultSaveFileDialog() {
  QFileDialog dialog(this, QStringLiteral("Save picture"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.selectFile(QStringLiteral("wireview.png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

namespace {

// A native scene file is read as it is: only an imported model has feature
// edges to choose.
bool IsImportedModel(const std::string& path) {
  return !path.empty() && SceneFileKindOf(path) == SceneFileKind::Model;
}

}  // namespace

void Form1::EnableOpening(SceneLoader loader, std::string start_path, bool feature_edges) {
  loader_ = std::move(loader);
  scene_path_ = std::move(start_path);
  feature_edges_ = feature_edges;
  opener_ = new SceneOpener(
      this, [this](const std::string& file) { return loader_(file, loading_feature_edges_); },
      [this](const std::string& file, std::unique_ptr<Scene> scene) {
        Guarded("open", [&] { SceneLoaded(file, std::move(scene)); });
      },
      [this](const std::string& message) {
        // The current scene stays; the feature-edges toggle shows it again.
        feature_edges_action_->setChecked(feature_edges_);
        ShowMessage(message, 16, "Open");
      });
  setAcceptDrops(true);
  SetOpenHandler([this] {
    std::string path;
    {
      const OpenBox open(*this);  // ticks pause while the dialog is up
      path = open_file_dialog_ ? open_file_dialog_() : DefaultOpenFileDialog();
    }
    if (!path.empty()) OpenFile(path);
  });
  ShowScenePath();
}

std::string Form1::DefaultOpenFileDialog() {
  QFileDialog dialog(this, QStringLiteral("Open"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(
      {QStringLiteral("Scenes and models (*.wvs *.obj *.ply *.stl *.off *.gltf *.glb *.dae *.3ds "
                      "*.fbx *.x *.3mf *.x3d)"),
       QStringLiteral("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

void Form1::OpenFile(const std::string& path) { StartLoad(path, feature_edges_, false); }

void Form1::StartLoad(const std::string& path, bool feature_edges, bool keep_camera) {
  if (!opener_ || path.empty()) return;
  loading_feature_edges_ = feature_edges;
  loading_keeps_camera_ = keep_camera;
  opener_->Open(path);
}

void Form1::SceneLoaded(const std::string& path, std::unique_ptr<Scene> scene) {
  // A new file starts from the start-up camera, so that its fitted model is
  // in view; the same model with other edges keeps the view it had.
  if (loading_keeps_camera_) {
    viewer_.ReplaceScene(std::move(scene));
  } else {
    viewer_.Load(std::move(scene));
  }
  scene_path_ = path;
  feature_edges_ = loading_feature_edges_;
  ShowScenePath();
}

void Form1::ShowScenePath() {
  const bool imported = IsImportedModel(scene_path_);
  feature_edges_action_->setEnabled(imported);
  feature_edges_action_->setChecked(imported && feature_edges_);
  setWindowTitle(scene_path_.empty() ? QStringLiteral("Form1")
                                     : QFileInfo(QFile::decodeName(scene_path_.c_str())).fileName() +
                                           QStringLiteral(" - Form1"));
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (opener_ && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().front().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void Form1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!opener_ || urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenFile(QFile::encodeName(urls.front().toLocalFile()).toStdString());
}

}  // namespace wireview
