#pragma once
// The main window's answers to its commands' questions: message boxes, file
// dialogs and the windows of a request, each shown through Prompts.
//
//   WindowDialogs dialogs(&window, prompts);   // parent null: boxes of their own
//   MainCommands commands(ws, dialogs, copy);

#include <QString>

#include <functional>

#include "app/main_commands.h"

class QWidget;

namespace vor::ui {

class Prompts;
struct ChoiceSpec;

class WindowDialogs : public MainDialogs {
 public:
  // Help pages asked for by the windows shown (the help window opens them).
  using HelpHook = std::function<void(const QString& page)>;

  // The walkthroughs' steps at the commands' fixed points.
  using ExampleHook = std::function<void(int example)>;
  // The viewer's print role: the report of `record` of `base` printed, and the
  // printer setup, each over the viewer that stays open.
  using PrintSetHook = std::function<void(const std::string& base, int record, QWidget* viewer)>;
  using PrintSetupHook = std::function<void(QWidget* viewer)>;

  WindowDialogs(QWidget* parent, Prompts& prompts, HelpHook help = {})
      : parent_(parent), prompts_(prompts), help_(std::move(help)) {}

  void SetHelp(HelpHook help) { help_ = std::move(help); }
  void SetExamples(ExampleHook example) { example_ = std::move(example); }
  void SetPrintSet(PrintSetHook print, PrintSetupHook setup) {
    printSet_ = std::move(print);
    printSetup_ = std::move(setup);
  }

  Answer Confirm(const std::string& question, bool withCancel) override;
  void Error(const std::string& text) override;
  void Information(const std::string& text) override;
  std::optional<BaseAction> ChooseBaseAction() override;
  std::optional<SpectrumSource> ChooseSpectrumSource(bool currentAvailable) override;
  std::optional<ParameterSource> ChooseParameterSource(bool previousAvailable) override;
  std::optional<SeriesBaseSource> ChooseSeriesBase(bool activeAvailable) override;
  std::string OpenSpectrumFile(const std::string& folder, const std::string& filter) override;
  std::string OpenBaseFile(const std::string& folder, const std::string& proposed) override;
  std::string CreateBaseFile(const std::string& folder, const std::string& proposed) override;
  std::optional<std::string> AskChannelWidth(const std::string& file, const std::string& format) override;
  std::optional<ChannelRange> ChooseRange(const Workspace& ws, const PendingSpectrum& read) override;
  ViewerEnd ShowViewer(const std::string& base, ViewerRole role, const std::string& resultFolder, int& chosen) override;
  bool EditParameters(Workspace& ws, TailSwitches& tails) override;
  bool ChooseSeriesFiles(SeriesFileChoice& files, const std::string& folder, const std::string& filter) override;
  std::optional<FolderFields> EditFolders(const Configuration& config, bool cancelAllowed) override;
  void AdvanceExample(int example) override {
    if (example_) example_(example);
  }

 private:
  // The choice window of `spec`; its choice, or nothing when closed without OK.
  std::optional<int> Choose(const ChoiceSpec& spec);
  void Help(const QString& page) const {
    if (help_) help_(page);
  }

  QWidget* parent_;
  Prompts& prompts_;
  HelpHook help_;
  ExampleHook example_;
  PrintSetHook printSet_;
  PrintSetupHook printSetup_;
};

}  // namespace vor::ui
