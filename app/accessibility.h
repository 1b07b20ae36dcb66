#pragma once

// What screen readers are told about the window: the display answers through an interface of its
// own (display_accessible.h); the window is a frame under its title; the dialogs it opens say
// that they are modal, failures as alerts; the window menu's entries say what and where they are;
// what a key did is said through announcements (announcements.h).

#include <QString>

namespace zerdan::app {

// Installs the interfaces above; once per process, before the first window is shown.
void InstallAccessibility();

// What the display is called and what it is, for a listener.
QString DisplaySpokenName();
QString DisplayDescription();

}  // namespace zerdan::app
