// Every picture of the editing windows is built and written: the screenshot
// mode of the program must not fail on any of them.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/screenshots_dialogs.h"

class ScreenshotsDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryPictureIsWrittenAtItsWindowsSize() {
    QTemporaryDir dir;
    const QStringList written = vor::ui::ShotDialogs(dir.path());
    QStringList names;
    for (const QString& path : written) {
      names << QFileInfo(path).fileName();
      const QImage image(path);
      QVERIFY2(image.width() >= 200 && image.height() >= 150, qPrintable(path));
    }
    QCOMPARE(names, QStringList({"editor-sample.png", "editor-source.png", "editor-resolution.png",
                                 "editor-zero.png", "editor-etla.png", "editor-refusal.png", "select.png",
                                 "split.png", "complex.png", "viewer.png", "range.png", "series-settings.png",
                                 "series-results.png"}));
  }
};

QTEST_MAIN(ScreenshotsDialogsTest)
#include "screenshots_dialogs_test.moc"
