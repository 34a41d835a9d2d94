// vor-gui --screenshot writes every window of the program, one picture each
// under the name of what it shows, and says so by its exit status.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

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
                                 "editor-etla.png", "editor-resolution.png",
                                 "editor-sample.png", "editor-source.png",
                                 "editor-zero.png", "example-1.png",
                                 "example-2.png", "example-3.png",
                                 "folders.png", "help-menu.png",
                                 "help-theory.png", "main-running.png",
                                 "main.png", "plot-title.png",
                                 "plot-zoomed.png", "plot.png", "print.png",
                                 "range.png", "select.png",
                                 "series-base.png", "series-files.png",
                                 "series-settings.png", "series-start.png",
                                 "split.png", "viewer.png"}));
    for (const QString& name : names) {
      const QImage image(QDir(shots).filePath(name));
      // The channel width box is one line of text, one field and its buttons.
      QVERIFY2(image.width() >= 200 && image.height() >= 80, qPrintable(name));
    }
  }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
