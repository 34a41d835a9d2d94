#pragma once
// The main window (TFormMenu, objectName "MainWindow"): the result area and the
// calculation output area in one place, the tool bar of speed buttons and the
// menus. It shows what MainCommands decides and forwards every command to it;
// a command that ends in a request starts the worker here, and the worker's end
// (ThreadDone) comes back here on the window thread.
//
//   const auto copy = StartProgramCopy(baseFolder, currentDir, startDialogs);
//   TFormMenu window(*copy, prompts);
//   window.showMaximized();
//
// Ownership: the window owns the workspace; while a request runs only the
// worker touches it, and the window acts only through Stop, Cancel and ClrScr.

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <map>
#include <vector>

#include <memory>

#include "app/main_commands.h"
#include "params/workspace.h"
#include "ui/example_prompts.h"
#include "ui/example_window.h"
#include "ui/help_window.h"
#include "ui/plot_window.h"
#include "ui/printing.h"
#include "ui/qt_host.h"
#include "ui/window_dialogs.h"

class QAction;
class QPlainTextEdit;
class QStackedWidget;
class QToolBar;

namespace vor::ui {

class Prompts;

enum class Command {
  OpenBase,
  CreateBase,
  ShowBase,
  SaveResults,
  PrintResults,
  PrinterSetup,
  Plot,
  Correlation,
  SeriesTable,
  Auto,
  Main,
  Repeat,
  Series,
  Stm,
  ThreeStm,
  Dtm,
  Etla,
  PrintSet,
  DefaultFolders,
  Version,
  DataFileHelp,
  Help,
  Stop,
  Cancel,
  ClearOutput,
  Exit,
};

class TFormMenu : public QMainWindow, private HostSide {
  Q_OBJECT

 public:
  TFormMenu(ProgramCopy copy, Prompts& prompts, QWidget* parent = nullptr);
  ~TFormMenu() override;

  // The menu item and the speed button of a command; null where it has none.
  QAction* MenuItem(Command c) const;
  QAction* Button(Command c) const;
  // The Options menu's item of a fit statistic.
  QAction* StatisticItem(FitStatistic s) const { return statistics_.at(s); }

  const MainCommands& Commands() const { return commands_; }
  // Opens a base named on the command line (MainCommands::OpenNamedBase).
  void OpenNamedBase(const std::string& path);
  // The workspace; read it only while no calculation runs.
  const Workspace& State() const { return ws_; }
  bool Running() const { return runner_.Running(); }
  QPlainTextEdit* ResultArea() const { return result_; }
  QPlainTextEdit* OutputArea() const { return output_; }
  // The program's printer and the print window's font.
  Printing& Printer() { return printing_; }
  // The example walkthroughs' windows.
  ExampleWindows& Examples() { return *examples_; }
  // The help menu's item of `text` ("&The Theory", "Example&1", ...); null if none.
  QAction* HelpItem(const QString& text) const;
  // The plot window of the last Plot command while it is open; else null.
  TFormPlot* PlotWindow() const { return plot_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  void Calculate(bool (MainCommands::*command)());
  void Perform(void (MainCommands::*command)());
  void StartRequest();
  void ThreadDone(const CalcOutcome& outcome, const std::string& refusal);
  void ShowReport(const RequestEnd& end);
  void ShowState();

  // The commands of the results, printing and help. The Plot command's window
  // stays beside the main window (a new plot replaces it); over a modal window
  // (the series start question) the plot is modal too.
  void ShowPlot(bool modal = false);
  void ShowCorrelation();
  void ShowSeriesTable();
  // The lifetime distribution of the last fit's spectrum under its set.
  void ShowDistribution();
  void PrintResults(bool chooseFont);
  void PrinterSetup();
  void PrintStoredSet(const std::string& base, int record, QWidget* viewer);
  void ShowVersion();
  void ShowHelp(const std::string& page, bool normalSize = false);

  // HostSide: the worker's calls, on this thread.
  void AppendLine(const QString& line) override;
  std::optional<std::string> ShowSeriesSettings(SeriesSettings& settings, TParamRecord& r) override;
  QString AskSumFileName() override;
  void SetSaveEnabled(bool enabled) override;

  Workspace ws_;
  Prompts& prompts_;
  Printing printing_;
  HelpPages helpPages_;  // follows the configuration: see ShowState
  std::unique_ptr<ExampleWindows> examples_;
  ExamplePrompts examplePrompts_;  // the request's windows pass the walkthroughs' points
  WindowDialogs dialogs_;
  MainCommands commands_;
  CalculationRunner runner_;  // after ws_: it ends before the workspace goes

  QPointer<TFormPlot> plot_;
  QStackedWidget* areas_ = nullptr;
  QPlainTextEdit* result_ = nullptr;
  QPlainTextEdit* output_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* runningGap_ = nullptr;  // before Stop, Cancel and ClrScr: as wide as the hidden buttons
  std::map<Command, QAction*> menu_;
  std::map<Command, QAction*> buttons_;
  std::map<FitStatistic, QAction*> statistics_;  // the Options menu's choice of the fit statistic
  std::vector<QAction*> helpItems_;
  QAction* distributionItem_ = nullptr;  // Results: the lifetime distribution, with Plot's state
};

}  // namespace vor::ui
