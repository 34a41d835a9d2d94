// The main window's commands of part of the results, printing and help: Plot,
// Print results, Printer setup, Print a set from a base, Version, the help pages,
// the walkthroughs of the Help menu and the " Show graphic" of a series.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QChart>
#include <QFontDialog>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QtTest>

#include <filesystem>

#include "app/result_tables.h"
#include "io/composite.h"
#include "io/report.h"
#include "params/pdb.h"
#include "ui/plot_window.h"
#include "ui/printing.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/window_session_test_support.h"

using namespace vor;
using namespace vor::ui;
using namespace vor::ui::test;

namespace {

// "Auto" on the molybdenum reference from a new set, through the real windows.
void FitReference(WindowSession& s) {
  // The answers are queued before the button is pressed, in the order in which the windows ask.
  // After the wait the fit has ended, so callers can read the session's result at once.
  s.Prompts.ExpectDialog("SpectrumSource", Choose(1))
      .ExpectOpen(Walkthrough("Mo_reference.dat"))
      .ExpectDialog("RangeWindow", Ok)
      .ExpectDialog("ParameterSource", Choose(2))
      .ExpectDialog("ParameterEditor", Ok);
  s.Press(Command::Auto);
  s.WaitForTheRun();
}

// The help window shown next: its page must contain `text`; maximised or not.
ScriptedPrompts::DialogAction HelpShowing(const QString& text, bool maximised) {
  // Captures by value, because the action runs later, when the help window opens, and the
  // arguments of HelpShowing are gone by then.
  return [text, maximised](QDialog& d) {
    QVERIFY2(d.findChild<QTextBrowser*>("page")->toPlainText().contains(text), qPrintable(text));
    QCOMPARE(d.windowState().testFlag(Qt::WindowMaximized), maximised);
    d.findChild<QPushButton*>("close")->click();
  };
}

}  // namespace

