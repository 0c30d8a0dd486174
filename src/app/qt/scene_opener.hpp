#pragma once

#include <QFrame>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/background_load.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace wireview {

// Opens a scene file in the background for the window: while it loads, a
// small panel over the picture says what is being loaded and shows how far
// it has got in a bar with a percentage, with a Cancel button (Escape does
// the same), and the current scene goes on ticking. The loaded scene is
// handed over only once it has read whole, its warnings printed on standard
// error; a failure is handed over as the one-line message.
class SceneOpener final : public QFrame {
 public:
  // Makes the work that loads one file (it runs on the loader's thread).
  using MakeWork = std::function<BackgroundLoad::Work(const std::string& path)>;
  using Loaded = std::function<void(const std::string& path, std::unique_ptr<Scene> scene)>;
  using Failed = std::function<void(const std::string& message)>;

  SceneOpener(QWidget* parent, MakeWork make_work, Loaded loaded, Failed failed);

  // Starts loading `path`, abandoning a load in progress.
  void Open(const std::string& path);
  // Abandons the load in progress, if any; the current scene stays.
  void Cancel();
  bool Loading() const { return load_.Running() && !path_.empty(); }
  // The panel's text, for tests: "Loading NAME…".
  QString StatusText() const;
  // The bar's value, 0 to 100.
  int Percent() const;

 private:
  void Poll();
  void Place();

  MakeWork make_work_;
  Loaded loaded_;
  Failed failed_;
  BackgroundLoad load_;
  std::string path_;
  QTimer poll_;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace wireview
