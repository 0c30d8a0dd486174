#include "app/qt/window_main.hpp"

#include <cstdio>

namespace wireview {

int RunWindow(int&, char**, const WindowOptions&) {
  std::fputs("wireview: the window front end is not built yet\n", stderr);
  return 1;
}

}  // namespace wireview
