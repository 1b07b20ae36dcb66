// The yardstick for the startup benchmark: an empty Qt window of the calculator's size.
// With --label it also shows one line of text, which is what loads the font database.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(376, 355);
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
    auto* label = new QLabel(QStringLiteral("Zerdan 3.0"), &window);
    label->move(10, 10);
  }
  window.show();
  return QApplication::exec();
}
