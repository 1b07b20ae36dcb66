/*
 * Reports whether the program may place its own windows, judged from the name of Qt's platform
 * plugin.
 */
#include "widgets/platform.h"

#include <QGuiApplication>

namespace zerdan::widgets {

bool CanPlaceWindows() {
  // A prefix match, so any platform name starting with "wayland" counts; all other platforms
  // return true.
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace zerdan::widgets
