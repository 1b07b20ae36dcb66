#pragma once

#include <QIcon>

namespace zerdan::app {

// The application icon at the sizes a window shows.
QIcon ApplicationIcon();

}  // namespace zerdan::app
