// The import tests' runner doubles as the import child, as the viewer's own
// binary does, so that the parent's tests start this very program.
#include <gtest/gtest.h>

#include "import/import_child.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && argv[1] == wireview::kImportChildMode) return wireview::RunImportChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
