#pragma once
// The folders window ("Folders and Data File Extensions", objectName "Folders"):
// the data, result and help folders with their "Browse" buttons and the list of
// data file patterns, one per line.
//
//   FoldersWindow w(config, cancelAllowed, prompts, parent);
//   if (prompts.Run(w) == QDialog::Accepted) SaveConfiguration(file, ... w.Fields() ...);
//
// At the first start there is no Cancel: the program needs its folders.

#include <QDialog>

#include "app/main_commands.h"
#include "io/config.h"

class QLineEdit;
class QPlainTextEdit;

namespace vor::ui {

class Prompts;

inline constexpr const char* kFoldersCaption = "Folders and Data File Extensions";
inline constexpr const char* kFoldersHelpPage = "Director.rtf";
inline constexpr const char* kBrowseCaption = "Only folder (no file) name is taken into account";

class FoldersWindow : public QDialog {
  Q_OBJECT

 public:
  FoldersWindow(const Configuration& config, bool cancelAllowed, Prompts& prompts, QWidget* parent = nullptr);

  // The fields as they stand.
  FolderFields Fields() const;

 signals:
  void HelpRequested(const QString& page);

 private:
  void Browse(QLineEdit* field);

  Prompts& prompts_;
  QLineEdit* data_ = nullptr;
  QLineEdit* result_ = nullptr;
  QLineEdit* help_ = nullptr;
  QPlainTextEdit* patterns_ = nullptr;
};

}  // namespace vor::ui
