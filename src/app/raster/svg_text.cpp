/*
 * Takes the family and pixel size from QFontInfo, which reports the font matched, not the one
 * requested.
 */
#include "app/raster/svg_text.hpp"

#include <QFontInfo>
#include <QFontMetrics>

namespace wireview {

SvgText SvgTextOf(const PictureText& text) {
  const QFontInfo info(text.font);
  const QFontMetrics metrics(text.font);
  return SvgText{info.family().toStdString(), info.pixelSize(), metrics.ascent(), metrics.height()};
}

}  // namespace wireview
