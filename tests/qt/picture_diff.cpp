// picture_diff [--over N] A.png B.png [X,Y,W,H ...]: the number of pixels in
// which two pictures of the same size differ, leaving out the given
// rectangles; with --over N, only those in which a colour channel differs by
// more than N. Used by the Xvfb check to compare a screenshot of the window,
// whose controls cover parts of the picture, with the headless run's
// picture, and by the SVG check to compare a drawn SVG with the PNG.
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int over = -1;  // any difference
  if (argc >= 3 && std::strcmp(argv[1], "--over") == 0) {
    char* end = nullptr;
    over = static_cast<int>(std::strtol(argv[2], &end, 10));
    if (*end != '\0' || over < 0 || over > 255) {
      std::fprintf(stderr, "picture_diff: bad threshold '%s'\n", argv[2]);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::fputs("usage: picture_diff [--over N] A.png B.png [X,Y,W,H ...]\n", stderr);
    return 2;
  }
  const auto differs = [over](QRgb p, QRgb q) {
    if (over < 0) return p != q;
    return std::abs(qRed(p) - qRed(q)) > over || std::abs(qGreen(p) - qGreen(q)) > over ||
           std::abs(qBlue(p) - qBlue(q)) > over;
  };
  std::vector<QRect> skip;
  for (int i = 3; i < argc; ++i) {
    const QStringList parts = QString::fromLocal8Bit(argv[i]).split(',');
    bool ok = parts.size() == 4;
    int v[4] = {};
    for (int k = 0; ok && k < 4; ++k) v[k] = parts[k].toInt(&ok);
    if (!ok) {
      std::fprintf(stderr, "picture_diff: bad rectangle '%s'\n", argv[i]);
      return 2;
    }
    skip.emplace_back(v[0], v[1], v[2], v[3]);
  }
  const QImage a = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  const QImage b = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
  if (a.isNull() || b.isNull()) {
    std::fprintf(stderr, "picture_diff: cannot read %s\n", a.isNull() ? argv[1] : argv[2]);
    return 2;
  }
  if (a.size() != b.size()) {
    std::fprintf(stderr, "picture_diff: sizes differ: %dx%d and %dx%d\n", a.width(), a.height(), b.width(),
                 b.height());
    return 1;
  }
  long differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      bool skipped = false;
      for (const QRect& r : skip) skipped = skipped || r.contains(x, y);
      if (!skipped && differs(a.pixel(x, y), b.pixel(x, y))) ++differing;
    }
  }
  std::printf("%ld\n", differing);
  return 0;
}
