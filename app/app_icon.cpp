#include "app/app_icon.h"

#include <QString>

static void InitIconResources() { Q_INIT_RESOURCE(zerdan_icons); }

namespace zerdan::app {

QIcon ApplicationIcon() {
  InitIconResources();
  // The window asks for small sizes only (title bar, task switcher); the large ones are for the
  // desktop's launchers, which read the installed files, and would only slow the start.
  QIcon icon;
  for (const int size : {16, 32, 48, 64}) {
    icon.addFile(QStringLiteral(":/icons/zerdan-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace zerdan::app
