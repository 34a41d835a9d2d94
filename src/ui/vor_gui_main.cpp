// vor-gui: the window program's entry point.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vor");
  QApplication::setApplicationVersion(VOR_VERSION);
  return 0;
}
