#include "app/raster/svg_text.hpp"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace wireview {
namespace {

// The distance between tab stops when a painter draws a line of text: the
// default of QTextOption, which QPainter::drawText keeps.
constexpr double kTabStop = 80.0;

// A control the painter's text layout draws as the font's box (every C0 one
// but the tab and the line and page breaks, DEL and the C1 ones).
bool DrawnAsBox(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit < 0xA0); }

// A break the painter's single line takes as no room at all.
bool TakesNoRoom(char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == u'\f'; }

// The runs of `line` where the raster canvas draws them with `font`: each
// tab ends a stretch of text and moves on to the next stop; a control's box
// is the outline of the font's box where the raster canvas draws it, and the
// text after it starts where the raster canvas starts it.
std::vector<SvgText::Run> LayOutLine(const QFont& font, std::string_view line) {
  const QFontMetricsF metrics(font);
  const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  std::vector<SvgText::Run> runs;
  double stop = 0.0;  // where the stretch since the last tab starts
  QString stretch;    // that stretch, breaks and boxes included, as the painter measures it
  QString run;
  double run_x = 0.0;
  const auto at_end_of_stretch = [&] { return stop + metrics.horizontalAdvance(stretch); };
  const auto end_run = [&] {
    if (!run.isEmpty()) runs.push_back({run.toStdString(), run_x});
    run.clear();
  };
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit == u'\t') {
      end_run();
      stop = (std::floor(at_end_of_stretch() / kTabStop) + 1.0) * kTabStop;
      stretch.clear();
    } else if (TakesNoRoom(unit)) {
      stretch += c;
    } else if (DrawnAsBox(unit)) {
      end_run();
      const QRectF box = metrics.tightBoundingRect(QString(c));
      runs.push_back(
          {std::string(), at_end_of_stretch() + box.left(), -box.top(), box.width(), box.height()});
      stretch += c;
    } else {
      if (run.isEmpty()) run_x = at_end_of_stretch();
      run += c;
      stretch += c;
    }
  }
  end_run();
  return runs;
}

}  // namespace

SvgText SvgTextOf(const PictureText& text) {
  const QFontInfo info(text.font);
  const QFontMetrics metrics(text.font);
  SvgText svg{info.family().toStdString(), info.pixelSize(), metrics.ascent(), metrics.height(), {}};
  svg.layout = [font = text.font](std::string_view line) { return LayOutLine(font, line); };
  return svg;
}

}  // namespace wireview
