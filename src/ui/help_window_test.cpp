// The help window and the example windows over the pages of the help folder.
#include <QPushButton>
#include <QTextBrowser>
#include <QScreen>
#include <QtTest>

#include <fstream>

#include "app/examples.h"
#include "io/config.h"
#include "io/file_bytes.h"
#include "io/rtf.h"
#include "ui/example_window.h"
#include "ui/help_window.h"
#include "ui/printing.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::PdfPages;
using vor::ui::test::PrintToPdf;
using vor::ui::test::ScriptedPrompts;
using vor::ui::test::SourceFile;

namespace {

// Every page a window of the program opens by name.
const char* const kPages[] = {"Menu.rtf",        "DatForma.rtf", "A_helps.rtf", "General.rtf",   "Theory.rtf",
                              "GlobalParam.rtf", "ZeroCorr.rtf", "ETLA.rtf",    "RunCopies.rtf", "InputDat.rtf",
                              "SelSer.rtf",      "Director.rtf", "Resolut.rtf", "Sample1.rtf",   "Sample2.rtf",
                              "Sample3.rtf",     "Sample4.rtf",  "Sample5.rtf", "Sample6.rtf",   "Source.rtf",
                              "ZeroBack.rtf",    "Complex.rtf", "Distribution.rtf"};

// The pages in the sources' help folder, as the build and the installation find them.
HelpPages SourcePages() {
  // ConfigPresent keeps its default of false, so Path takes the pages from InstalledFolder and
  // needs no configuration file.
  HelpPages p;
  p.InstalledFolder = SourceFile("help");
  return p;
}

// Every page of the three walkthroughs.
QStringList ExamplePages() {
  QStringList pages;
  // A walkthrough whose last step is n gives n + 2 pages: its notes page and the steps 0 to n.
  for (int k = 1; k <= 3; ++k) {
    pages << QString::fromStdString(ExampleNotesPageName(k));
    for (int step = 0; step <= ExampleLastPage(k); ++step) pages << QString::fromStdString(ExamplePageName(k, step));
  }
  return pages;
}

}  // namespace

// Each private slot is one test. The windows get ScriptedPrompts in place of real prompts: a test
// lists the messages and dialogs it expects, and an empty Unmet() at the end shows that they all
// came.
class HelpWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryPageIsThereAndReadsToItsEnd() {
    QStringList all;
    for (const char* p : kPages) all << p;
    all << ExamplePages();
    // 23 named pages and 77 walkthrough pages make 100. The count is fixed here, so adding or
    // dropping a page means changing it too; without it a shortened list would pass unnoticed.
    QCOMPARE(all.size(), 23 + (39 + 22 + 16));
    ScriptedPrompts prompts;
    Printing printing;
    // One window serves all the pages, so each Load must replace both the text and the reader's
    // note of the page before.
    TFormHelp help(prompts, printing);
    for (const QString& page : all) {
      QVERIFY2(help.Load(QString::fromStdString(SourcePages().Path(page.toStdString()))), qPrintable(page));
      QVERIFY2(help.ReaderNote().isEmpty(), qPrintable(page + ": " + help.ReaderNote()));
      // A page says something: at least a heading and a sentence.
      QVERIFY2(help.Text()->toPlainText().size() > 40, qPrintable(page));
    }
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void TheHelpFolderOfAConfigurationIsReadWithOneSeparator() {
    QTemporaryDir dir;
    const std::string config = dir.filePath("Vor_Config01.txt").toStdString();
    HelpPages pages;
    pages.ConfigFile = config;
    pages.InstalledFolder = "/installed/help";
    // The configuration file has a name but has not been written yet. As ConfigPresent is false,
    // the installed folder is used and the call succeeds.
    QCOMPARE(QString::fromStdString(pages.Path("Theory.rtf")), QString("/installed/help/Theory.rtf"));
    pages.ConfigPresent = true;
    // With and without a closing slash the folder must give the same path. The same HelpPages
    // value serves both rounds, so the second also shows that the file is read anew at each call.
    for (const char* folder : {"/data/help", "/data/help/"}) {
      SaveConfiguration(config, "/d", "/r", folder, {"*.dat"});
      QCOMPARE(QString::fromStdString(pages.Path("Examp1/Exa1_3.rtf")), QString("/data/help/Examp1/Exa1_3.rtf"));
    }
    // The installed folder is found beside the program or in the sources.
    QVERIFY(QFileInfo::exists(InstalledHelpFolder() + "/Menu.rtf"));
  }

