/*
 * Puts the questions of the commands to the user through Qt windows and hands the answers back as
 * standard strings, enums and optionals, so that the callers need no widget types. The windows are
 * locals with parent_ as their parent: signals are connected first, the window is run, and its
 * answer is read before it goes out of scope. Messages and file names go through prompts_, which
 * also runs several of the windows or is handed to those that run themselves. A dismissed window
 * comes back as an empty optional, false or a cancelled result. The list choices share one helper,
 * whose index they turn into an enum.
 */
#include "ui/window_dialogs.h"

#include "base/text.h"
#include "params/pdb.h"
#include "ui/base_viewer.h"
#include "ui/choice_windows.h"
#include "ui/dialog_parts.h"
#include "ui/file_filter.h"
#include "ui/folders_window.h"
#include "ui/parameter_editor.h"
#include "ui/prompts.h"
#include "ui/range_window.h"
#include "ui/series_files_window.h"

namespace vor::ui {

// Any reply other than Yes or No becomes Cancel, even when no Cancel button was asked for, so
// callers have to deal with all three answers.
Answer WindowDialogs::Confirm(const std::string& question, bool withCancel) {
  switch (prompts_.Message(parent_, Tone::Confirmation, ToQt(question),
                           withCancel ? Buttons::YesNoCancel : Buttons::YesNo)) {
    case Reply::Yes: return Answer::Yes;
    case Reply::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

void WindowDialogs::Error(const std::string& text) { prompts_.Message(parent_, Tone::Error, ToQt(text)); }

void WindowDialogs::Information(const std::string& text) { prompts_.Message(parent_, Tone::Information, ToQt(text)); }

// An accepted window with nothing selected reports a choice below 0 and counts as no answer. The
// callers can therefore use the result as an index from 0, in the order in which the specification
// lists its items.
std::optional<int> WindowDialogs::Choose(const ChoiceSpec& spec) {
  ChoiceWindow w(spec, parent_);
  if (prompts_.Run(w) != QDialog::Accepted || w.Choice() < 0) return std::nullopt;
  return w.Choice();
}

std::optional<BaseAction> WindowDialogs::ChooseBaseAction() {
  const auto c = Choose(BaseActionChoice());
  if (!c) return std::nullopt;
  // Item 0 is Open, and any other index means Create.
  return *c == 0 ? BaseAction::Open : BaseAction::Create;
}

std::optional<SpectrumSource> WindowDialogs::ChooseSpectrumSource(bool currentAvailable) {
  const auto c = Choose(SpectrumSourceChoice(currentAvailable));
  if (!c) return std::nullopt;
  return *c == 0 ? SpectrumSource::Current : SpectrumSource::OpenFile;
}

std::optional<ParameterSource> WindowDialogs::ChooseParameterSource(bool previousAvailable) {
  const auto c = Choose(ParameterSourceChoice(previousAvailable));
  if (!c) return std::nullopt;
  // The order must match the items of ParameterSourceChoice, because the index is used unchecked:
  // 1 gives Base, for example. An item added there needs its entry here.
  constexpr ParameterSource kItems[] = {ParameterSource::Previous, ParameterSource::Base, ParameterSource::New};
  return kItems[*c];
}

std::optional<SeriesBaseSource> WindowDialogs::ChooseSeriesBase(bool activeAvailable) {
  const auto c = Choose(SeriesBaseChoice(activeAvailable));
  if (!c) return std::nullopt;
  // Bound to the order of SeriesBaseChoice in the same way; index 2 gives Create.
  constexpr SeriesBaseSource kItems[] = {SeriesBaseSource::Active, SeriesBaseSource::Open, SeriesBaseSource::Create};
  return kItems[*c];
}

std::string WindowDialogs::OpenSpectrumFile(const std::string& folder, const std::string& filter) {
  return ToStd(
      prompts_.OpenFileName(parent_, FileRequest{"Open a spectrum", ToQt(folder), {}, SpectrumFilter(filter), {}, true}));
}

std::string WindowDialogs::OpenBaseFile(const std::string& folder, const std::string& proposed) {
  return ToStd(prompts_.OpenFileName(
      parent_,
      FileRequest{"Open a Parameters' Data Base", ToQt(folder), ToQt(proposed), QtFilter(kPdbDialogFilter), {}, true}));
}

std::string WindowDialogs::CreateBaseFile(const std::string& folder, const std::string& proposed) {
  return ToStd(prompts_.SaveFileName(parent_, FileRequest{"Create a New Parameters' Data Base", ToQt(folder),
                                                          ToQt(proposed), QtFilter(kCreateBaseFilter), "PDB", true}));
}

std::optional<std::string> WindowDialogs::AskChannelWidth(const std::string& file, const std::string& format) {
  ChannelWidthWindow window(ToQt(FileNamePart(file)), ToQt(format), parent_);
  if (prompts_.Run(window) != QDialog::Accepted) return std::nullopt;
  return ToStd(window.Width());
}

std::optional<ChannelRange> WindowDialogs::ChooseRange(const Workspace& ws, const PendingSpectrum& read) {
  RangeWindow window(ws, read, prompts_, parent_);
  // Connected before Run(), since the signal comes while the window is open. The connection ends
  // with the window.
  QObject::connect(&window, &RangeWindow::HelpRequested, [this](const QString& page) { Help(page); });
  if (!window.Run()) return std::nullopt;
  return window.Range();
}

ViewerEnd WindowDialogs::ShowViewer(const std::string& base, ViewerRole role, const std::string& resultFolder,
                                    int& chosen) {
  BaseViewer viewer(base, role, prompts_, ToQt(resultFolder), parent_);
  // `base` and `viewer` may be captured by reference because both outlive Run(), during which the
  // signal arrives. The print callbacks are optional, so a request without one does nothing.
  QObject::connect(&viewer, &BaseViewer::PrintRequested, [this, &base, &viewer](int record) {
    if (printSet_) printSet_(base, record, &viewer);
  });
  QObject::connect(&viewer, &BaseViewer::PrintSetupRequested, [this, &viewer] {
    if (printSetup_) printSetup_(&viewer);
  });
  const ViewerResult result = viewer.Run();
  // Written for every way the viewer ends, cancelling included, so the caller's former value is
  // not kept.
  chosen = viewer.ChosenRecord();
  switch (result) {
    case ViewerResult::Ok: return ViewerEnd::Chosen;
    case ViewerResult::No: return ViewerEnd::Empty;
    case ViewerResult::Retry: return ViewerEnd::AnotherBase;
    // Leaves the switch for the common return below, which also gives the function a value on
    // every path.
    case ViewerResult::Cancel: break;
  }
  return ViewerEnd::Cancelled;
}

bool WindowDialogs::EditParameters(Workspace& ws, TailSwitches& tails) {
  const EditorEnvironment env{ws.CurrentModel, ws.Summary, ws.HasPrevious, tails};
  ParameterEditor editor(ws.Working, env, ws.Spectrum.Counts, prompts_, parent_);
  QObject::connect(&editor, &ParameterEditor::HelpRequested, [this](const QString& page) { Help(page); });
  if (!editor.Run()) return false;
  // The switches are copied back only after the editor was accepted. The parameters take another
  // way: the editor works on ws.Working, which it was given above.
  tails = editor.Tails();
  return true;
}

bool WindowDialogs::ChooseSeriesFiles(SeriesFileChoice& files, const std::string& folder, const std::string& filter) {
  SeriesFilesWindow window(files, prompts_, ToQt(folder), SpectrumFilter(filter), parent_);
  QObject::connect(&window, &SeriesFilesWindow::HelpRequested, [this](const QString& page) { Help(page); });
  // The window works on the caller's `files` directly. Accepting it without a selected file counts
  // as a refusal.
  return prompts_.Run(window) == QDialog::Accepted && files.HasSelection();
}

std::optional<FolderFields> WindowDialogs::EditFolders(const Configuration& config, bool cancelAllowed) {
  FoldersWindow window(config, cancelAllowed, prompts_, parent_);
  QObject::connect(&window, &FoldersWindow::HelpRequested, [this](const QString& page) { Help(page); });
  if (prompts_.Run(window) != QDialog::Accepted) return std::nullopt;
  // Only the edited fields are returned; `config` is const here, so applying them is up to the
  // caller.
  return window.Fields();
}

}  // namespace vor::ui
