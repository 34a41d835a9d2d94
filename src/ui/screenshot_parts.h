#pragma once
// What every picture of `vor-gui --screenshot` needs: prompts that answer nothing
// (a picture never asks) and the saving of a window at its default size.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QWidget>

#include "ui/prompts.h"

namespace vor::ui {

// Pictures never ask anything: every box or window would be a fault.
class SilentPrompts : public Prompts {
 public:
  Reply Message(QWidget*, Tone, const QString&, Buttons) override { return Reply::Cancel; }
  QString OpenFileName(QWidget*, const FileRequest&) override { return {}; }
  QStringList OpenFileNames(QWidget*, const FileRequest&) override { return {}; }
  QString SaveFileName(QWidget*, const FileRequest&) override { return {}; }
  QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
  int Run(QDialog&) override { return QDialog::Rejected; }
};

// Shows `w`, lets it lay itself out, saves it as DIR/name (PNG) and hides it;
// gives the path written, or an empty text.
inline QString Save(QWidget& w, const QString& dir, const QString& name) {
  w.show();
  QApplication::processEvents();
  const QString path = QDir(dir).filePath(name);
  const bool saved = w.grab().save(path, "PNG");
  w.hide();
  return saved ? path : QString();
}

}  // namespace vor::ui
