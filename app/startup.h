#pragma once

// What the program does before its window opens: Qt's own texts in the user's language, and the
// command line.

#include <QLocale>
#include <QStringList>
#include <optional>

class QCoreApplication;
class QWidget;

namespace zerdan::app {

// Loads Qt's translation of its own texts (context menus, dialog buttons) for `locale` and
// installs it into `app`, which owns it. False when there is none for that language.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

enum class StartState { Normal, Maximized, Minimized };

struct CommandLine {
  StartState start_state = StartState::Normal;
  // Set when the program is to end at once with this status: after --help or --version, which
  // have been printed to standard output, or on a bad command line, reported on standard error.
  std::optional<int> exit_status;
};

// True when the arguments ask only for the help or the version text, which need no display.
bool AsksOnlyForText(int argc, const char* const* argv);

// Reads the arguments that Qt has left (Qt's own, such as -platform, are gone by then).
CommandLine ParseCommandLine(const QStringList& arguments);

// Shows the window in the state asked for; a normal window opens centred on its screen.
void ShowAtStart(QWidget& window, StartState state);

}  // namespace zerdan::app
