#include "app/app_icon.h"

#include <QString>

static void InitIconResources() { Q_INIT_RESOURCE(zerdan_icons); }

namespace zerdan::app {

QIcon ApplicationIcon() {
  InitIconResources();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/zerdan-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace zerdan::app
