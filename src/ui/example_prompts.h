#pragma once
// The walkthroughs' points inside the windows of a request: the component
// windows of the editor closing (examples 1 and 2), the editor's OK button and
// the viewer's main button (example 2), the file dialog of the series file
// window (example 3, before and after it). They are all passed where a window
// shows a modal window or a dialog, so this Prompts passes everything on to the
// real one and advances the walkthrough named at each of those points. The
// points of the main window's commands are the commands' own (MainCommands).

#include <functional>

#include "ui/prompts.h"

namespace vor::ui {

class ExamplePrompts : public Prompts {
 public:
  using Advance = std::function<void(int example)>;

  ExamplePrompts(Prompts& inner, Advance advance) : inner_(inner), advance_(std::move(advance)) {}

  Reply Message(QWidget* parent, Tone tone, const QString& text, Buttons buttons) override {
    return inner_.Message(parent, tone, text, buttons);
  }
  QString OpenFileName(QWidget* parent, const FileRequest& request) override {
    return inner_.OpenFileName(parent, request);
  }
  QStringList OpenFileNames(QWidget* parent, const FileRequest& request) override;
  QString SaveFileName(QWidget* parent, const FileRequest& request) override {
    return inner_.SaveFileName(parent, request);
  }
  QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override {
    return inner_.FolderName(parent, caption, folder);
  }
  int Run(QDialog& dialog) override;

 private:
  void Step(int example) const {
    if (advance_) advance_(example);
  }

  Prompts& inner_;
  Advance advance_;
};

}  // namespace vor::ui
