// The print window prints text files to the program's printer; these tests print
// into PDF files and read the pages back.
#include <QFontDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

#include "io/print_layout.h"
#include "ui/print_window.h"
#include "ui/printing.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::PdfPages;
using vor::ui::test::PrintToPdf;
using vor::ui::test::ScriptedPrompts;

namespace {

// The layout the printer gives the print window's font.
TextPageLayout LayoutFor(Printing& printing) {
  QPrinter& p = printing.Printer();
  const QFont f = FixedPitchFont(printing.TextFont());
  const int px = static_cast<int>(std::lround(f.pointSizeF() * p.logicalDpiY() / 72.0));
  return LayoutTextPages(p.width(), p.height(), px);
}

QString WriteLines(const QTemporaryDir& dir, int count) {
  const QString path = dir.filePath("CurrentPar.TMP");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  for (int i = 1; i <= count; ++i) f.write(QString("line %1 %2\r\n").arg(i, 4).arg("x", 60, QChar('.')).toUtf8());
  return path;
}

// The numbers of the "line N ...x" lines printed whole on a page.
QList<int> LineNumbers(const QString& page) {
  QList<int> numbers;
  const QRegularExpression whole("line\\s+(\\d+)\\s+\\.+x");
  for (auto it = whole.globalMatch(page); it.hasNext();) numbers << it.next().captured(1).toInt();
  return numbers;
}

QList<int> Range(int first, int last) {
  QList<int> r;
  for (int i = first; i <= last; ++i) r << i;
  return r;
}

}  // namespace

class PrintWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void TextOfThreePagesPrintsOnThreePages() {
    QTemporaryDir dir;
    Printing printing;
    ScriptedPrompts prompts;
    const QString pdf = PrintToPdf(printing, dir);
    const TextPageLayout l = LayoutFor(printing);
    // One line onto the third page.
    const int lines = l.FirstPageLines + l.LinesPerPage + 1;
    TFormPrint w(prompts, printing);
    w.SetJob("Printing:  PTFE (simulated)", WriteLines(dir, lines));
    QVERIFY(w.PrintTextFile());
    const QStringList pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    // Each page holds the lines the layout puts there, in order, none cut off.
    QCOMPARE(LineNumbers(pages[0]), Range(1, l.FirstPageLines));
    QCOMPARE(LineNumbers(pages[1]), Range(l.FirstPageLines + 1, l.FirstPageLines + l.LinesPerPage));
    QCOMPARE(LineNumbers(pages[2]), Range(lines, lines));
    QVERIFY(pages[1].contains("x"));
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void PrintButtonAsksForThePrinterAndTheFontStaysChosen() {
    QTemporaryDir dir;
    Printing printing;
    const QString pdf = PrintToPdf(printing, dir);
    ScriptedPrompts prompts;
    prompts.ExpectDialog(kFontDialogName, [](QDialog& d) {
      auto& f = dynamic_cast<QFontDialog&>(d);
      QFont big = f.currentFont();
      big.setPointSize(16);
      f.setCurrentFont(big);
      f.accept();
    });
    TFormPrint w(prompts, printing);
    w.SetJob("Printing:  x", WriteLines(dir, 60));
    w.findChild<QPushButton*>("font")->click();
    QCOMPARE(printing.TextFont().pointSize(), 16);
    QCOMPARE(w.windowTitle(), QString("Printing:  x"));
    prompts.ExpectDialog("PrintWindow", [](QDialog& d) { d.findChild<QPushButton*>("print")->click(); })
        .ExpectDialog(kPrinterDialogName, [](QDialog& d) { d.accept(); });
    // The window is shown modally by its caller; its Print button closes it.
    QCOMPARE(prompts.Run(w), int(QDialog::Accepted));
    const TextPageLayout l = LayoutFor(printing);
    QCOMPARE(PdfPages(pdf).size(), PageCount(l, 60));
    QVERIFY(PageCount(l, 60) >= 2);  // 16 points: 60 lines no longer fit one page
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void CancelledPrinterDialogPrintsNothing() {
    QTemporaryDir dir;
    Printing printing;
    const QString pdf = PrintToPdf(printing, dir);
    ScriptedPrompts prompts;
    prompts.ExpectDialog(kPrinterDialogName, [](QDialog& d) { d.reject(); });
    TFormPrint w(prompts, printing);
    w.SetJob("Printing:  x", WriteLines(dir, 3));
    w.findChild<QPushButton*>("print")->click();
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(prompts.Unmet().isEmpty());
  }

  // The setup is the printer dialog, then the font dialog; cancelling the
  // first ends it (the font dialog came all the same).
  void PrinterSetupCancelledAsksForNoFont() {
    Printing printing;
    for (const bool accepted : {false, true}) {
      ScriptedPrompts prompts;
      prompts.ExpectDialog(kPrinterDialogName, [accepted](QDialog& d) { accepted ? d.accept() : d.reject(); });
      if (accepted) prompts.ExpectDialog(kFontDialogName, [](QDialog& d) { d.reject(); });
      TFormPrint w(prompts, printing);
      w.SetupPrint();
      QVERIFY2(prompts.Unmet().isEmpty(), qPrintable(prompts.Unmet().join('\n')));
    }
  }

  void WithoutAPrinterThePlatformsReasonIsShownAndNothingElseChanges() {
    QTemporaryDir dir;
    Printing printing;
    printing.Printer().setOutputFormat(QPrinter::PdfFormat);
    printing.Printer().setOutputFileName("");  // what a machine without printers has
    ScriptedPrompts prompts;
    prompts.ExpectMessage("No printer is installed");
    TFormPrint w(prompts, printing);
    w.SetJob("Printing:  x", WriteLines(dir, 3));
    QVERIFY(!w.PrintTextFile());
    QVERIFY(prompts.Unmet().isEmpty());
    // The printer is still usable once a file is chosen.
    const QString pdf = PrintToPdf(printing, dir);
    QVERIFY(w.PrintTextFile());
    QCOMPARE(PdfPages(pdf).size(), 1);
  }

  void AMissingFileIsReported() {
    QTemporaryDir dir;
    Printing printing;
    const QString pdf = PrintToPdf(printing, dir);
    ScriptedPrompts prompts;
    prompts.ExpectMessage("File not found");
    TFormPrint w(prompts, printing);
    w.SetJob("Printing:  x", dir.filePath("none.TMP"));
    QVERIFY(!w.PrintTextFile());
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(prompts.Unmet().isEmpty());
  }
};

QTEST_MAIN(PrintWindowTest)
#include "print_window_test.moc"
