#pragma once
// Prompts: every message box, file dialog and modal window of the program goes
// through this one interface. The program uses WidgetPrompts, which shows the
// real thing; a test passes a scripted one that answers in a set order, so the
// real windows and the real driver run without anyone at the keyboard.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace vor::ui {

enum class Tone { Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
// Closed: the box was closed without pressing one of its buttons.
enum class Reply { Ok, Cancel, Yes, No, Closed };

struct FileRequest {
  QString Caption;
  QString Folder;         // initial folder
  QString Proposed;       // proposed file name or path (save dialogs, open dialogs)
  QString Filter;         // Qt filter text: "Parameters' Data Base (*.PDB)"
  QString DefaultSuffix;  // without the dot
  bool ConfirmOverwrite = true;
  // Save dialogs: receives the filter the user chose, when given. The default
  // suffix then follows the chosen filter's first pattern.
  QString* ChosenFilter = nullptr;
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  virtual Reply Message(QWidget* parent, Tone tone, const QString& text,
                        Buttons buttons = Buttons::Ok) = 0;
  // Empty when cancelled.
  virtual QString OpenFileName(QWidget* parent, const FileRequest& request) = 0;
  virtual QStringList OpenFileNames(QWidget* parent, const FileRequest& request) = 0;
  virtual QString SaveFileName(QWidget* parent, const FileRequest& request) = 0;
  virtual QString FolderName(QWidget* parent, const QString& caption, const QString& folder) = 0;
  // Shows `dialog` modally; gives QDialog::Accepted or QDialog::Rejected.
  virtual int Run(QDialog& dialog) = 0;
};

// The real boxes and dialogs.
class WidgetPrompts : public Prompts {
 public:
  Reply Message(QWidget* parent, Tone tone, const QString& text, Buttons buttons) override;
  QString OpenFileName(QWidget* parent, const FileRequest& request) override;
  QStringList OpenFileNames(QWidget* parent, const FileRequest& request) override;
  QString SaveFileName(QWidget* parent, const FileRequest& request) override;
  QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override;
  int Run(QDialog& dialog) override;
};

}  // namespace vor::ui
