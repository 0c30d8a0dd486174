// What the window's tests share: keys and the mouse sent the way the window
// system sends them, and a window to send them to.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <string>
#include <vector>

#include "app/qt/form1.hpp"
#include "camera/motion.hpp"

namespace wireview {

inline void SendKey(QWindow* window, QEvent::Type type, int key,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString(),
                    bool auto_repeat = false) {
  // The path a key from the window system takes: to the window first, then
  // to its focused widget.
  qt_handleKeyEvent(window, type, key, modifiers, text, auto_repeat);
}

// Only direct events can carry a scan code.
inline void SendKeyWithScanCode(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                quint32 scan_code, const QString& text) {
  QKeyEvent event(type, key, modifiers, scan_code, 0, 0, text);
  QCoreApplication::sendEvent(window, &event);
}

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ticks come only when a test asks for them.
    form_.timer().stop();
  }

  void Show() {
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool auto_repeat = false) {
    SendKey(form_.windowHandle(), QEvent::KeyPress, key, modifiers, QString(), auto_repeat);
  }
  void Release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool auto_repeat = false) {
    SendKey(form_.windowHandle(), QEvent::KeyRelease, key, modifiers, QString(), auto_repeat);
  }

  void ClickLabel(StatusLabel which) { QTest::mouseClick(form_.label(which), Qt::LeftButton); }
  std::string Text(StatusLabel which) const { return form_.label(which)->text().toStdString(); }
  const KeyFlags& keys() { return form_.viewer().world().keys; }
  const CameraState& camera() { return form_.viewer().world().camera; }

  Form1 form_;
};

// A window shown and active, with a scratch folder for the files a command
// writes.
class Form1CommandTest : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    ASSERT_TRUE(dir_.isValid());
    Show();
    form_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  }

  std::string Path(const char* name) const { return QFile::encodeName(dir_.filePath(name)).toStdString(); }

  QTemporaryDir dir_;
};

inline void DragOnThePicture(QWindow* window, const std::vector<QPoint>& path,
                             Qt::MouseButton button = Qt::LeftButton,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mousePress(window, button, modifiers, path.front());
  for (std::size_t i = 1; i + 1 < path.size(); ++i) QTest::mouseMove(window, path[i]);
  QTest::mouseRelease(window, button, modifiers, path.back());
}

inline void Wheel(Form1& form, int angle) {
  const QPointF at(300, 300);
  QWheelEvent event(at, form.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&form, &event);
}

}  // namespace wireview
