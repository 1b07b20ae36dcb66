// Zerdan 3.0: the program entry.

#include <memory>
#include <string_view>

#include <QApplication>
#include <QString>

#include "app/locale_separator.h"
#include "app/unit1.h"
#include "bridge/spreadsheet_key.h"
#include "engine/calculator.h"

#ifdef ZERDAN_HAVE_PARSER
#include "parser/parser.h"
#endif

namespace {

zerdan::Calculator::FormulaEvaluator FormulaEvaluator() {
#ifdef ZERDAN_HAVE_PARSER
  return [](std::string_view formula) { return zerdan::EvaluateFormula(formula); };
#else
  return {};  // without the parser every formula fails with the formula key's message
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zerdan 3.0"));
  QApplication::setApplicationVersion(QStringLiteral(ZERDAN_VERSION));

  // Read again by the window whenever the system's regional settings change.
  zerdan::app::ApplySystemDecimalSeparator();

  zerdan::app::TForm1 form(FormulaEvaluator(), zerdan::bridge::MakeOfficeSpreadsheetKey());
  zerdan::app::CentreOnScreen(form);
  form.show();
  form.activateWindow();
  return QApplication::exec();
}
