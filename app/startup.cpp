#include "app/startup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <string_view>

#include "app/main_window.h"
#include "widgets/platform.h"

namespace zerdan::app {

namespace {

// Minimises a window once the window system first shows it, then goes.
class MinimiseWhenShown : public QObject {
 public:
  explicit MinimiseWhenShown(QWidget& window) : QObject(&window), window_(window) {
    window.windowHandle()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
      watched->removeEventFilter(this);
      // After the frame that shows it, so that the compositor has configured the window.
      QTimer::singleShot(0, &window_, [window = &window_] { window->showMinimized(); });
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  auto* translator = new QTranslator(&app);
  // qtbase holds every text the widgets show; the catalogue is mapped, not parsed, so this is
  // cheap at start-up.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

bool AsksOnlyForText(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
        arg == "--version") {
      return true;
    }
  }
  return false;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Zerdan 3.0 — научный калькулятор с вычислением набранных выражений."));
  const QCommandLineOption help_option = parser.addHelpOption();
  const QCommandLineOption version_option = parser.addVersionOption();
  const QCommandLineOption maximized(QStringLiteral("maximized"),
                                     QStringLiteral("Открыть окно развёрнутым на весь экран."));
  const QCommandLineOption minimized(QStringLiteral("minimized"),
                                     QStringLiteral("Открыть окно свёрнутым."));
  parser.addOption(maximized);
  parser.addOption(minimized);

  CommandLine result;
  // Help and version win over anything else on the line, Qt's own options included.
  const bool parsed = parser.parse(arguments);
  if (parser.isSet(help_option)) {
    std::fputs(qUtf8Printable(parser.helpText()), stdout);
    result.exit_status = 0;
    return result;
  }
  if (parser.isSet(version_option)) {
    std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                qUtf8Printable(QCoreApplication::applicationVersion()));
    result.exit_status = 0;
    return result;
  }
  if (!parsed) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(parser.errorText()));
    result.exit_status = 2;
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(
        stderr, "%s\n",
        qUtf8Printable(
            QStringLiteral("Лишний аргумент: %1").arg(parser.positionalArguments().constFirst())));
    result.exit_status = 2;
    return result;
  }
  if (parser.isSet(maximized) && parser.isSet(minimized)) {
    std::fprintf(stderr, "%s\n",
                 qUtf8Printable(QStringLiteral(
                     "Окно открывается либо развёрнутым (--maximized), либо свёрнутым "
                     "(--minimized), но не тем и другим сразу.")));
    result.exit_status = 2;
    return result;
  }
  if (parser.isSet(maximized)) result.start_state = StartState::Maximized;
  if (parser.isSet(minimized)) result.start_state = StartState::Minimized;
  return result;
}

void ShowAtStart(QWidget& window, StartState state) {
  // Centred first, so that a window restored later comes back in the middle of the screen.
  CentreOnScreen(window);
  switch (state) {
    case StartState::Normal:
      window.show();
      window.activateWindow();
      break;
    case StartState::Maximized:
      window.showMaximized();
      window.activateWindow();
      break;
    case StartState::Minimized:
      if (widgets::CanPlaceWindows()) {
        window.showMinimized();
      } else {
        // A compositor takes a request to minimise only from a window it has configured (weston
        // drops an earlier one): the window opens, and goes down as soon as it shows.
        window.show();
        new MinimiseWhenShown(window);
      }
      break;
  }
}

}  // namespace zerdan::app
