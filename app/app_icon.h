#pragma once

#include <QIcon>

namespace zerdan::app {

// The application's icon at every size it is shipped in.
QIcon ApplicationIcon();

}  // namespace zerdan::app
