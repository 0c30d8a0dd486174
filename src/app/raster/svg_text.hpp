#pragma once

#include "app/raster/raster_canvas.hpp"
#include "app/svg/svg_canvas.hpp"

namespace wireview {

// The text of a vector picture set as a raster canvas with `text` sets it:
// the font's family and pixel size, and the line height and ascent the
// raster canvas takes from the font's metrics. Needs a QGuiApplication.
SvgText SvgTextOf(const PictureText& text);

}  // namespace wireview
