/*
 * Builds the main window and connects its actions with the command logic and the calculation
 * runner. Build makes the tool bar and menus from tables of texts; from then on ShowState brings
 * caption, enabled actions, visible buttons and the front text area into line with the states the
 * commands report. Plain commands pass through Perform. Those that can start a fit pass through
 * Calculate and StartRequest, and their results come back in ThreadDone, which may ask for a
 * further run. The workspace is shared by the commands, the runner and the result windows, so
 * Perform and Calculate do nothing while a calculation runs.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolBar>

#include <cstring>
#include <filesystem>

#include "base/error.h"
#include "distribution/distribution.h"
#include "io/composite.h"
#include "io/report.h"
#include "params/pdb.h"
#include "ui/choice_windows.h"
#include "ui/dialog_parts.h"
#include "ui/plot_window.h"
#include "ui/print_window.h"
#include "ui/prompts.h"
#include "ui/series_results_window.h"
#include "ui/series_settings_window.h"
#include "ui/distribution_window.h"
#include "ui/table_window.h"

namespace vor::ui {

namespace {

// The report's columns line up only in a font of one pitch.
QFont AreaFont() {
  QFont f("DejaVu Sans Mono");
  // QFontInfo describes the font really found, not the one asked for. Where DejaVu Sans Mono is
  // missing, the substitute may be proportional, and the system's fixed font is taken instead.
  if (!QFontInfo(f).fixedPitch()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(10);
  f.setBold(true);
  return f;
}

QPlainTextEdit* MakeArea(const char* name, QWidget* parent) {
  auto* area = new QPlainTextEdit(parent);
  area->setObjectName(name);
  area->setReadOnly(true);
  // A wrapped line would break the columns of a report, so long lines scroll sideways.
  area->setLineWrapMode(QPlainTextEdit::NoWrap);
  area->setFont(AreaFont());
  return area;
}

// The notes below the report are broken at the report's own width, so that a
// long one is read without scrolling; a warning's further lines stand under
// its text.
constexpr int kNoteColumns = 100;

// Fills each line with as many words as fit. Runs of spaces shrink to one, a word longer than the
// width is kept whole, and an empty note gives one empty line.
QStringList WrappedNote(const QString& note) {
  const int indent = note.startsWith(kWarningPrefix) ? static_cast<int>(std::strlen(kWarningPrefix)) : 0;
  QStringList lines;
  QString line;
  for (const QString& word : note.split(' ', Qt::SkipEmptyParts)) {
    // The 1 is the space before the word. A line of 95 characters takes a word of 4, as 95 + 1 + 4
    // = 100, but one of 5 would make 101 and starts the next line.
    if (!line.isEmpty() && line.size() + 1 + word.size() > kNoteColumns) {
      lines << line;
      line = QString(indent, ' ');
    }
    // After a break the line holds just the indent; no further space is added then, so the text
    // starts exactly under that of the first line.
    if (!line.trimmed().isEmpty()) line += ' ';
    line += word;
  }
  lines << line;
  return lines;
}

// The texts of one command: its speed button (caption, hint) and menu item.
struct CommandText {
  // The key under which Build files the command's button and menu item. TextOf stops at the first
  // match, so a command needs a single row. The order of the rows is the order of the speed
  // buttons.
  Command Id;
  const char* Name;    // of the objects: "button" + Name, "item" + Name
  const char* Button;  // nullptr: no speed button
  const char* Hint;
  const char* Item;  // nullptr: no menu item
  const char* Shortcut;
};

// Ctrl+E is Repeat's: the ETLA item, which the same key was also given, is one
// click away in the Run menu, and two actions on one key would run neither.
const CommandText kCommands[] = {
    {Command::OpenBase, "OpenBase", "Open Base", "Open an Existing Parameter Data Base ", "&Open an Existing Data Base",
     nullptr},
    {Command::CreateBase, "CreateBase", "New Base", "Create a New  Parameter Data Base ", "&Create a New Data Base...",
     nullptr},
    {Command::ShowBase, "ShowBase", "Show Base", "Open and Save a Data Base as a text file", "&Show a data base",
     nullptr},
    {Command::SaveResults, "SaveResults", "Save", "Save the determined parameters in the Acive Parameter Data Base",
     "&Save the Resulting Parameters", nullptr},
    {Command::PrintResults, "PrintResults", "Print", "Print the determined parameters",
     "&Print the Resulting Parameters", nullptr},
    {Command::PrinterSetup, "PrinterSetup", nullptr, nullptr, "Set&up of Printing", nullptr},
    {Command::Plot, "Plot", "Plot", "Show the last fitting", "&Draw the Theoretical and Experimental curves ", nullptr},
    {Command::Correlation, "Correlation", nullptr, nullptr, "C&orrelation matrix of the last fit", nullptr},
    {Command::SeriesTable, "SeriesTable", nullptr, nullptr, "Results of the last se&ries", nullptr},
    {Command::Auto, "Auto", "Auto", " Start  AUTO-search for the  \"sample parameters\" ", "&Auto", "Ctrl+A"},
    {Command::Main, "Main", "Main", "Start calculations for a spectrum", "&Main", "Ctrl+R"},
    {Command::Repeat, "Repeat", "Repeat",
     "Repeats  \"Run\"  option for previous data with previously fitted parameters ", "R&epeat", "Ctrl+E"},
    {Command::Series, "Series", "Ser", "Start calculation for a SERIES of spectra", "&Series", "Ctrl+S"},
    {Command::Stm, "Stm", "STM", "Start fitting the two-state TRAPPING model for a series of spectra",
     "&Simple Trapping Model", "Ctrl+T"},
    {Command::ThreeStm, "ThreeStm", "3STM", "Start 3 -State Trapping Model", "&3 State Trapping Model", "Ctrl+F3"},
    {Command::Dtm, "Dtm", "DTM", "Start Diffusion Trapping Model", "&Diffusion Trapping Model", "Ctrl+D"},
    {Command::Etla, "Etla", "ETLA", nullptr, "&ETLA model", nullptr},
    {Command::PrintSet, "PrintSet", nullptr, nullptr, "Print &a Parameters' Set From a Data Base", nullptr},
    {Command::DefaultFolders, "DefaultFolders", nullptr, nullptr, "&Default Folders...", nullptr},
    {Command::Version, "Version", nullptr, nullptr, "&Version and Address", nullptr},
    {Command::DataFileHelp, "DataFileHelp", nullptr, nullptr, "&About DATA files", nullptr},
    {Command::Help, "Help", "Help", "Help", nullptr, nullptr},
    {Command::Exit, "Exit", "Exit", "Exit ", nullptr, nullptr},
    {Command::Stop, "Stop", "Stop ", "Stop the calculations just after next iteration", nullptr, nullptr},
    {Command::Cancel, "Cancel", "Cancel ", "Interrupt the calculations immidatetly (up to now results in current PDB)",
     nullptr, nullptr},
    {Command::ClearOutput, "ClearOutput", "ClrScr", "Use \"ClrScr\" when the screen is overfilled", nullptr, nullptr},
};

// Shown only while a calculation runs.
bool RunningButton(Command c) { return c == Command::Stop || c == Command::Cancel || c == Command::ClearOutput; }
// Never shown; their menu items work.
bool HiddenButton(Command c) { return c == Command::Dtm || c == Command::Etla; }

// A command without a row would get the texts of the first one, Open Base, so every command put
// into a menu needs a row of its own.
const CommandText& TextOf(Command c) {
  for (const CommandText& t : kCommands)
    if (t.Id == c) return t;
  return kCommands[0];
}

// The Help menu: its items, the page each opens or the walkthrough it starts.
struct HelpMenuItem {
  const char* Text;
  const char* Name;  // of the action: "help" + Name
  const char* Page;  // or
  int Example;       // 1..3
};
// Example decides: above 0 it starts that walkthrough and Page is not read, so it may be null;
// with 0, Page must name a file. The order here is the order in the menu.
const HelpMenuItem kHelpItems[] = {
    {"&About Help", "About", "A_helps.rtf", 0},
    {"&General and Definitions", "General", "General.rtf", 0},
    {"&The Theory", "Theory", "Theory.rtf", 0},
    {"Example&1", "Example1", nullptr, 1},
    {"Example&2", "Example2", nullptr, 2},
    {"Example&3", "Example3", nullptr, 3},
    {"Analysis of series", "Series", "GlobalParam.rtf", 0},
    {"Numerical Zero-time Correction", "ZeroCorr", "ZeroCorr.rtf", 0},
    {"ETLA", "Etla", "ETLA.rtf", 0},
    {"Run few copies simultaneously", "RunCopies", "RunCopies.rtf", 0},
    {"Lifetime &distribution", "Distribution", "Distribution.rtf", 0},
};

}  // namespace

// helpPages_ reads from `copy` before std::move hands it to commands_. Members are initialised in
// the order the class declares them, not the order written here, so the declarations must keep
// helpPages_ ahead of commands_. Its third field is left out and takes its default, the installed
// help folder.
TFormMenu::TFormMenu(ProgramCopy copy, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent),
      prompts_(prompts),
      helpPages_{copy.Claim.ConfigFile, copy.Config.ConfigPresent},
      examples_(std::make_unique<ExampleWindows>(prompts, helpPages_, this)),
      examplePrompts_(prompts, [this](int k) { examples_->Advance(k); }),
      dialogs_(this, examplePrompts_),
      commands_(ws_, dialogs_, std::move(copy)),
      runner_(*this) {
  setObjectName("MainWindow");
  dialogs_.SetHelp([this](const QString& page) { ShowHelp(ToStd(page)); });
  dialogs_.SetExamples([this](int k) { examples_->Advance(k); });
  // Two callbacks for the dialogs: the first prints a stored record, the second opens the printer
  // setup. Both get the calling window, so that messages and dialogs appear over it and not over
  // the main window.
  dialogs_.SetPrintSet(
      [this](const std::string& base, int record, QWidget* viewer) { PrintStoredSet(base, record, viewer); },
      [this](QWidget* viewer) {
        TFormPrint window(prompts_, printing_, viewer);
        window.SetupPrint();
      });
  // ShowState uses the areas, actions and gap that Build creates, so the order cannot be turned
  // round.
  Build();
  ShowState();
}

TFormMenu::~TFormMenu() {
  // The worker may be waiting for this window: let it end while the widgets live.
  runner_.Abandon();
}

// Null for a command that has no menu item, such as Help or Stop; callers must check.
QAction* TFormMenu::MenuItem(Command c) const {
  const auto it = menu_.find(c);
  return it == menu_.end() ? nullptr : it->second;
}

// Null for a command that has no speed button, such as PrinterSetup. Dtm and Etla do have one
// here, although it is never visible.
QAction* TFormMenu::Button(Command c) const {
  const auto it = buttons_.find(c);
  return it == buttons_.end() ? nullptr : it->second;
}

void TFormMenu::Build() {
  areas_ = new QStackedWidget(this);
  result_ = MakeArea("ResultArea", areas_);
  output_ = MakeArea("OutputArea", areas_);
  areas_->addWidget(result_);
  areas_->addWidget(output_);
  setCentralWidget(areas_);

  toolBar_ = addToolBar("Commands");
  toolBar_->setObjectName("SpeedButtons");
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);

  // Speed buttons and menu items both take their action from this switch, PrintResults' button
  // excepted. A command without a case gets an empty function: its button can be pressed but does
  // nothing.
  const auto handler = [this](Command c) -> std::function<void()> {
    switch (c) {
      case Command::OpenBase: return [this] { Perform(&MainCommands::OpenBaseCommand); };
      case Command::CreateBase: return [this] { Perform(&MainCommands::CreateBaseCommand); };
      case Command::ShowBase: return [this] { Perform(&MainCommands::ShowBase); };
      case Command::SaveResults: return [this] { Perform(&MainCommands::SaveResults); };
      case Command::DefaultFolders: return [this] { Perform(&MainCommands::DefaultFolders); };
      case Command::Auto: return [this] { Calculate(&MainCommands::Auto); };
      case Command::Main: return [this] { Calculate(&MainCommands::Main); };
      case Command::Repeat: return [this] { Calculate(&MainCommands::Repeat); };
      case Command::Series: return [this] { Calculate(&MainCommands::Series); };
      case Command::Stm: return [this] { Calculate(&MainCommands::Stm); };
      case Command::ThreeStm: return [this] { Calculate(&MainCommands::ThreeStm); };
      case Command::Dtm: return [this] { Calculate(&MainCommands::Dtm); };
      case Command::Etla: return [this] { Calculate(&MainCommands::Etla); };
      // True shows the print window first; the speed button is connected separately with false.
      case Command::PrintResults: return [this] { PrintResults(true); };
      case Command::PrinterSetup: return [this] { PrinterSetup(); };
      case Command::Plot: return [this] { ShowPlot(); };
      case Command::Correlation: return [this] { ShowCorrelation(); };
      case Command::SeriesTable: return [this] { ShowSeriesTable(); };
      case Command::PrintSet: return [this] { Perform(&MainCommands::PrintSet); };
      case Command::Version: return [this] { ShowVersion(); };
      case Command::DataFileHelp: return [this] { ShowHelp("DatForma.rtf"); };
      case Command::Help: return [this] { ShowHelp("Menu.rtf", true); };
      // Stop, Cancel and ClearOutput are meant for a running calculation, so they must not go
      // through Perform, which returns at once while one runs.
      case Command::Stop: return [this] { runner_.Stop(); };
      case Command::Cancel: return [this] { runner_.Cancel(); };
      case Command::ClearOutput: return [this] { output_->clear(); };
      // Goes through closeEvent, so Exit can be refused just like closing the window by its frame.
      case Command::Exit: return [this] { close(); };
      default: return [] {};
    }
  };

  // Speed buttons, in the tool bar's order.
  for (const CommandText& t : kCommands) {
    // Commands with a menu item alone get no entry in buttons_, and ShowState passes over them
    // there.
    if (!t.Button) continue;
    // While a calculation runs its buttons stand beyond the place of the
    // others: where Open Base appears the moment a fit ends, a late Stop
    // would open a base.
    if (RunningButton(t.Id) && !runningGap_) {
      // Made once, just before the first of the running buttons, which therefore have to stand
      // together at the end of the table. The tool bar returns an action for the widget, and it is
      // this action that must be shown or hidden. ShowState sets the width.
      auto* gap = new QWidget(toolBar_);
      gap->setObjectName("runningGap");
      runningGap_ = toolBar_->addWidget(gap);
    }
    auto* a = new QAction(t.Button, this);
    a->setObjectName(QString("button") + t.Name);
    if (t.Hint) a->setToolTip(t.Hint);
    // The button prints at once; the menu item first shows the print window.
    if (t.Id == Command::PrintResults) {
      connect(a, &QAction::triggered, this, [this] { PrintResults(false); });
    } else {
      connect(a, &QAction::triggered, this, handler(t.Id));
    }
    toolBar_->addAction(a);
    buttons_[t.Id] = a;
  }

  // Menus, in the menu bar's order.
  const auto addItem = [&](QMenu* menu, Command c) {
    const CommandText& t = TextOf(c);
    auto* a = new QAction(t.Item, this);
    a->setObjectName(QString("item") + t.Name);
    // The key belongs to the menu item and not to the button as well: the same key on two actions
    // would be ambiguous and start neither.
    if (t.Shortcut) a->setShortcut(QKeySequence(t.Shortcut));
    connect(a, &QAction::triggered, this, handler(c));
    // Without a menu the item stands directly in the menu bar, as Version and DataFileHelp do.
    if (menu) {
      menu->addAction(a);
    } else {
      menuBar()->addAction(a);
    }
    menu_[c] = a;
  };
  QMenu* input = menuBar()->addMenu("&Input");
  for (Command c :
       {Command::CreateBase, Command::OpenBase, Command::SaveResults, Command::PrintResults, Command::PrinterSetup})
    addItem(input, c);
  QMenu* run = menuBar()->addMenu("&Run");
  for (Command c : {Command::Auto, Command::Main, Command::Series, Command::Stm, Command::Dtm, Command::Repeat,
                    Command::ThreeStm, Command::Etla})
    addItem(run, c);
  QMenu* results = menuBar()->addMenu("R&esults");
  for (Command c : {Command::Plot, Command::Correlation, Command::SeriesTable, Command::ShowBase, Command::PrintSet})
    addItem(results, c);
  // This item is no Command, so it is kept in a member of its own and ShowState enables it
  // separately.
  distributionItem_ = results->addAction("&Lifetime distribution of the last fit...");
  distributionItem_->setObjectName("itemDistribution");
  connect(distributionItem_, &QAction::triggered, this, [this] { ShowDistribution(); });
  QMenu* options = menuBar()->addMenu("&Options");
  addItem(options, Command::DefaultFolders);
  // The statistic is the fits' option, not a value of the set the editor shows.
  QMenu* statistic = options->addMenu("Fit &statistic");
  statistic->setObjectName("StatisticMenu");
  // An action group is exclusive by default: ticking one statistic clears the other.
  auto* group = new QActionGroup(this);
  for (const auto& [s, text] : {std::pair{FitStatistic::Neyman, "&Neyman: weights 1/counts"},
                                std::pair{FitStatistic::Poisson, "&Poisson: likelihood of the counts (low counts)"}}) {
    auto* a = new QAction(text, group);
    a->setObjectName(QString("itemStatistic") + StatisticName(s));
    a->setCheckable(true);
    // The first tick comes from the commands, so menu and fits agree from the start; later choices
    // go the other way, through SetStatistic.
    a->setChecked(commands_.Statistic() == s);
    connect(a, &QAction::triggered, this, [this, s = s] { commands_.SetStatistic(s); });
    statistic->addAction(a);
    statistics_[s] = a;
  }
  addItem(nullptr, Command::Version);
  addItem(nullptr, Command::DataFileHelp);
  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("HelpMenu");
  for (const HelpMenuItem& item : kHelpItems) {
    QAction* a = help->addAction(item.Text);
    a->setObjectName(QString("help") + item.Name);
    if (item.Example > 0) {
      connect(a, &QAction::triggered, this, [this, k = item.Example] { examples_->Start(k); });
    } else {
      connect(a, &QAction::triggered, this, [this, page = item.Page] { ShowHelp(page); });
    }
    // Kept so that ShowState can disable the help items during a calculation and HelpItem can find
    // one by its text.
    helpItems_.push_back(a);
  }
}

// Needed after whatever may change the commands' state; nothing here updates itself. The states
// are read once, so menus, buttons and areas all show the same moment.
void TFormMenu::ShowState() {
  setWindowTitle(ToQt(commands_.Caption()));
  const CommandStates s = commands_.States();
  const auto available = [&](Command c) {
    switch (c) {
      case Command::OpenBase: return s.OpenBase;
      case Command::CreateBase: return s.CreateBase;
      case Command::ShowBase: return s.ShowBase;
      case Command::SaveResults: return s.SaveResults;
      case Command::PrintResults: return s.PrintResults;
      case Command::PrinterSetup: return s.PrinterSetup;
      case Command::Plot: return s.Plot;
      case Command::Correlation: return s.Correlation;
      case Command::SeriesTable: return s.SeriesTable;
      case Command::Auto: return s.Auto;
      case Command::Main: return s.Main;
      case Command::Repeat: return s.Repeat;
      case Command::Series: return s.Series;
      case Command::Stm: return s.Stm;
      case Command::ThreeStm: return s.ThreeStm;
      case Command::Dtm: return s.Dtm;
      case Command::Etla: return s.Etla;
      case Command::PrintSet: return s.PrintSet;
      case Command::DefaultFolders: return s.DefaultFolders;
      case Command::Stop:
      case Command::Cancel:
      case Command::ClearOutput: return s.Running;
      // Version, DataFileHelp, Help and Exit have no state of their own and are available whenever
      // no calculation runs.
      default: return !s.Running;
    }
  };
  for (auto& [c, a] : menu_) a->setEnabled(available(c));
  // The distribution starts from the last fit in ws_.Previous, as the plot does, and so shares its
  // state.
  distributionItem_->setEnabled(s.Plot);
  for (auto& [st, a] : statistics_) a->setEnabled(!s.Running);
  for (QAction* a : helpItems_) a->setEnabled(!s.Running);
  // A configuration written by the folders window names the help folder from now on.
  helpPages_.ConfigFile = commands_.Copy().Claim.ConfigFile;
  // Set field by field, so the installed folder found at the start is kept.
  helpPages_.ConfigPresent = commands_.Copy().Config.ConfigPresent;
  for (auto& [c, a] : buttons_) {
    a->setEnabled(available(c));
    // At rest the equality holds for the ordinary buttons, during a calculation for Stop, Cancel
    // and ClrScr, so the two groups are never visible together.
    a->setVisible(!HiddenButton(c) && RunningButton(c) == s.Running);
  }
  // The gap gets the room the ordinary buttons take. Three buttons of 60 pixels with a spacing of
  // 4 would give 3 * (60 + 4) = 192. The size hint is used because these buttons have just been
  // hidden.
  if (s.Running) {
    int width = 0;
    for (auto& [c, a] : buttons_)
      if (!HiddenButton(c) && !RunningButton(c))
        width += toolBar_->widgetForAction(a)->sizeHint().width() + toolBar_->layout()->spacing();
    toolBar_->widgetForAction(runningGap_)->setFixedWidth(width);
  }
  runningGap_->setVisible(s.Running);
  // During a calculation its running output is in front, otherwise the report. Both areas keep
  // their text when they change places.
  areas_->setCurrentWidget(s.Running ? output_ : result_);
}

// The command does its own asking and returns true when a calculation is to start. On false the
// state is still refreshed, since the command may have changed something before it gave up.
void TFormMenu::Calculate(bool (MainCommands::*command)()) {
  if (runner_.Running()) return;
  if ((commands_.*command)()) {
    StartRequest();
  } else {
    ShowState();
  }
}

// Does for a base given by its path what Perform does for commands without an argument: nothing
// during a calculation, and a refresh afterwards.
void TFormMenu::OpenNamedBase(const std::string& path) {
  if (runner_.Running()) return;
  commands_.OpenNamedBase(path);
  ShowState();
}

// For commands that end before they return; the refresh then shows whatever they changed.
void TFormMenu::Perform(void (MainCommands::*command)()) {
  if (runner_.Running()) return;
  (commands_.*command)();
  ShowState();
}

// Used for the first run and for the one that follows a series question. The state is changed and
// shown before the runner starts, so the cleared output area is ready for the first line. Both
// callbacks use this window, which is why the destructor abandons the runner first.
void TFormMenu::StartRequest() {
  commands_.RequestStarted();
  output_->clear();
  ShowState();
  runner_.Start(
      ws_, commands_.Copy().Claim.TempFolder,
      [this](CalcJob& job, SeriesRequest& request) { commands_.PrepareJob(job, request); },
      [this](const CalcOutcome& outcome, const std::string& refusal) { ThreadDone(outcome, refusal); });
}

// The commands take in the result first, then report and buttons are brought up to date, and a
// failure is announced last. The message thus appears over a window that already shows the end of
// the calculation.
void TFormMenu::ThreadDone(const CalcOutcome& outcome, const std::string& refusal) {
  const RequestEnd end = commands_.RequestEnded(outcome, refusal);
  ShowReport(end);
  ShowState();
  if (!end.Failure.empty()) prompts_.Message(this, Tone::Error, ToQt(end.Failure));
  if (!end.AskSeriesStart) return;
  // The plot opened from the question is modal. An ordinary plot window would belong to the main
  // window and get no input while the question is open.
  SeriesStartWindow question(this, [this] { ShowPlot(true); });
  prompts_.Run(question);
  // A yes may start the next run, whose end comes back to ThreadDone. Otherwise the answer may
  // still have changed the states, so they are shown again.
  if (commands_.AnswerSeriesStart(question.Yes())) {
    StartRequest();
  } else {
    ShowState();
  }
}

// Report lines go in unchanged, as their columns matter, while the notes are wrapped. The blank
// line appears only when there are notes. The whole text is replaced, so nothing of an earlier
// report remains.
void TFormMenu::ShowReport(const RequestEnd& end) {
  QStringList lines;
  for (const std::string& line : end.Report) lines << ToQt(line);
  // Below the report: what the user must know about this result.
  if (!end.Notes.empty()) {
    lines << QString();
    for (const std::string& note : end.Notes) lines << WrappedNote(ToQt(note));
  }
  result_->setPlainText(lines.join('\n'));
}

// The commands decide first. If they refuse, the event is ignored and the window stays open
// together with its walkthroughs and plot.
void TFormMenu::closeEvent(QCloseEvent* event) {
  if (commands_.CloseRequested()) {
    // An open walkthrough or plot would keep the program, and its copy number, alive.
    examples_->CloseAll();
    if (plot_) plot_->close();
    event->accept();
  } else {
    event->ignore();
  }
}

void TFormMenu::AppendLine(const QString& line) { output_->appendPlainText(line); }

std::optional<std::string> TFormMenu::ShowSeriesSettings(SeriesSettings& settings, TParamRecord& r) {
  // The window is given the caller's settings and record to work with. The method returns nullopt
  // however the window was closed.
  SeriesSettingsWindow window(settings, r, prompts_, this);
  window.Run();
  return std::nullopt;
}

QString TFormMenu::AskSumFileName() {
  return prompts_.SaveFileName(
      this,
      FileRequest{
          "Sum of the series", ToQt(commands_.Copy().Config.DataFolder), {}, "Spectrum files (*.txt)", "txt", true});
}

// Can take saving away but not grant it: with `enabled` true the commands' own state still
// decides. The effect lasts until the next ShowState, which sets both actions afresh.
void TFormMenu::SetSaveEnabled(bool enabled) {
  const bool on = enabled && commands_.States().SaveResults;
  // MenuItem and Button may return null, hence the check in the loop.
  for (QAction* a : {MenuItem(Command::SaveResults), Button(Command::SaveResults)})
    if (a) a->setEnabled(on);
}

// The comparison is exact and includes the mnemonic mark: "&The Theory" is found, "The Theory" is
// not. Null when no item matches.
QAction* TFormMenu::HelpItem(const QString& text) const {
  for (QAction* a : helpItems_)
    if (a->text() == text) return a;
  return nullptr;
}

void TFormMenu::ShowPlot(bool modal) {
  const std::string temp = commands_.Copy().Claim.TempFolder;
  auto plot = std::make_unique<TFormPlot>(prompts_, printing_, ws_.Previous, ToQt(CompositeFilePath(temp)),
                                          ToQt(commands_.Copy().Config.ResultFolder), this);
  // A modal plot belongs to this call and is destroyed on return; a plot that is already open is
  // left alone.
  if (modal) {
    prompts_.Run(*plot);
    return;
  }
  // There is at most one free-standing plot: the old one closes before the new one takes its
  // place.
  if (plot_) plot_->close();
  // From here Qt owns the window. It is deleted when it is closed, or with the main window as its
  // parent.
  plot_ = plot.release();
  plot_->setAttribute(Qt::WA_DeleteOnClose);
  plot_->show();
  plot_->raise();
}

void TFormMenu::ShowCorrelation() {
  // The window is owned here and lives just as long as its modal run.
  std::unique_ptr<TableWindow> window =
      MakeCorrelationWindow(prompts_, commands_.Correlation(), ToQt(commands_.Copy().Config.ResultFolder), this);
  prompts_.Run(*window);
}

void TFormMenu::ShowSeriesTable() {
  SeriesResultsWindow window(prompts_, commands_.SeriesTable(), ToQt(commands_.Copy().Config.ResultFolder), this);
  prompts_.Run(window);
}

void TFormMenu::ShowDistribution() {
  DistributionOptions options;
  // The statistic ticked in the Options menu at this moment, which need not be the one the last
  // fit was made with.
  options.Statistic = commands_.Statistic();
  DistributionResult result;
  try {
    // The computation runs in this thread, so the window does not respond until it ends, and the
    // wait cursor says so. Override cursors are stacked: each one set needs one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = ComputeDistribution(ws_.Previous, ws_.Spectrum, options);
    QApplication::restoreOverrideCursor();
  } catch (const VorError& e) {
    // Restored before the message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    prompts_.Message(this, Tone::Error, ToQt(e.what()));
    return;
  }
  DistributionWindow window(prompts_, result, ws_.Previous, ToQt(commands_.Copy().Config.ResultFolder), this);
  prompts_.Run(window);
}

// Prints the report file in this copy's temporary folder, with the last fit's spectrum title as
// the job's name. With `chooseFont` the print window is run and printing is left to the user;
// without it the file is printed at once and the window is not run.
void TFormMenu::PrintResults(bool chooseFont) {
  TFormPrint window(prompts_, printing_, this);
  window.SetJob("Printing:  " + ToQt(ws_.Previous.SpectrumTitle.text()),
                ToQt(commands_.Copy().Claim.TempFolder + kReportFileName));
  if (chooseFont) {
    prompts_.Run(window);
  } else {
    window.PrintTextFile();
  }
}

void TFormMenu::PrinterSetup() {
  // The print window is not run here; it serves only to reach the printer setup.
  TFormPrint window(prompts_, printing_, this);
  window.SetupPrint();
}

void TFormMenu::PrintStoredSet(const std::string& base, int record, QWidget* viewer) {
  // The report goes through a file of this copy's temporary folder, never the
  // current folder, where it could replace a file of the user's.
  const std::string file = commands_.Copy().Claim.TempFolder + "Param12345.Temp";
  try {
    // The record goes into a local variable, so the last fit in ws_.Previous is untouched and can
    // still be plotted or printed.
    const TParamRecord r = ReadRecord(base, record, ws_.SpectrumFile);
    WriteReport(r, file);
    TFormPrint window(prompts_, printing_, viewer);
    window.SetJob("Printing:  " + ToQt(r.SpectrumTitle.text()), ToQt(file));
    // Has to come before the removal below, as the job is given the file's name and not its text.
    window.PrintTextFile();
  } catch (const VorError& e) {
    prompts_.Message(viewer, Tone::Error, ToQt(e.what()));
  }
  std::error_code ignored;
  // Reached after an error too, when the file may never have been written. With the error code,
  // remove does not throw on failure, and its result is of no interest.
  std::filesystem::remove(file, ignored);
}

void TFormMenu::ShowVersion() {
  prompts_.Message(this, Tone::Information,
                   QString("Vor %1\nFits of positron annihilation lifetime spectra.\n\n"
                           "Written by the Vor project; questions and reports of faults go to its maintainers "
                           "through the project's issue tracker.")
                       .arg(VOR_VERSION));
}

// Returns when the help window is closed. It opens maximised unless `normalSize` is set, which the
// Help command does for Menu.rtf. The folder is the one last noted by ShowState.
void TFormMenu::ShowHelp(const std::string& page, bool normalSize) {
  LoadInfo(prompts_, printing_, helpPages_, page, normalSize, this);
}

}  // namespace vor::ui
