// Runs the window under a Wayland compositor for the smoke test: shows it, checks that it
// painted, drags its title bar and its right edge, tells which window menu entries it offers,
// opens the About box and tells what the box is (BOX lines, then BOX SHOWN) and closes it on a line
// from stdin, says READY on stdout, and on a further line from stdin closes the window with its
// own close button. Exit code 0 when everything held.

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/main_window.h"
#include "widgets/gradient_caption.h"

namespace {

int Fail(const char* what) {
  std::printf("FAIL %s\n", what);
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != QStringLiteral("wayland")) return Fail("not on wayland");
  // Whatever happens, the probe ends.
  QTimer::singleShot(60000, [] { std::_Exit(3); });

  zerdan::app::TForm1 form(nullptr, nullptr);
  zerdan::app::CentreOnScreen(form);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form, 20000)) return Fail("never exposed");

  const QImage shown = form.grab().toImage();
  // The keypad panel's first inside row is pure blue.
  const QPoint keypad_top =
      form.findChild<QWidget*>(QStringLiteral("DovelGradPanel2"))->mapTo(&form, QPoint(200, 1));
  if (shown.pixelColor(keypad_top) != QColor(0, 0, 255)) return Fail("keypad not painted");

  QWindow* window = form.windowHandle();
  auto* bar =
      form.findChild<zerdan::widgets::TGradientCaption*>(QStringLiteral("GradientCaption1"));
  // A drag on the title bar asks the compositor to move the window; a compositor without a
  // pointer seat refuses, and the window must carry on.
  const QPoint on_bar = bar->mapTo(&form, QPoint(80, 10));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, on_bar);
  QTest::mouseMove(window, on_bar + QPoint(40, 30));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, on_bar + QPoint(40, 30));
  std::printf("system move %s\n", window->startSystemMove() ? "taken" : "refused");

  // A drag on the right edge resizes the window, by the compositor or by the window itself.
  const int width = form.width();
  const QPoint edge(form.width() - 2, form.height() / 2);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, edge);
  QTest::mouseMove(window, edge + QPoint(40, 0));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, edge + QPoint(40, 0));
  const bool system_resize = window->startSystemResize(Qt::RightEdge);
  std::printf("system resize %s\n", system_resize ? "taken" : "refused");
  if (!system_resize && !QTest::qWaitFor([&] { return form.width() == width + 40; }, 5000))
    return Fail("the right edge did not resize the window");
  if (!QTest::qWaitForWindowExposed(&form, 5000)) return Fail("hidden after the drags");

  // The window menu offers what the compositor lets the window do.
  bar->ShowWindowMenu();
  if (bar->WindowMenu() == nullptr) return Fail("no window menu");
  std::printf("MENU");
  for (const QAction* action : bar->WindowMenu()->actions()) {
    if (!action->isSeparator())
      std::printf(" %s=%s", qPrintable(action->objectName()), action->isEnabled() ? "on" : "off");
  }
  std::printf("\n");
  bar->WindowMenu()->close();

  // The About box: read while it is open, closed on the test's word.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  int lines_read = 0;
  const auto read_line = [&] {
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
    ++lines_read;
  };
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || !box->windowHandle()->isExposed()) return;
    look.stop();
    auto* caption =
        box->findChild<zerdan::widgets::TGradientCaption*>(QStringLiteral("BoxCaption"));
    std::printf("BOX transient=%s\n",
                box->windowHandle()->transientParent() == window ? "yes" : "no");
    std::printf("BOX frameless=%s\n",
                box->windowFlags().testFlag(Qt::FramelessWindowHint) ? "yes" : "no");
    if (caption != nullptr) {
      QStringList buttons;
      for (const QAbstractButton* button : caption->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(caption)) buttons << button->objectName();
      }
      const QString shown = zerdan::widgets::ElideTitle(
          caption->Title(), QFontMetrics(caption->font()), caption->TitleRect().width() - 2);
      std::printf("BOX buttons=%s\n", qPrintable(buttons.join(QLatin1Char(','))));
      std::printf("BOX title=%s\n", shown == box->windowTitle() ? "whole" : qPrintable(shown));
    }
    std::printf("BOX SHOWN\n");
    std::fflush(stdout);
    QObject::connect(&input, &QSocketNotifier::activated, box, [&input, &read_line, box] {
      QObject::disconnect(&input, nullptr, box, nullptr);
      read_line();
      box->button(QMessageBox::Ok)->click();
    });
  });
  look.start();
  QTest::mouseClick(form.findChild<QAbstractButton*>(QStringLiteral("SpeedButton25")),
                    Qt::LeftButton);
  if (lines_read != 1) return Fail("the About box did not open");

  std::printf("READY\n");
  std::fflush(stdout);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    input.setEnabled(false);
    QTest::mouseClick(form.findChild<QAbstractButton*>(QStringLiteral("CloseButton")),
                      Qt::LeftButton);
  });
  const int code = QApplication::exec();
  std::printf("closed %d\n", code);
  return code;
}