// Every test builds its own WindowSession, so no fit, printer setting or open window passes from
// one to the next. Answers are queued before the command that asks for them, and CHECK_SCRIPT then
// compares the script with what was asked.
class ResultCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void PlotShowsTheLastFit() {
    WindowSession s;
    // With no fit there is nothing to plot, so the command starts disabled and is enabled by the
    // first result.
    QVERIFY(!s.Window->MenuItem(Command::Plot)->isEnabled());
    FitReference(s);
    QVERIFY(s.Window->Button(Command::Plot)->isEnabled());
    const int components = s.Result().NbAllComp;
    // The plot stays beside the main window: no modal window is run.
    s.Item(Command::Plot);
    // A QPointer turns null when its window is deleted, which lets the test see the first plot go
    // after the second Plot.
    QPointer<TFormPlot> plot = s.Window->PlotWindow();
    QVERIFY(plot && plot->isVisible() && !plot->isModal());
    // The series may arrive after the window is shown, so this keeps events running until they do.
    // The counts below rely on a filled chart.
    QTRY_VERIFY(!plot->Chart()->series().isEmpty());
    // The components, the measured points and the theory; the residual panel
    // holds the residuals and two levels.
    QCOMPARE(plot->Chart()->series().size(), components + 2);
    QCOMPARE(plot->ResidualChart()->series().size(), 1 + 2);
    QCOMPARE(plot->Chart()->title(), QString::fromStdString(s.Result().SpectrumTitle.text()));
    // A second Plot replaces the first window.
    s.Item(Command::Plot);
    QTRY_VERIFY(plot.isNull());
    QVERIFY(s.Window->PlotWindow() && s.Window->PlotWindow()->isVisible());
    s.Window->PlotWindow()->findChild<QPushButton*>("closeButton")->click();
    // Waits, because the closed window may be deleted only when the event loop runs again. After
    // that the main window must hold no plot.
    QTRY_VERIFY(s.Window->PlotWindow() == nullptr);
    CHECK_SCRIPT(s);
  }

  void CorrelationMatrixOfTheLastFitAsATable() {
    WindowSession s;
    QVERIFY(!s.Window->MenuItem(Command::Correlation)->isEnabled());
    FitReference(s);
    QVERIFY(s.Window->MenuItem(Command::Correlation)->isEnabled());
    const FitCorrelation& c = s.Window->Commands().Correlation();
    const int n = static_cast<int>(c.Names.size());
    // Stops here if the matrix is too small for the fixed indexes used below, such as the second
    // name and the third column.
    QVERIFY(n >= 3);
    QTemporaryDir out;
    const QString csv = out.filePath("correlation.csv");
    s.Prompts.ExpectDialog("CorrelationWindow", [&](QDialog& d) {
      auto* grid = d.findChild<QTableWidget*>("grid");
      QCOMPARE(grid->rowCount(), n);
      // Column 0 holds the names, so the coefficient of parameter k stands in column k + 1. With n
      // = 3 the grid is 3 rows by 4 columns, and the diagonal runs through (0,1), (1,2) and (2,3).
      QCOMPARE(grid->columnCount(), n + 1);
      for (int k = 0; k < n; ++k) {
        // Names along both sides, the parameter's own coefficient 1.
        QCOMPARE(grid->horizontalHeaderItem(k + 1)->text(), QString::fromStdString(c.Names[k]));
        QCOMPARE(grid->item(k, 0)->text(), QString::fromStdString(c.Names[k]));
        QCOMPARE(grid->item(k, k + 1)->text(), QString("1.000"));
      }
      // Matrix is one flat array: its element 1 pairs the first two parameters. In the grid that
      // is row 0, column 2, moved one to the right by the column of names.
      QCOMPARE(grid->item(0, 2)->text(), QString::asprintf("%.3f", c.Matrix[1]));
      // The names stay in view when the coefficients scroll.
      QVERIFY(grid->findChild<QTableView*>("frozenColumn"));
      // Ctrl+C on the grid copies the chosen row with the heads, not one cell.
      grid->selectRow(1);
      QTest::keySequence(grid, QKeySequence::Copy);
      const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
      // One line of heads and one of the chosen row. Field 0 of the row is its name, so for row 1
      // field 2 is the diagonal and must read 1.000.
      QCOMPARE(lines.size(), 2);
      QVERIFY(lines[0].startsWith("parameter\t" + QString::fromStdString(c.Names[0])));
      QCOMPARE(lines[1].split('\t').size(), n + 1);
      QCOMPARE(lines[1].split('\t')[2], QString("1.000"));
      d.findChild<QPushButton*>("csvButton")->click();
      d.findChild<QPushButton*>("closeButton")->click();
    });
    // The CSV button asks for a file name while the correlation window is still open, so this
    // answer must be queued before the command below starts.
    s.Prompts.ExpectSave(csv);
    s.Item(Command::Correlation);
    CHECK_SCRIPT(s);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so line ends count too: it must match the
    // table's CSV text byte for byte.
    QCOMPARE(f.readAll().toStdString(), CsvText(CorrelationTable(c)));
  }

  void PrintResultsAtOnceOrThroughThePrintWindow() {
    WindowSession s;
    FitReference(s);
    QTemporaryDir out;
    // The printer is pointed at a PDF file before the command, since the button leaves no moment
    // to choose a target.
    const QString now = PrintToPdf(s.Window->Printer(), out, "now.pdf");
    s.Press(Command::PrintResults);  // the button prints at once
    QStringList pages = PdfPages(now);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains("Mo reference, annealed"));
    QVERIFY(pages[0].contains("RESOLUTION CURVE"));

    // A second file name keeps this print apart from the first, so its page count cannot come from
    // the earlier PDF.
    const QString chosen = PrintToPdf(s.Window->Printer(), out, "chosen.pdf");
    s.Prompts
        .ExpectDialog("PrintWindow",
                      [&](QDialog& d) {
                        QCOMPARE(d.windowTitle(),
                                 "Printing:  " + QString::fromStdString(s.Result().SpectrumTitle.text()));
                        d.findChild<QPushButton*>("print")->click();
                      })
        .ExpectDialog(kPrinterDialogName, [](QDialog& d) { d.accept(); });
    // The menu item takes the longer way: the print window first, then the printer dialog after
    // its Print button.
    s.Item(Command::PrintResults);
    CHECK_SCRIPT(s);
    QCOMPARE(PdfPages(chosen).size(), 1);

    // Printer setup: the printer, then the font of the printed texts.
    s.Prompts.ExpectDialog(kPrinterDialogName, [](QDialog& d) { d.accept(); })
        .ExpectDialog(kFontDialogName, [](QDialog& d) {
          // The cast holds because the script names the font dialog, which is a QFontDialog. The
          // font must be set before accept, so that the accepted dialog already carries 11 points.
          auto& f = static_cast<QFontDialog&>(d);
          QFont font = f.currentFont();
          font.setPointSize(11);
          f.setCurrentFont(font);
          f.accept();
        });
    s.Item(Command::PrinterSetup);
    CHECK_SCRIPT(s);
    QCOMPARE(s.Window->Printer().TextFont().pointSize(), 11);
  }

  void PrintASetFromABaseKeepsTheViewerOpen() {
    WindowSession s;
    FitReference(s);
    const QString base = s.Result("reference.PDB");
    CreateBase(base.toStdString());
    // The second record is a copy that differs only in its title, so the title alone tells which
    // set was printed.
    TParamRecord second = s.Result();
    second.SpectrumTitle = "the second set";
    AppendRecord(base.toStdString(), s.Result(), EtlaForm::User);
    AppendRecord(base.toStdString(), second, EtlaForm::User);
    QTemporaryDir out;
    QString pdf;
    s.Prompts.ExpectOpen(base).ExpectDialog("BaseViewer", [&](QDialog& d) {
      QVERIFY(d.findChild<QPushButton*>("printSetup")->isVisible());
      auto* grid = d.findChild<QTableWidget*>("grid");
      QCOMPARE(grid->rowCount(), 2);
      // The second row comes first, then the first one again. A report that always took the same
      // row would fail one of the two passes.
      for (int row : {1, 0}) {
        // Each pass gets a target of its own: row 1 prints to set2.pdf and row 0 to set1.pdf.
        pdf = PrintToPdf(s.Window->Printer(), out, QString("set%1.pdf").arg(row + 1));
        grid->setCurrentCell(row, 0);
        d.findChild<QPushButton*>("main")->click();
        QVERIFY(d.isVisible());  // printing keeps the viewer open
        const QStringList pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        // Compares two truth values, so it checks both ways: the title must be on the page for row
        // 1 and must be missing for row 0.
        QCOMPARE(pages[0].contains("the second set"), row == 1);
      }
      d.findChild<QPushButton*>("close")->click();
    });
    s.Item(Command::PrintSet);
    CHECK_SCRIPT(s);
    // The report went through the temporary folder and is gone.
    QVERIFY(!std::filesystem::exists(s.Copy.Claim.TempFolder + "Param12345.Temp"));
    // The same name without a folder is looked up in the current folder, where the report must not
    // have been left either.
    QVERIFY(!std::filesystem::exists("Param12345.Temp"));
  }

  void VersionAndHelpPages() {
    WindowSession s;
    s.Prompts.ExpectMessage(QString("Vor ") + VOR_VERSION);
    s.Item(Command::Version);
    // The page opened from the tool bar comes up at normal size, while the pages opened by the
    // menu items below must come up maximised.
    s.Prompts.ExpectDialog("HelpWindow", HelpShowing("The tool bar", false));
    s.Press(Command::Help);
    s.Prompts.ExpectDialog("HelpWindow", HelpShowing("Spectrum files", true));
    s.Item(Command::DataFileHelp);
    // Pairs of a menu text, with its & marks as the menu holds them, and a piece of text found on
    // the page it must open. A wrong link between item and page shows up as missing text.
    const struct {
      const char* Item;
      const char* Text;
    } items[] = {{"&About Help", "About the help"},
                 {"&General and Definitions", "General and definitions"},
                 {"&The Theory", "Powell"},
                 {"Analysis of series", "linear groups"},
                 {"Numerical Zero-time Correction", "zero shift"},
                 {"ETLA", "Poisson"},
                 {"Run few copies simultaneously", "5-th copy"},
                 {"Lifetime &distribution", "Tao"}};
    for (const auto& i : items) {
      s.Prompts.ExpectDialog("HelpWindow", HelpShowing(i.Text, true));
      s.Window->HelpItem(i.Item)->trigger();
    }
    CHECK_SCRIPT(s);
    // The walkthroughs of the Help menu open their windows on their first page.
    for (int k = 1; k <= 3; ++k) {
      // No dialog is queued here: the example windows do not go through the prompts and are still
      // open when trigger returns. Items count from 1 but pages from 0, so ExamplePageName(k, 0)
      // is the first page.
      s.Window->HelpItem(QString("Example&%1").arg(k))->trigger();
      QVERIFY(s.Window->Examples().Window(k).isVisible());
      QCOMPARE(s.Window->Examples().Window(k).PageShown(), ExamplePageName(k, 0));
    }
  }

  void TheRangeWindowsHelpButtonOpensItsPage() {
    WindowSession s;
    s.Prompts.ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(Walkthrough("Mo_reference.dat"))
        .ExpectDialog("RangeWindow",
                      [](QDialog& d) {
                        // Help is pressed before the window is rejected, so the page is asked for
                        // from an open range window. The reject then ends the command with no fit
                        // started.
                        d.findChild<QAbstractButton*>("help")->click();
                        d.reject();
                      })
        .ExpectDialog("HelpWindow", HelpShowing("Choosing the analysed range", true));
    s.Press(Command::Main);
    CHECK_SCRIPT(s);
  }

  void ShowGraphicOfASeriesOpensThePlot() {
    WindowSession s;
    QStringList files;
    // Builds the names series/PC_200K.dat and series/PC_250K.dat in the walkthrough folder.
    for (const char* t : {"200", "250"}) files << Walkthrough("series/PC_") + t + "K.dat";
    bool plotted = false;
    s.Prompts
        .ExpectDialog("SeriesFiles",
                      [](QDialog& d) {
                        d.findChild<QPushButton*>("selectFiles")->click();
                        Ok(d);
                      })
        .ExpectOpenMany(files)
        .ExpectDialog("SeriesBase", Choose(2))
        .ExpectSave(s.Result("series.PDB"))
        .ExpectDialog("RangeWindow", Ok)
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor",
                      [](QDialog& d) {
                        Type(&d, "sample[1].lifetime", "0.4");
                        Ok(d);
                      })
        .ExpectDialog("SeriesStart",
                      [](QDialog& d) {
                        // The button only has to open the plot: the reject that follows answers "
                        // No" to the series itself. This plot goes through the prompts as a
                        // dialog, unlike the one of the Plot command, which stays beside the main
                        // window.
                        d.findChild<QPushButton*>("showGraphic")->click();
                        d.reject();
                      })
        .ExpectDialog("PlotWindow",
                      [&](QDialog& d) {
                        plotted = true;
                        d.findChild<QPushButton*>("closeButton")->click();
                      })
        // Closed on " No": the primary spectrum again, after the question about its result.
        .ExpectMessage("Save the current parameters ?", Reply::Cancel);
    s.Press(Command::Series);
    // The start window comes after the primary fit, which can go on after Press returns. The wait
    // therefore uses the time limit of a run instead of the short default.
    QTRY_VERIFY_WITH_TIMEOUT(plotted, kRunTimeout);
    CHECK_SCRIPT(s);
  }
};

QTEST_MAIN(ResultCommandsTest)
#include "result_commands_test.moc"
