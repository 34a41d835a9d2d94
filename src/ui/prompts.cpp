/*
 * Turns each request into a Qt box or dialog and blocks until the user answers, with a nested
 * event loop that keeps timers and queued calls running. Message translates the enums to Qt's
 * values and the pressed button back to a Reply; the functions for file names share StartPath for
 * the initial location. No state is kept between calls.
 */
#include "ui/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace vor::ui {

namespace {

QMessageBox::StandardButtons ToStandard(Buttons b) {
  switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(Tone t) {
  switch (t) {
    case Tone::Information: return QMessageBox::Information;
    case Tone::Warning: return QMessageBox::Warning;
    case Tone::Error: return QMessageBox::Critical;
    case Tone::Confirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QString Caption(Tone t) {
  switch (t) {
    case Tone::Information: return QStringLiteral("Information");
    case Tone::Warning: return QStringLiteral("Warning");
    case Tone::Error: return QStringLiteral("Error");
    case Tone::Confirmation: return QStringLiteral("Confirm");
  }
  return {};
}

// An absolute proposal wins over the folder: with folder /data, a.dat starts at /data/a.dat but
// /tmp/a.dat stays as it is. Without a proposal the dialog opens in the folder.
QString StartPath(const FileRequest& r) {
  if (r.Proposed.isEmpty()) return r.Folder;
  if (r.Folder.isEmpty() || QDir::isAbsolutePath(r.Proposed)) return r.Proposed;
  return QDir(r.Folder).filePath(r.Proposed);
}

}  // namespace

Reply WidgetPrompts::Message(QWidget* parent, Tone tone, const QString& text, Buttons buttons) {
  QMessageBox box(ToIcon(tone), Caption(tone), text, ToStandard(buttons), parent);
  // A Yes/No box would take Escape and its close button as No, which for
  // "Save them now?" throws the results away. A hidden button takes both
  // instead, so the box closed without an answer says so.
  QAbstractButton* unanswered = nullptr;
  if (buttons == Buttons::YesNo) {
    unanswered = box.addButton(QMessageBox::Cancel);
    unanswered->hide();
    box.setEscapeButton(unanswered);
  }
  const int pressed = box.exec();
  // Tested before the codes below, since the hidden button also returns the Cancel code. In the
  // other button sets `unanswered` is null and Cancel counts as a real answer.
  if (box.clickedButton() == nullptr || box.clickedButton() == unanswered) return Reply::Closed;
  switch (pressed) {
    case QMessageBox::Ok: return Reply::Ok;
    case QMessageBox::Yes: return Reply::Yes;
    case QMessageBox::No: return Reply::No;
    case QMessageBox::Cancel: return Reply::Cancel;
    default: return Reply::Closed;
  }
}

QString WidgetPrompts::OpenFileName(QWidget* parent, const FileRequest& r) {
  return QFileDialog::getOpenFileName(parent, r.Caption, StartPath(r), r.Filter);
}

QStringList WidgetPrompts::OpenFileNames(QWidget* parent, const FileRequest& r) {
  return QFileDialog::getOpenFileNames(parent, r.Caption, StartPath(r), r.Filter);
}

QString WidgetPrompts::SaveFileName(QWidget* parent, const FileRequest& r) {
  // A dialog object rather than the static getSaveFileName, which has no parameter for a default
  // suffix.
  QFileDialog dialog(parent, r.Caption, StartPath(r), r.Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(r.DefaultSuffix);
  if (!r.ConfirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (r.ChosenFilter) {
    // A name typed without extension under "PNG pictures" must not get the BMP suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      // Takes the first extension: "Pictures (*.png *.bmp)" gives png. A filter such as *.* does
      // not match and leaves the suffix as it was.
      const QRegularExpression pattern("\\*\\.([A-Za-z0-9]+)");
      const QRegularExpressionMatch m = pattern.match(filter);
      if (m.hasMatch()) dialog.setDefaultSuffix(m.captured(1));
    });
  }
  // Cancelling returns before ChosenFilter is written, so the caller's string keeps its value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (r.ChosenFilter) *r.ChosenFilter = dialog.selectedNameFilter();
  return dialog.selectedFiles().front();
}

QString WidgetPrompts::FolderName(QWidget* parent, const QString& caption, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent, caption, folder);
}

// The dialog stays the caller's, who can read the choice from it afterwards.
int WidgetPrompts::Run(QDialog& dialog) { return dialog.exec(); }

}  // namespace vor::ui
