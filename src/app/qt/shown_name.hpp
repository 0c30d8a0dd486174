#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "io/shown_text.hpp"

namespace wireview {

// Text from outside as the window shows it in a title, a label or a box: its
// control characters as escapes (ShownText), never a line break or a
// reordering of what follows.
inline QString ShownQString(std::string_view text) { return QString::fromStdString(ShownText(text)); }

// The last part of a file's path, as the window shows the file's name.
inline QString ShownFileName(const std::string& path) {
  return ShownQString(std::string_view(path).substr(path.find_last_of('/') + 1));
}

}  // namespace wireview
