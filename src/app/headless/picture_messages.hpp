#pragma once

#include <string>
#include <string_view>

namespace wireview {

// The lines a picture's failures are said in, without "wireview: ", for
// every mode that writes one.

// "cannot write picture NAME: REASON"; `name` as the message names the
// output ("to standard output" for it).
std::string CannotWritePicture(std::string_view name, std::string_view reason);

// "not enough memory for a W×H picture".
std::string NoMemoryForPicture(long width, long height);

}  // namespace wireview
