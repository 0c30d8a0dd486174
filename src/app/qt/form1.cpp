#include "app/qt/form1.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <utility>

#include "app/qt/guarded.hpp"
#include "app/qt/key_map.hpp"
#include "app/qt/shown_name.hpp"
#include "app/scene_info.hpp"
#include "app/tick_stats.hpp"
#include "import/open_scene.hpp"
#include "scene/fit.hpp"

namespace wireview {
namespace {

// The drawing area as the window opens: the start-up picture.
constexpr int kInnerWidth = kStartWidth;
constexpr int kInnerHeight = kStartHeight;
constexpr int kTickMs = 10;
// The lines of camera vectors a frame prints at the top-left corner, and the
// pixels between the last of them and the status labels.
constexpr int kCornerLines = 5;
constexpr int kBelowCornerLines = 3;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kAnglePerNotch = 120;  // QWheelEvent::angleDelta of one notch

// A status label: a click (press and release on the label with the left
// button) runs its handler. The label takes the left button's press, so it
// never starts a drag of the picture beneath.
class StatusLabelWidget final : public QLabel {
 public:
  StatusLabelWidget(QWidget* parent, std::function<void()> on_click)
      : QLabel(parent), on_click_(std::move(on_click)) {}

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

// The icon of a message-box style.
QMessageBox::Icon IconFor(int style) {
  switch (style & kIconStyleBits) {
    case kCriticalStyle: return QMessageBox::Critical;
    case kQuestionStyle: return QMessageBox::Question;
    case kWarningStyle: return QMessageBox::Warning;
    case kInformationStyle: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// A model of the import library, not a native scene file.
bool IsModelFile(const std::string& path) {
  return !path.empty() && SceneFileKindOf(path) == SceneFileKind::Model;
}

}  // namespace

// Counts a modal box as open for its lifetime; when the last one closes, the
// key releases held back meanwhile reach the viewer.
class Form1::OpenBox {
 public:
  explicit OpenBox(Form1& form) : form_(form) { form_.keys_.BoxOpened(); }
  ~OpenBox() { form_.LetGo(form_.keys_.BoxClosed()); }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

 private:
  Form1& form_;
};

// The viewer draws into the retained picture; its surface is the window
// itself: the labels and the check box are the controls, the boxes the hooks.
Form1::Form1(TickStats* stats, std::unique_ptr<Scene> scene)
    : canvas_(kInnerWidth, kInnerHeight),
      viewer_(canvas_, *this, FrameOptionsFromEnvironment()),
      stats_(stats),
      // Besides the window's own boxes, a running tick and any modal dialog
      // hold keys back from the viewer.
      keys_([this] { return in_tick_ || QApplication::activeModalWidget() != nullptr; }) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // The frame is drawn whole into the picture, and paintEvent covers every
  // pixel with it: no background fill is needed underneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kInnerWidth, kInnerHeight);
  BuildControls();
  BuildCommands();
  BuildOverlays();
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
  // The labels sit in the corner under the camera vectors that every frame
  // prints there, so that they never cover them; Command1 and CheckLabels
  // stand right of the widest of those lines.
  picture1_->setGeometry(0, kCornerLines * canvas_.line_height() + kBelowCornerLines, 97, 29);
  picture1_->setAutoFillBackground(true);
  picture1_->setFocusPolicy(Qt::StrongFocus);

  for (const StatusLabelInfo& info : StatusLabels()) {
    const StatusLabel which = info.label;
    auto* label = new StatusLabelWidget(picture1_, [this, which] {
      Guarded(StatusLabelName(which), [this, which] { viewer_.ClickLabel(which); });
    });
    label->setObjectName(QString::fromLatin1(info.name));
    label->setText(QStringLiteral("Label1"));
    label->setGeometry(info.left, info.top, 32, 13);
    // A label that shows "0" is a target of a few pixels: the cursor and the
    // tooltip say that it can be clicked and what it sets.
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QString::fromLatin1(info.tooltip));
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

namespace {

// The help panel: the keys and the mouse of the window's table
// (app/window_commands.hpp), as the docs have them. One table of two columns,
// each section a row of its own across both, so that the second column starts
// at one place all the way down, with a gap of its own after the widest entry
// of the first.
QString HelpText() {
  QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
  bool first = true;
  for (const HelpSection& section : HelpPanelSections()) {
    // A blank line above every section but the first.
    html += QStringLiteral("<tr><td colspan=\"2\" style=\"padding-top: %1px\"><b>%2</b></td></tr>")
                .arg(first ? 0 : 8)
                .arg(ToQString(section.title).toHtmlEscaped());
    first = false;
    for (const HelpLine& line : section.lines) {
      html += QStringLiteral("<tr><td style=\"padding-right: 16px\">%1</td><td>%2</td></tr>")
                  .arg(ToQString(line.what).toHtmlEscaped(), ToQString(line.words).toHtmlEscaped());
    }
  }
  return html + QStringLiteral("</table>");
}

}  // namespace

void Form1::BuildOverlays() {
  // Widgets of the window over the retained picture: showing or hiding one
  // repaints the window from that picture, with no frame drawn, and neither
  // is part of the picture that is saved. The mouse passes through them to
  // the picture.
  const auto overlay = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(255, 255, 240, 235); color: black; "
                       "border: 1px solid #808080; padding: 6px; }"));
    label->hide();
    return label;
  };
  help_panel_ = overlay("HelpPanel");
  help_panel_->setTextFormat(Qt::RichText);
  help_panel_->setText(HelpText());
  info_line_ = overlay("InfoLine");
  info_line_->setTextFormat(Qt::PlainText);
  open_save_->SetSceneShown([this] {
    // A scene brings its own proportions unless they were chosen.
    commands_->ShowStyle(viewer_.drawing_style(), viewer_.aspect());
    if (info_line_->isVisible()) ShowInfo();
  });
  PlaceOverlays();
}

void Form1::PlaceOverlays() {
  if (help_panel_ == nullptr) return;
  help_panel_->adjustSize();
  help_panel_->move(std::max(0, (width() - help_panel_->width()) / 2),
                    std::max(0, (height() - help_panel_->height()) / 2));
  // One line where it fits across the window, else wrapped at its spaces.
  const int widest = std::max(1, width() - 8);
  info_line_->setWordWrap(false);
  info_line_->adjustSize();
  if (info_line_->width() > widest) {
    info_line_->setWordWrap(true);
    info_line_->resize(widest, info_line_->heightForWidth(widest));
  }
  info_line_->move(4, std::max(0, height() - info_line_->height() - 4));
}

void Form1::ShowInfo() {
  const std::string& path = open_save_->scene_path();
  const QString name = path.empty() ? QStringLiteral("built-in scene") : ShownFileName(path);
  const std::string format =
      path.empty() ? std::string() : FormatOfScene(name.toStdString(), open_save_->scene_is_native());
  SceneCounts counts = CountScene(viewer_.world().Objects);
  counts.model_vertices = viewer_.model_vertices();
  info_line_->setText(
      ToQString(InfoLine(name.toStdString(), format, counts,
                         path.empty() ? std::nullopt : open_save_->load_ms(), viewer_.drawing_style())));
  PlaceOverlays();
  info_line_->show();
  info_line_->raise();
}

void Form1::RunCommand(WindowCommand command) {
  switch (command) {
    case WindowCommand::None: break;
    case WindowCommand::FitToView: Guarded("fit", [this] { viewer_.Fit(); }); break;
    case WindowCommand::Quit: close(); break;
    case WindowCommand::NextFile: Guarded("next file", [this] { open_save_->OpenNeighbour(1); }); break;
    case WindowCommand::PreviousFile:
      Guarded("previous file", [this] { open_save_->OpenNeighbour(-1); });
      break;
    case WindowCommand::Help:
      help_panel_->setVisible(!help_panel_->isVisible());
      if (help_panel_->isVisible()) {
        PlaceOverlays();
        help_panel_->raise();
      }
      break;
    case WindowCommand::Info:
      if (info_line_->isVisible()) {
        info_line_->hide();
      } else {
        ShowInfo();
      }
      break;
    case WindowCommand::ViewFront:
    case WindowCommand::ViewBack:
    case WindowCommand::ViewRight:
    case WindowCommand::ViewLeft:
    case WindowCommand::ViewTop:
    case WindowCommand::ViewBottom:
    case WindowCommand::ViewIso:
      Guarded("view", [this, command] { viewer_.SetView(*ViewOfCommand(command)); });
      break;
    case WindowCommand::OpenScene: commands_->open_action()->trigger(); break;
    case WindowCommand::SavePicture: commands_->save_picture_action()->trigger(); break;
    case WindowCommand::CancelLoad:
      open_save_->CancelLoad();
      help_panel_->hide();
      break;
    case WindowCommand::HiddenLines: {
      DrawingStyle style = viewer_.drawing_style();
      switch (style.hidden) {
        case HiddenMode::Show: style.hidden = HiddenMode::Remove; break;
        case HiddenMode::Remove: style.hidden = HiddenMode::Dash; break;
        case HiddenMode::Dash: style.hidden = HiddenMode::Show; break;
      }
      SetDrawingStyle(style);
      break;
    }
  }
}

void Form1::SetDrawingStyle(const DrawingStyle& style) {
  viewer_.SetDrawingStyle(style);
  commands_->ShowStyle(style, viewer_.aspect());
  // The frame on show was drawn in the style before.
  picture_resized_ = true;
  if (info_line_->isVisible()) ShowInfo();
}

void Form1::BuildCommands() {
  commands_ = std::make_unique<Commands>(
      *this, Commands::Handlers{.save_picture = [this] { open_save_->SavePicture(); },
                                .edges =
                                    [this](EdgeMode mode) {
                                      DrawingStyle style = viewer_.drawing_style();
                                      style.edges = mode;
                                      SetDrawingStyle(style);
                                    },
                                .hidden =
                                    [this](HiddenMode mode) {
                                      DrawingStyle style = viewer_.drawing_style();
                                      style.hidden = mode;
                                      SetDrawingStyle(style);
                                    },
                                .aspect =
                                    [this](Aspect aspect) {
                                      DrawingStyle style = viewer_.drawing_style();
                                      style.aspect = aspect;
                                      SetDrawingStyle(style);
                                    },
                                .view = [this](StandardView view) { viewer_.SetView(view); },
                                .reset_camera = [this] { viewer_.ResetCamera(); }});
  // A file dialog is one of the window's boxes: ticks pause and keys wait
  // while it is up.
  open_save_ = std::make_unique<OpenSave>(
      *this, viewer_, canvas_, *this,
      [this](const OpenSave::FileDialog& dialog) {
        const OpenBox open(*this);
        return dialog();
      },
      IsModelFile);
}

void Form1::EnableOpening(OpenSave::SceneLoader loader) {
  open_save_->EnableOpening(std::move(loader));
  if (info_line_->isVisible()) ShowInfo();
  commands_->SetOpenHandler([this] { open_save_->Open(); });
}

bool Form1::ModalBoxOpen() const {
  return keys_.BoxesOpen() > 0 || QApplication::activeModalWidget() != nullptr;
}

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
  const Viewer::Redraw redraw =
      std::exchange(picture_resized_, false) ? Viewer::Redraw::EveryTick : Viewer::Redraw::WhenChanged;
  // A tick that fails may have drawn part of a frame, which is shown.
  bool drew = true;
  Guarded(event, [this, redraw, &drew] { drew = viewer_.Tick(redraw); });
  const auto end = std::chrono::steady_clock::now();
  in_tick_ = false;
  if (stats_ != nullptr) stats_->Add(std::chrono::duration<double, std::milli>(end - start).count());
  // The frame is shown whole, once the tick has drawn all of it.
  if (drew) {
    ++frames_;
    update();
  }
  LetGo(keys_.ReleasesDue());
}

