// The window's tests run on Qt's offscreen platform: no display is needed, and
// the widgets behave as on a desktop. The runner doubles as the import child,
// as the viewer's own binary does, so that a window under test reads model
// files as the program does.
#include <gtest/gtest.h>

#include <QApplication>

#include "import/import_child.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && argv[1] == wireview::kImportChildMode) return wireview::RunImportChild(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
