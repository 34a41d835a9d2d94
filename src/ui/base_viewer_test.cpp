// The data base viewer over real bases: its closing codes in each role, the
// chosen row, and the export that must never write over the base itself.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>

#include "base/testing/test_folder.h"
#include "io/file_bytes.h"
#include "params/pdb.h"
#include "ui/base_viewer.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::ScriptedPrompts;

namespace {

// Makes results.PDB in the test's folder and fills it with `records` records that can be told
// apart in the grid: record k names spectrum<k>.dat and has Tau[1] = 0.15 + 0.01 * k, so record 3
// has 0.18. With 0 the loop is skipped and the base stays as CreateBase left it. The file name is
// fixed, so each test calls this once per folder.
std::string BaseOf(const TestFolder& dir, int records) {
  const std::string path = dir / "results.PDB";
  CreateBase(path);
  for (int k = 1; k <= records; ++k) {
    TParamRecord r = ZeroRecord();
    NewParameterSet(r, false);
    r.DataFile = "/data/spectrum" + std::to_string(k) + ".dat";
    r.Tau[1] = 0.15 + 0.01 * k;
    AppendRecord(path, r, EtlaForm::User);
  }
  return path;
}

// Looks the table up by its object name; findChild gives null when no child matches, and the
// callers dereference the result directly, so "grid" must stay the viewer's name for it.
QTableWidget* Grid(QDialog& d) { return d.findChild<QTableWidget*>("grid"); }

// click() runs the connected slots before it returns, so whatever the button opens has been
// answered by the time the next line of a script runs. A disabled button would ignore it.
void Press(QDialog& d, const char* name) { d.findChild<QPushButton*>(name)->click(); }

// visualItemRect is in viewport coordinates, which is why the events go to the viewport and not to
// the table. The row has to be scrolled into view for the point to hit it.
void DoubleClickRow(QDialog& d, int row) {
  QTableWidget* g = Grid(d);
  const QPoint at = g->visualItemRect(g->item(row, 0)).center();
  // A real double click: a press and release, then the double click itself.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// Each test scripts its answers before Run, because Run returns only once the viewer has given its
// result. The dialog callbacks work inside that call and store what they see in locals captured by
// reference, which are compared afterwards.
class BaseViewerTest : public QObject {
  Q_OBJECT
 private slots:
  // No dialog is scripted here, so the evidence that nothing was shown is the empty list from
  // Dialogs().
  void AnEmptyBaseGivesNoWithoutShowingAWindow() {
    TestFolder dir;
    ScriptedPrompts p;
    BaseViewer v(BaseOf(dir, 0), ViewerRole::Load, p);
    QCOMPARE(v.Run(), ViewerResult::No);
    QVERIFY(p.Dialogs().isEmpty());
    QVERIFY(p.Unmet().isEmpty());
  }

  void ADoubleClickedRowIsTheChosenRecord() {
    TestFolder dir;
    ScriptedPrompts p;
    int rows = 0;
    p.ExpectDialog("BaseViewer", [&](QDialog& d) {
      rows = Grid(d)->rowCount();
      QTest::mouseClick(Grid(d)->viewport(), Qt::LeftButton, {},
                        Grid(d)->visualItemRect(Grid(d)->item(1, 0)).center());
      // A press on the heading row keeps record 2.
      QTest::mouseClick(Grid(d)->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
      DoubleClickRow(d, 2);
    });
    BaseViewer v(BaseOf(dir, 3), ViewerRole::Load, p);
    QCOMPARE(v.Run(), ViewerResult::Ok);
    QCOMPARE(rows, 3);
    // Grid rows count from 0 and records from 1: the double click on row 2 gives record 3, not
    // record 2, which the earlier single click had selected.
    QCOMPARE(v.ChosenRecord(), 3);
    QVERIFY2(p.Unmet().isEmpty(), qPrintable(p.Unmet().join("; ")));
  }

  void CopiesRowsExportsCsvAndKeepsTheDataFileInView() {
    TestFolder dir;
    ScriptedPrompts p;
    const std::string csv = dir / "table.csv";
    QString copied, frozenHead;
    bool frozenStays = false, frozenFollows = false;
    p.ExpectDialog("BaseViewer", [&](QDialog& d) {
      QTableWidget* g = Grid(d);
      // Rows 1 and 3 chosen with Ctrl; Ctrl+C copies both whole rows.
      g->selectRow(0);
      // Select without Clear adds row 2 to the selection as a Ctrl press would; a second selectRow
      // would have replaced row 0. The Rows flag widens the one index to the whole row.
      g->selectionModel()->select(g->model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
      QTest::keySequence(g, QKeySequence::Copy);
      copied = QApplication::clipboard()->text();
      // This opens the save dialog inside the callback; the answer is the ExpectSave queued below,
      // before Run starts.
      d.findChild<QPushButton*>("exportCsv")->click();
      // Scrolled to the last column, the first one is still shown at the left.
      auto* frozen = g->findChild<QTableView*>("frozenColumn");
      QVERIFY(frozen);
      g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
      QApplication::processEvents();
      frozenHead = frozen->model()->headerData(0, Qt::Horizontal).toString();
      // The scroll value above 0 proves that the grid really moved; without it a table that fits
      // the window would pass with nothing frozen. Equal widths of column 0 and a hidden column 1
      // show that the overlay covers just the first column.
      frozenStays = frozen->isVisible() && frozen->geometry().left() <= g->verticalHeader()->width() + 4 &&
                    g->horizontalScrollBar()->value() > 0 && frozen->columnWidth(0) == g->columnWidth(0) &&
                    frozen->isColumnHidden(1);
      // It shares the grid's selection: a press on it chooses that row.
      QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(frozen->model()->index(1, 0)).center());
      frozenFollows = g->currentRow() == 1;
      Press(d, "close");
    });
    p.ExpectSave(QString::fromStdString(csv));
    BaseViewer v(BaseOf(dir, 3), ViewerRole::Load, p);
    v.resize(500, 300);  // narrow enough to scroll
    QCOMPARE(v.Run(), ViewerResult::Cancel);
    QVERIFY2(p.Unmet().isEmpty(), qPrintable(p.Unmet().join("; ")));
    // Two selected rows and the line of heads make 3 lines; skipping empty parts drops the piece
    // after a closing line break.
    const QStringList lines = copied.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("Data File\t"));
    QVERIFY(lines[1].startsWith("spectrum1.dat\t"));
    QVERIFY(lines[2].startsWith("spectrum3.dat\t"));
    QCOMPARE(lines[0].split('\t').size(), lines[1].split('\t').size());
    const std::string text = FileText(csv);
    // The leading line break pins the name to the start of a line, so a match inside another field
    // does not count.
    QVERIFY(text.find("\nspectrum2.dat,") != std::string::npos);
    // Four line ends are the heads and 3 records: the CSV holds the whole table although only two
    // rows were selected when it was written. The literal is a long because QCOMPARE wants both
    // sides of one type and std::count returns a signed difference type.
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 4L);
    QCOMPARE(frozenHead, QString("Data File"));
    QVERIFY(frozenStays);
    QVERIFY(frozenFollows);
    QCOMPARE(p.Requests().back().DefaultSuffix, QString("csv"));
  }

  // Row 1 is made current before each button is pressed, so ChosenRecord is 2 in every case, also
  // when the viewer closes with Retry or Cancel. Each case gets its own folder and so a freshly
  // made base.
  void ButtonsGiveTheirClosingCodes() {
    const struct {
      const char* Button;
      ViewerRole Role;
      ViewerResult Result;
      int Chosen;
    } cases[] = {
        {"main", ViewerRole::Load, ViewerResult::Ok, 2},
        {"anotherBase", ViewerRole::Load, ViewerResult::Retry, 2},
        {"close", ViewerRole::Load, ViewerResult::Cancel, 2},
        {"close", ViewerRole::Print, ViewerResult::Cancel, 2},
    };
    for (const auto& c : cases) {
      TestFolder dir;
      ScriptedPrompts p;
      p.ExpectDialog("BaseViewer", [&](QDialog& d) {
        Grid(d)->setCurrentCell(1, 0);
        Press(d, c.Button);
      });
      BaseViewer v(BaseOf(dir, 3), c.Role, p);
      QCOMPARE(v.Run(), c.Result);
      QCOMPARE(v.ChosenRecord(), c.Chosen);
      QVERIFY(p.Unmet().isEmpty());
    }
  }

  // The first press comes before any row is picked and still prints record 1, so the viewer must
  // open with its first row current. The second press, after moving to row 2, prints record 3.
  // Visibility is read before "close", as it would be false afterwards.
  void PrintKeepsTheViewerOpenForAnotherRow() {
    TestFolder dir;
    ScriptedPrompts p;
    QList<int> printed;
    bool setupShown = false;
    bool stillOpen = false;
    p.ExpectDialog("BaseViewer", [&](QDialog& d) {
      setupShown = d.findChild<QPushButton*>("printSetup")->isVisible();
      Press(d, "main");
      Grid(d)->setCurrentCell(2, 0);
      Press(d, "main");
      stillOpen = d.isVisible();
      Press(d, "close");
    });
    BaseViewer v(BaseOf(dir, 3), ViewerRole::Print, p);
    // Connected before Run, because the signals are emitted while Run is still going on.
    connect(&v, &BaseViewer::PrintRequested, this, [&](int record) { printed << record; });
    QCOMPARE(v.Run(), ViewerResult::Cancel);
    QCOMPARE(printed, QList<int>({1, 3}));
    QVERIFY(setupShown);
    QVERIFY(stillOpen);
  }

  // The script is one ordered exchange: "main" opens a save dialog, the base's own path is given,
  // a message refuses it, and the save dialog comes back and gets table.TXT. The bytes taken
  // beforehand show that the refused answer left the base unchanged.
  void ExportWritesTheTableAndNeverTheBase() {
    TestFolder dir;
    const std::string base = BaseOf(dir, 2);
    const std::string bytes = ReadFileBytes(base);
    const QString out = QString::fromStdString(dir / "table.TXT");
    ScriptedPrompts p;
    p.ExpectDialog("BaseViewer", [](QDialog& d) { Press(d, "main"); })
        .ExpectSave(QString::fromStdString(base))
        .ExpectMessage("is the data base shown")
        .ExpectSave(out);
    BaseViewer v(base, ViewerRole::Export, p, "/results");
    QCOMPARE(v.Run(), ViewerResult::Ok);
    QVERIFY2(p.Unmet().isEmpty(), qPrintable(p.Unmet().join("; ")));
    QCOMPARE(ReadFileBytes(base), bytes);
    const std::string text = ReadFileBytes(out.toStdString());
    QCOMPARE(text, CompactText(*BuildCompactTable(ReadAllRecords(base))));
    // The proposed name is the base's name without its extension plus "_Compact.TXT", and the
    // folder is the one handed to the constructor, not the one the base lies in.
    QCOMPARE(p.Requests().front().Proposed, QString("results_Compact.TXT"));
    QCOMPARE(p.Requests().front().Folder, QString("/results"));
  }

  void ACancelledExportClosesWithCancelAndWritesNothing() {
    TestFolder dir;
    ScriptedPrompts p;
    p.ExpectDialog("BaseViewer", [](QDialog& d) { Press(d, "main"); }).ExpectSave("");
    BaseViewer v(BaseOf(dir, 2), ViewerRole::Export, p);
    QCOMPARE(v.Run(), ViewerResult::Cancel);
    // The base itself is the single entry allowed in the folder, so an output file created before
    // the cancel would make the count 2.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
};

// QTEST_MAIN creates the application object that widgets and the clipboard need, then runs the
// private slots as tests. The .moc include below must stay, since a Q_OBJECT class declared in a
// .cpp file needs its generated code compiled there.
QTEST_MAIN(BaseViewerTest)
#include "base_viewer_test.moc"
