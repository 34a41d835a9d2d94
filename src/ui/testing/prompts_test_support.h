#pragma once
// ScriptedPrompts: answers the program's boxes, file dialogs and modal windows
// from a list of expected steps, in order, as a user at the keyboard would. A
// modal window is shown without its own event loop and handed to the step's
// action, which fills it in and presses its buttons; the window's result is what
// those presses left. Anything unexpected is recorded in Unmet() and answered as
// a cancel, so a test fails with the reason instead of hanging in a modal loop.

#include <QCoreApplication>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

#include "ui/prompts.h"

namespace vor::ui::test {

class ScriptedPrompts : public Prompts {
 public:
  using DialogAction = std::function<void(QDialog&)>;

  // Runs when a box or file dialog is answered, to look at the program then.
  using Probe = std::function<void()>;

  // A message box whose text contains `text`, answered with `reply`.
  ScriptedPrompts& ExpectMessage(const QString& text, Reply reply = Reply::Ok, Probe probe = {}) {
    return Add({Kind::Message, text, reply, {}, {}, std::move(probe)});
  }
  // An open dialog answered with `path` (empty: cancelled).
  ScriptedPrompts& ExpectOpen(const QString& path, Probe probe = {}) {
    return Add({Kind::Open, {}, {}, {path}, {}, std::move(probe)});
  }
  ScriptedPrompts& ExpectOpenMany(const QStringList& paths, Probe probe = {}) {
    return Add({Kind::OpenMany, {}, {}, paths, {}, std::move(probe)});
  }
  ScriptedPrompts& ExpectSave(const QString& path, Probe probe = {}) {
    return Add({Kind::Save, {}, {}, {path}, {}, std::move(probe)});
  }
  // A save dialog answered with `path` typed under the filter `filter` chosen.
  ScriptedPrompts& ExpectSaveAs(const QString& path, const QString& filter) {
    Step s{Kind::Save, {}, {}, {path}, {}, {}};
    s.Filter = filter;
    return Add(std::move(s));
  }
  ScriptedPrompts& ExpectFolder(const QString& path) {
    return Add({Kind::Folder, {}, {}, {path}, {}, {}});
  }
  // The modal window whose objectName is `name`.
  ScriptedPrompts& ExpectDialog(const QString& name, DialogAction act) {
    return Add({Kind::Dialog, name, {}, {}, std::move(act), {}});
  }

  Reply Message(QWidget*, Tone, const QString& text, Buttons) override {
    messages_ << text;
    Step s;
    if (!Next(Kind::Message, text, s)) return Reply::Cancel;
    if (!text.contains(s.Text)) {
      unmet_ << "message \"" + text + "\" where \"" + s.Text + "\" was expected";
      return Reply::Cancel;
    }
    return s.Answer;
  }
  QString OpenFileName(QWidget*, const FileRequest& r) override {
    requests_ << r;
    Step s;
    return Next(Kind::Open, r.Caption, s) ? s.Files.value(0) : QString();
  }
  QStringList OpenFileNames(QWidget*, const FileRequest& r) override {
    requests_ << r;
    Step s;
    return Next(Kind::OpenMany, r.Caption, s) ? s.Files : QStringList();
  }
  QString SaveFileName(QWidget*, const FileRequest& r) override {
    requests_ << r;
    Step s;
    if (!Next(Kind::Save, r.Caption, s)) return {};
    // Unless told otherwise the user keeps the first filter, as the dialog offers it.
    if (r.ChosenFilter) *r.ChosenFilter = s.Filter.isEmpty() ? r.Filter.section(";;", 0, 0) : s.Filter;
    return s.Files.value(0);
  }
  QString FolderName(QWidget*, const QString& caption, const QString&) override {
    Step s;
    return Next(Kind::Folder, caption, s) ? s.Files.value(0) : QString();
  }
  int Run(QDialog& dialog) override {
    dialogs_ << dialog.objectName();
    Step s;
    if (!Next(Kind::Dialog, dialog.objectName(), s)) return QDialog::Rejected;
    if (dialog.objectName() != s.Text) {
      unmet_ << "window \"" + dialog.objectName() + "\" where \"" + s.Text + "\" was expected";
      return QDialog::Rejected;
    }
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QCoreApplication::processEvents();
    s.Act(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
  }

  // Every message text shown, in order.
  const QStringList& Messages() const { return messages_; }
  // The objectName of every modal window shown, in order.
  const QStringList& Dialogs() const { return dialogs_; }
  // The file dialogs' requests (captions, folders, filters), in order.
  const QList<FileRequest>& Requests() const { return requests_; }
  // What went differently from the script, steps left over included.
  QStringList Unmet() const {
    QStringList all = unmet_;
    for (const Step& s : steps_) all << "expected step not reached: " + Describe(s.Which) + " " + s.Text;
    return all;
  }

 private:
  enum class Kind { Message, Open, OpenMany, Save, Folder, Dialog };
  struct Step {
    Kind Which = Kind::Message;
    QString Text;  // message substring or window name
    Reply Answer = Reply::Ok;
    QStringList Files;
    DialogAction Act;
    Probe Look;
    QString Filter;  // the filter chosen in a save dialog
  };

  static QString Describe(Kind k) {
    switch (k) {
      case Kind::Message: return "message";
      case Kind::Open: return "open dialog";
      case Kind::OpenMany: return "multiple open dialog";
      case Kind::Save: return "save dialog";
      case Kind::Folder: return "folder dialog";
      case Kind::Dialog: return "window";
    }
    return {};
  }

  ScriptedPrompts& Add(Step s) {
    steps_.push_back(std::move(s));
    return *this;
  }

  bool Next(Kind k, const QString& what, Step& out) {
    if (steps_.empty()) {
      unmet_ << "unexpected " + Describe(k) + " \"" + what + "\"";
      return false;
    }
    if (steps_.front().Which != k) {
      unmet_ << Describe(k) + " \"" + what + "\" where a " + Describe(steps_.front().Which) + " \"" +
                    steps_.front().Text + "\" was expected";
      return false;
    }
    out = std::move(steps_.front());
    steps_.pop_front();
    if (out.Look) out.Look();
    return true;
  }

  std::deque<Step> steps_;
  QStringList messages_;
  QStringList dialogs_;
  QList<FileRequest> requests_;
  QStringList unmet_;
};

}  // namespace vor::ui::test
