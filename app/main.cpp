#include <QApplication>
#include <QLabel>

// Placeholder window until the calculator's window lands.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Zerdan 3.0");
  QLabel label("Zerdan 3.0: the calculator window is not built yet.");
  label.setMargin(24);
  label.show();
  return QApplication::exec();
}