void Form1::SetLabelText(StatusLabel which, std::string_view text) {
  QLabel* label = labels_[static_cast<std::size_t>(which)];
  label->setText(ToQString(text));
  label->adjustSize();
}

bool Form1::LabelsChecked() const { return check_labels_->isChecked(); }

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
  // A box's text may hold a file's name: it is shown as text, never as
  // markup, with its control characters as escapes.
  QMessageBox box(IconFor(style), ShownQString(title), ShownQString(text), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // A key event passes the filter once for its window and again for every
  // widget it is offered to; taking it at the window sees it exactly once and
  // before the focused control.
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType()) return false;
  const auto* window = static_cast<const QWindow*>(watched);
  const auto& key = *static_cast<const QKeyEvent*>(event);
  KeyStroke stroke;
  stroke.code = ViewerKeyCode(key.key());
  stroke.scan_code = key.nativeScanCode();
  stroke.toolkit_key = key.key();
  stroke.repeat = key.isAutoRepeat();
  stroke.ctrl = key.modifiers().testFlag(Qt::ControlModifier);
  const KeyWindow where = window == windowHandle()          ? KeyWindow::Main
                          : commands_->IsMenuWindow(window) ? KeyWindow::ContextMenu
                                                            : KeyWindow::Other;
  const KeyRoute route = type == QEvent::KeyPress ? keys_.Press(stroke, where) : keys_.Release(stroke, where);
  if (route.cancel_load) RunCommand(WindowCommand::CancelLoad);
  if (route.command != WindowCommand::None) RunCommand(route.command);
  if (route.viewer_down != 0) Guarded("keydown", [this, &route] { viewer_.KeyDown(route.viewer_down); });
  if (route.viewer_up != 0) Guarded("keyup", [this, &route] { viewer_.KeyUp(route.viewer_up); });
  // Only a held key's repeats are swallowed: every other key still reaches
  // the focused control or the box.
  return route.swallowed;
}

