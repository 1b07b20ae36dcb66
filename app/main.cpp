// Zerdan 3.0: the program entry.

#include <QApplication>
#include <QString>
#include <memory>
#include <string_view>

#include "app/locale_separator.h"
#include "app/main_window.h"
#include "bridge/spreadsheet_key.h"
#include "engine/calculator.h"
#include "parser/parser.h"

int main(int argc, char* argv[]) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zerdan 3.0"));
  QApplication::setApplicationVersion(QStringLiteral(ZERDAN_VERSION));
  // Lets the desktop match the window to its launcher.
  QGuiApplication::setDesktopFileName(QStringLiteral(ZERDAN_APP_ID));

  // Read again by the window whenever the system's regional settings change.
  zerdan::app::ApplySystemDecimalSeparator();

  zerdan::app::TForm1 form(
      [](std::string_view formula) { return zerdan::EvaluateFormula(formula); },
      zerdan::bridge::MakeOfficeSpreadsheetKey());
  zerdan::app::CentreOnScreen(form);
  form.show();
  form.activateWindow();
  return QApplication::exec();
}
