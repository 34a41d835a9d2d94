/*
 * Wraps another Prompts and calls Step around its calls, choosing the example by the request's
 * caption or the dialog's object name. Answers pass through unchanged and are not looked at, so a
 * cancelled dialog advances its walkthrough too.
 */
#include "ui/example_prompts.h"

#include <QDialog>
#include <QPushButton>

#include "ui/series_files_window.h"

namespace vor::ui {

namespace {

// A button of `dialog` by its object name, pressed: `then` runs.
void OnPress(QDialog& dialog, const char* button, std::function<void()> then) {
  if (auto* b = dialog.findChild<QPushButton*>(button)) QObject::connect(b, &QPushButton::clicked, b, then);
}

}  // namespace

QStringList ExamplePrompts::OpenFileNames(QWidget* parent, const FileRequest& request) {
  const bool series = request.Caption == kFileSelectBoxCaption;
  if (series) Step(3);
  QStringList files = inner_.OpenFileNames(parent, request);
  if (series) Step(3);
  return files;
}

int ExamplePrompts::Run(QDialog& dialog) {
  const QString name = dialog.objectName();
  // Connected before the dialog runs, because the press comes while `inner_.Run` is still at work.
  if (name == "ParameterEditor") OnPress(dialog, "ok", [this] { Step(2); });
  if (name == "BaseViewer") OnPress(dialog, "main", [this] { Step(2); });
  const int result = inner_.Run(dialog);
  if (name == "SelectComponents" || name == "SplitComponent") Step(1);
  if (name == "ComplexComponent") Step(2);
  return result;
}

}  // namespace vor::ui
