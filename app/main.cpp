// Zerdan 3.0: the program entry.

#include <memory>

#include <QApplication>
#include <QEvent>
#include <QString>

#include "app/locale_separator.h"
#include "app/unit1.h"
#include "bridge/spreadsheet_key.h"
#include "engine/calculator.h"

#ifdef ZERDAN_HAVE_PARSER
#include "parser/parser.h"
#endif

namespace {

// The user's regional settings can change while the program runs; the separator follows them.
class LocaleWatcher final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::LocaleChange) {
      zerdan::app::ApplySystemDecimalSeparator();
    }
    return false;
  }
};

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

  zerdan::app::ApplySystemDecimalSeparator();
  LocaleWatcher watcher;
  app.installEventFilter(&watcher);

  zerdan::app::TForm1 form(FormulaEvaluator(), zerdan::bridge::MakeOfficeSpreadsheetKey());
  zerdan::app::CentreOnScreen(form);
  form.show();
  form.activateWindow();
  return QApplication::exec();
}
