#include "app/qt/scene_opener.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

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
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the viewer
  layout->addWidget(text_);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  poll_.setInterval(50);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
  hide();
}

QString SceneOpener::StatusText() const { return text_->text(); }

void SceneOpener::Open(const std::string& path) {
  path_ = path;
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
    const QString name = QFileInfo(QString::fromStdString(path_)).fileName();
    const long points = load_.Points();
    QString text = tr("Loading %1…").arg(name);
    if (points > 0) text += tr(" %1 points").arg(QLocale().toString(static_cast<qlonglong>(points)));
    if (text != text_->text()) {
      text_->setText(text);
      Place();
    }
    return;
  }
  const std::string path = std::exchange(path_, std::string());
  hide();
  if (result->ok()) {
    loaded_(path, std::move(result->table));
  } else {
    failed_(result->error);
  }
}

}  // namespace wireview
