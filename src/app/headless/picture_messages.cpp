/*
 * Builds the wording of picture failures as returned strings, leaving the caller to print them.
 */
#include "app/headless/picture_messages.hpp"

namespace wireview {

std::string CannotWritePicture(std::string_view name, std::string_view reason) {
  return "cannot write picture " + std::string(name) + ": " + std::string(reason);
}

std::string NoMemoryForPicture(long width, long height) {
  // The escape is the multiplication sign: 640 and 480 give "640×480".
  return "not enough memory for a " + std::to_string(width) + "\u00d7" + std::to_string(height) + " picture";
}

}  // namespace wireview
