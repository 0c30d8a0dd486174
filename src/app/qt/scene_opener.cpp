#include "app/qt/scene_opener.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "app/qt/shown_name.hpp"
#include "io/diagnostics.hpp"

namespace wireview {

SceneOpener::SceneOpener(QWidget* parent, MakeWork make_work, Loaded loaded, Failed failed)
    : QFrame(parent),
      make_work_(std::move(make_work)),
      loaded_(std::move(loaded)),
      failed_(std::move(failed)) {
  setObjectName(QStringLiteral("SceneOpener"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 4);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);  // a file's name is never markup
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setTextVisible(true);
  bar_->setFormat(QStringLiteral("%p%"));
  bar_->setMinimumWidth(120);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the viewer
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  // A few times a second: often enough for the bar to move smoothly.
  poll_.setInterval(100);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
  hide();
}

QString SceneOpener::StatusText() const { return text_->text(); }

int SceneOpener::Percent() const { return bar_->value(); }

void SceneOpener::Open(const std::string& path) {
  path_ = path;
  bar_->setValue(0);
  load_.Start(make_work_(path));
  Poll();
  Place();
  show();
  raise();
  poll_.start();
}

void SceneOpener::Cancel() {
  if (path_.empty()) return;
  load_.Cancel();
  path_.clear();
  hide();
  // The thread is joined by the poll once it has stopped; the timer runs on
  // until then.
}

// Needs a parent widget. In an 800 by 600 parent, a 300 by 40 panel lands at (250, 552), centred
// and 8 pixels above the bottom.
void SceneOpener::Place() {
  adjustSize();
  const QWidget* area = parentWidget();
  move((area->width() - width()) / 2, area->height() - height() - 8);
}

void SceneOpener::Poll() {
  std::optional<SceneReadResult> result = load_.TakeResult();
  if (!load_.Running()) poll_.stop();
  if (path_.empty()) return;  // cancelled: whatever came is dropped
  if (!result) {
    const QString name = ShownFileName(path_);
    const QString text = tr("Loading %1…").arg(name);
    if (text != text_->text()) {
      text_->setText(text);
      Place();
    }
    bar_->setValue(static_cast<int>(std::floor(load_.Progress() * 100.0)));
    return;
  }
  const std::string path = std::exchange(path_, std::string());
  hide();
  // What a model went without is said whether or not it opened.
  for (const std::string& warning : result->warnings) Say(warning);
  if (result->ok()) {
    loaded_(path, std::move(result->scene));
  } else {
    failed_(result->error);
  }
}

}  // namespace wireview