  void AMissingPageGivesTheFileErrorAndAnEmptyWindow() {
    QTemporaryDir dir;
    HelpPages pages;
    pages.InstalledFolder = dir.path().toStdString();
    ScriptedPrompts prompts;
    // The order matters: first the error message, then the window, which LoadInfo opens even
    // though the page could not be loaded.
    prompts.ExpectMessage("File not found").ExpectDialog("HelpWindow", [](QDialog& d) {
      QCOMPARE(d.windowTitle(), QString("Help"));
      QVERIFY(d.findChild<QTextBrowser*>("page")->document()->isEmpty());
      d.findChild<QPushButton*>("close")->click();
    });
    Printing printing;
    LoadInfo(prompts, printing, pages, "Theory.rtf");
    QVERIFY2(prompts.Unmet().isEmpty(), qPrintable(prompts.Unmet().join("; ")));
  }

  void PagesOpenMaximisedExceptTheMainWindowsHelp() {
    Printing printing;
    for (const auto& [page, maximised] : {std::pair{"Menu.rtf", false}, std::pair{"Theory.rtf", true}}) {
      // Fresh prompts and a fresh flag for each page. The checks stand inside the dialog's
      // callback, so without `seen` a window that never opened would skip them.
      ScriptedPrompts prompts;
      bool seen = false;
      prompts.ExpectDialog("HelpWindow", [&, max = maximised](QDialog& d) {
        seen = true;
        QCOMPARE(d.windowState().testFlag(Qt::WindowMaximized), max);
        QVERIFY(!d.findChild<QTextBrowser*>("page")->document()->isEmpty());
        d.accept();
      });
      // The last argument is normalSize: true for Menu.rtf, which must then not be maximised, and
      // false for Theory.rtf.
      LoadInfo(prompts, printing, SourcePages(), page, std::string(page) == "Menu.rtf");
      QVERIFY(seen);
      QVERIFY(prompts.Unmet().isEmpty());
    }
  }