void Form1::LetGo(const std::vector<int>& releases) {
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
  if (canvas_.Resize(width(), height(), ratio)) picture_resized_ = true;
}

void Form1::paintEvent(QPaintEvent*) {
  SyncCanvasSize();
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), canvas_.image());
}

void Form1::resizeEvent(QResizeEvent* event) {
  SyncCanvasSize();
  PlaceOverlays();
  QWidget::resizeEvent(event);
}

void Form1::mousePressEvent(QMouseEvent* event) {
  // A drag starts on the picture itself, not on a control drawn over it.
  const Qt::MouseButton button = event->button();
  if (!dragging_ && (button == Qt::LeftButton || button == Qt::MiddleButton) &&
      childAt(event->position().toPoint()) == nullptr) {
    dragging_ = true;
    drag_button_ = button;
    // The left button orbits, as in every model viewer; the middle button,
    // or Shift with the left, looks around from where the camera stands.
    // Ctrl with the left orbits too, as it did before the left button did.
    orbiting_ = button == Qt::LeftButton && !event->modifiers().testFlag(Qt::ShiftModifier);
    drag_last_ = event->position();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void Form1::DragBy(const QPointF& moved) {
  if (moved.isNull()) return;
  if (orbiting_) {
    Guarded("orbit", [this, moved] { viewer_.Orbit(moved.x(), moved.y()); });
  } else {
    Guarded("drag", [this, moved] { viewer_.Drag(moved.x(), moved.y()); });
  }
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !event->buttons().testFlag(drag_button_)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // The pointer's movement in the drawing area's own (logical) pixels.
  const QPointF position = event->position();
  const QPointF moved = position - drag_last_;
  drag_last_ = position;
  DragBy(moved);
  event->accept();
}

void Form1::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == drag_button_) {
    const QPointF moved = event->position() - drag_last_;
    dragging_ = false;
    DragBy(moved);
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
  commands_->PopUp(event->globalPos());
  event->accept();
}

void Form1::dragEnterEvent(QDragEnterEvent* event) { open_save_->DragEnter(*event); }

void Form1::dropEvent(QDropEvent* event) { open_save_->Drop(*event); }

}  // namespace wireview
