// Zerdan 3.0: the program entry.

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <memory>
#include <string_view>

#include "app/accessibility.h"
#include "app/end_signals.h"
#include "app/locale_separator.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "bridge/spreadsheet_key.h"
#include "engine/calculator.h"
#include "parser/parser.h"

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("Zerdan 3.0"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZERDAN_VERSION));
  if (zerdan::app::AsksOnlyForText(argc, argv)) {
    // Answered without a window system, so that it works on any terminal.
    QCoreApplication core(argc, argv);
    zerdan::app::InstallQtTranslations(core);
    return zerdan::app::ParseCommandLine(QCoreApplication::arguments()).exit_status.value_or(0);
  }

  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  zerdan::app::InstallAccessibility();
  // Lets the desktop match the window to its launcher.
  QGuiApplication::setDesktopFileName(QStringLiteral(ZERDAN_APP_ID));
  // Before the command line, so that its help reads in the user's language too.
  zerdan::app::InstallQtTranslations(app);

  const zerdan::app::CommandLine command_line =
      zerdan::app::ParseCommandLine(QCoreApplication::arguments());
  if (command_line.exit_status) return *command_line.exit_status;

  // Read again by the window whenever the system's regional settings change.
  zerdan::app::ApplySystemDecimalSeparator();

  zerdan::app::TForm1 form(
      [](std::string_view formula) { return zerdan::EvaluateFormula(formula); },
      zerdan::bridge::MakeOfficeSpreadsheetKey());
  zerdan::app::CloseOnEndSignals(form);
  zerdan::app::ShowAtStart(form, command_line.start_state);
  return QApplication::exec();
}
