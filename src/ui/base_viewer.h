#pragma once
// The data base viewer ("The Data Base of Parameters", objectName "BaseViewer"):
// a whole base as its compact table, one grid row per record.
//
//   BaseViewer viewer(path, ViewerRole::Load, prompts, resultsFolder, parent);
//   switch (viewer.Run()) {
//     case ViewerResult::Ok:     ... ReadRecord(path, viewer.ChosenRecord(), ...) ...
//     case ViewerResult::No:     ... "The Data Base is Empty ", the open dialog again
//     case ViewerResult::Retry:  ... the open dialog again ("Another Data Base")
//     case ViewerResult::Cancel: ... stop
//   }
//
// Run reads the base (its IoError reaches the caller) and gives No without
// showing anything when the base holds no record. In the export role "Save As"
// writes the table as text through a save dialog and gives Ok; in the print
// role "Print" and "Print Setup" only emit their signals and keep the viewer
// open, for the print window to act on.

#include <QDialog>

#include <string>
#include <vector>

#include "params/pdb.h"
#include "params/viewer_state.h"

class QTableWidget;

namespace vor::ui {

class Prompts;

enum class ViewerResult { Ok, Cancel, No, Retry };

class BaseViewer : public QDialog {
  Q_OBJECT

 public:
  BaseViewer(std::string basePath, ViewerRole role, Prompts& prompts, QString resultsFolder = {},
             QWidget* parent = nullptr);

  ViewerResult Run();
  // The record chosen, by its number in the file (from 1; damaged records are
  // not rows, so row and number can differ); meaningful after Ok in the load
  // and print roles.
  int ChosenRecord() const;
  // The grid rows selected, in order (all when none is): what Copy (and
  // Ctrl+C) puts on the clipboard as tab-separated text with the heads.
  std::vector<int> SelectedRows() const;
  void CopyRows();
  // The whole table as CSV through a save dialog; the viewer stays open.
  void ExportCsv();

 signals:
  void PrintRequested(int record);
  void PrintSetupRequested();

 private:
  void Fill();
  void PressMain();
  void Export();
  void CloseWith(ViewerClosing closing);

  std::string basePath_;
  ViewerRole role_;
  Prompts& prompts_;
  QString resultsFolder_;
  ViewerState state_;
  BaseContents base_;
  QTableWidget* grid_ = nullptr;
};

}  // namespace vor::ui