  void PrintsThePageWithItsText() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Printing printing;
    // The printer's output goes to a PDF file in the temporary folder, which is read back page by
    // page after the click.
    const QString pdf = PrintToPdf(printing, dir);
    TFormHelp help(prompts, printing);
    QVERIFY(help.Load(QString::fromStdString(SourcePages().Path("Theory.rtf"))));
    help.findChild<QPushButton*>("print")->click();
    const QStringList pages = PdfPages(pdf);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));  // a long page runs over
    QVERIFY(pages.front().contains("The theory"));
    QVERIFY(pages.join("").contains("Powell"));
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void AnExampleWindowFollowsItsWalkthrough() {
    ScriptedPrompts prompts;
    const HelpPages pages = SourcePages();
    ExampleWindows windows(prompts, pages);
    TFormExample& one = windows.Window(1);
    QCOMPARE(one.windowTitle(), QString("Ex. 1. PTFE with Mo (refer.)"));
    QCOMPARE(windows.Window(3).windowTitle(), QString("Ex. 3 Series"));
    // Above its owner, never above the dialogs it describes.
    QVERIFY(!one.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(one.Text()->palette().color(QPalette::Base), kExamplePaper);

    // Advance before Start must leave the window without a page; the walkthrough begins with Start
    // alone.
    windows.Advance(1);  // not started: nothing
    QVERIFY(one.PageShown().empty());
    windows.Start(1);
    QCOMPARE(one.PageShown(), std::string("Examp1/Exa1_0.rtf"));
    // At the screen's right edge, not over the program: a maximised first
    // showing hid the tool bar.
    QVERIFY(!one.isMaximized());
    const QRect screen = one.screen()->availableGeometry();
    // QRect::right() is the last column inside a rectangle, on both sides of this comparison, so
    // equal values mean that the edges meet exactly.
    QCOMPARE(one.frameGeometry().right(), screen.right());
    QVERIFY(one.width() <= screen.width() / 3);
    QVERIFY(one.Text()->toPlainText().contains("Example 1"));
    // NEXT leads from page 0 to the notes and on to step 1. There the button disappears, and
    // further steps come from Advance, which the program's own commands call.
    one.NextButton()->click();
    QCOMPARE(one.PageShown(), std::string("Examp1/Exa1_not.rtf"));
    QVERIFY(!one.isMaximized());
    QVERIFY(one.NextButton()->isVisible());
    one.NextButton()->click();
    QCOMPARE(one.PageShown(), std::string("Examp1/Exa1_1.rtf"));
    QVERIFY(!one.NextButton()->isVisible());
    windows.Advance(1);
    QCOMPARE(one.PageShown(), std::string("Examp1/Exa1_2.rtf"));
    windows.Advance(2);  // another walkthrough, not started
    QCOMPARE(one.PageShown(), std::string("Examp1/Exa1_2.rtf"));

    // Example 2 shows page 1 at the first NEXT and returns to normal size.
    TFormExample& two = windows.Window(2);
    windows.Start(2);
    // Unlike walkthrough 1, this one has no notes page between the start and step 1.
    two.NextButton()->click();
    QCOMPARE(two.PageShown(), std::string("Examp2/Exa2_1.rtf"));
    QVERIFY(!two.NextButton()->isVisible());
    QVERIFY(!two.isMaximized());
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void AWalkthroughStandsBesideTheDialogsItDescribes() {
    const QRect screen(0, 0, 1280, 720);
    const QRect example = ExamplePlace(screen, 60);
    // A third of 1280 is 426, so the window starts at 1280 - 426 = 854; below a top of 60 there
    // remain 720 - 60 = 660. On a screen 1920 wide a third would be 640, but the width stops at
    // 560.
    QCOMPARE(example, QRect(854, 60, 426, 660));
    QCOMPARE(ExamplePlace(QRect(0, 0, 1920, 1080), 0).width(), 560);
    struct Case {
      QRect Dialog, Moved;
    } cases[] = {
        {QRect(300, 200, 400, 300), QRect(300, 200, 400, 300)},  // clear of it: left alone
        {QRect(640, 200, 400, 300), QRect(446, 200, 400, 300)},  // its buttons were under the walkthrough
        {QRect(200, 100, 1000, 500), QRect(0, 100, 1000, 500)},  // too wide: as far left as the screen goes
    };
    // The second dialog ends 8 pixels before the walkthrough: 854 - 8 - 400 = 446. For the third
    // the same sum gives 854 - 8 - 1000 = -154, which is held at the screen's left edge, 0. The
    // vertical position never changes.
    for (const Case& c : cases) QCOMPARE(PlaceBeside(c.Dialog, example, screen), c.Moved);

    // A dialog shown while a walkthrough is open is moved beside it.
    ScriptedPrompts prompts;
    const HelpPages pages = SourcePages();
    ExampleWindows windows(prompts, pages);
    windows.Start(1);
    QDialog dialog;
    dialog.resize(300, 200);
    // Half of 300 by 200 is 150 by 100, so the dialog is centred on the walkthrough and would
    // cover it if showing it did not move it.
    dialog.move(windows.Window(1).geometry().center() - QPoint(150, 100));
    dialog.show();
    QVERIFY(!dialog.frameGeometry().intersects(windows.Window(1).frameGeometry()));
    windows.CloseAll();
    QVERIFY(!windows.Window(1).isVisible());
  }

  void AMissingExamplePageIsReported() {
    QTemporaryDir dir;
    HelpPages pages;
    pages.InstalledFolder = dir.path().toStdString();
    ScriptedPrompts prompts;
    // One message and no dialog: the walkthrough's window is not run through the prompts, and it
    // stays usable with an empty document.
    prompts.ExpectMessage("File not found");
    ExampleWindows windows(prompts, pages);
    windows.Start(3);
    QVERIFY(windows.Window(3).Text()->document()->isEmpty());
    QVERIFY(prompts.Unmet().isEmpty());
  }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below.
QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
