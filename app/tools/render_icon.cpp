// Build-time tool: renders the scalable application icon into square PNGs.
// Usage: render_icon <icon.svg> <output-dir> <size>...

#include <cstdio>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

// Renders an SVG icon into square, antialiased PNGs, one per size argument, named
// zerdan-<size>.png in the output directory. Missing arguments or a size outside 1 to 1024 give
// exit status 2; an unreadable SVG or an unwritable file gives 1. Sizes are handled in order, so
// files already written stay when a later size fails. A non-numeric size reads as 0 and is
// rejected.
int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <output-dir> <size>...\n", argv[0]);
    return 2;
  }
  QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString dir = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    const QString path = QStringLiteral("%1/zerdan-%2.png").arg(dir).arg(size);
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
