// vor-gui --screenshot writes every window of the program, one picture each
// under the name of what it shows, and says so by its exit status.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <string>

#include "ui/screenshots.h"

class ScreenshotsTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryWindowIsPictured() {
    QTemporaryDir dir;
    const QString shots = QDir(dir.path()).filePath("shots");  // made by the program
    QCOMPARE(vor::ui::WriteScreenshots(shots), 0);
    QStringList names = QDir(shots).entryList(QDir::Files);
    names.sort();
    QCOMPARE(names, QStringList({"channel-width.png", "choice-base.png", "choice-parameters.png",
                                 "choice-source.png", "complex.png", "correlation.png",
                                 "distribution.png",
                                 "editor-etla.png", "editor-refusal.png", "editor-resolution.png",
                                 "editor-sample.png", "editor-source.png",
                                 "editor-zero.png", "example-1.png",
                                 "example-2.png", "example-3.png",
                                 "folders.png", "help-menu.png",
                                 "help-theory.png", "main-running.png",
                                 "main.png", "plot-title.png",
                                 "plot-zoomed.png", "plot.png", "print.png",
                                 "range.png", "select.png",
                                 "series-base.png", "series-files.png", "series-results.png",
                                 "series-settings.png", "series-start.png",
                                 "split.png", "viewer.png"}));
    for (const QString& name : names) {
      const QImage image(QDir(shots).filePath(name));
      // The channel width box is one line of text, one field and its buttons.
      QVERIFY2(image.width() >= 200 && image.height() >= 80, qPrintable(name));
    }
  }

  // Qt sets the desktop's locale at start: under a decimal-comma one every
  // window shows, reads and accepts its numbers as under the C locale.
  void EveryWindowIsTheSameUnderADecimalCommaLocale() {
    QTemporaryDir dir;
    const QString c = QDir(dir.path()).filePath("c"), de = QDir(dir.path()).filePath("de");
    std::setlocale(LC_ALL, "C");
    QCOMPARE(vor::ui::WriteScreenshots(c), 0);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) QSKIP("de_DE.UTF-8 is not installed (scripts/setup makes it)");
    QCOMPARE(std::localeconv()->decimal_point, std::string(","));
    const int status = vor::ui::WriteScreenshots(de);
    std::setlocale(LC_ALL, "C");
    QCOMPARE(status, 0);
    const QStringList names = QDir(c).entryList(QDir::Files);
    QCOMPARE(QDir(de).entryList(QDir::Files), names);
    for (const QString& name : names) {
      // The main window shows the time of its fit, the folders window a temporary folder.
      if (name == "main.png" || name == "folders.png") continue;
      QVERIFY2(QImage(QDir(c).filePath(name)) == QImage(QDir(de).filePath(name)), qPrintable(name));
    }
  }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
