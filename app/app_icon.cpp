#include "app/app_icon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

static void InitIconResources() { Q_INIT_RESOURCE(zerdan_icons); }

namespace zerdan::app {

QIcon ApplicationIcon() {
  InitIconResources();
  // The window asks for small sizes only (title bar, task switcher); the large ones are for the
  // desktop's launchers, which read the installed files, and would only slow the start. Each is
  // read as the PNG it is: a file left to tell its own format has every image format plugin
  // loaded to be asked, which costs more than the rest of the window's icon work.
  QIcon icon;
  for (const int size : {16, 32, 48, 64}) {
    QImageReader reader(QStringLiteral(":/icons/zerdan-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace zerdan::app
