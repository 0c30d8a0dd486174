#include "app/qt/form1.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <exception>

#include "app/qt/key_map.hpp"
#include "app/qt/tick_stats.hpp"

namespace wireview {
namespace {

constexpr int kInnerWidth = 556;
constexpr int kInnerHeight = 452;
constexpr int kTickMs = 10;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A status label: a click (press and release on the label with the left
// button) runs its handler.
class StatusLabelWidget final : public QLabel {
 public:
  StatusLabelWidget(QWidget* parent, std::function<void()> onClick)
      : QLabel(parent), on_click_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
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

Form1::Form1(TickStats* stats)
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
  SyncCanvasSize();

  // Start-up runs before the window is first shown; no frame is drawn here.
  Guarded("load", [this] { viewer_.Load(); });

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

template <typename Handler>
void Form1::Guarded(std::string_view event, Handler&& handler) {
  // Nothing may unwind through Qt's event loop.
  try {
    handler();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wireview: %.*s: %s\n", static_cast<int>(event.size()), event.data(), error.what());
  } catch (...) {
    std::fprintf(stderr, "wireview: %.*s: unknown error\n", static_cast<int>(event.size()), event.data());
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
  explicit OpenBox(Form1& form) : form_(form) { ++form_.open_boxes_; }
  ~OpenBox() {
    --form_.open_boxes_;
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
    if (type == QEvent::KeyPress) {
      KeyPressed(window, key);
    } else {
      KeyReleased(window, key);
    }
  }
  return false;  // never consumed: the focused control still gets the key
}

void Form1::KeyPressed(const QWindow* window, const QKeyEvent& event) {
  // A press while a box is open is typing into the box.
  if (window != windowHandle() || ModalBoxOpen() || in_tick_) return;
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
  // While a box is open the release comes to the box's window.
  if (window != windowHandle() && !box_open) return;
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

}  // namespace wireview
