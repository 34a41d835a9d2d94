#pragma once
// For the tests that drive the main window: one copy of the program in a
// folder of its own with its window, answered by a script, and the small
// answers every such script gives.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "base/testing/test_folder.h"
#include "ui/choice_windows.h"
#include "ui/main_window.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"

namespace vor::ui::test {

inline constexpr int kRunTimeout = 180000;  // ms; several fits under the sanitizers

struct WindowSession {
  TestFolder home;
  ProgramCopy copy;
  ScriptedPrompts prompts;
  std::unique_ptr<TFormMenu> window;

  WindowSession() {
    copy.Claim = ChooseCopy(BaseFolder(home.path().string()));
    copy.Config = DefaultConfiguration(home.path().string());
    std::filesystem::create_directories(copy.Config.DataFolder);
    std::filesystem::create_directories(copy.Config.ResultFolder);
    window = std::make_unique<TFormMenu>(copy, prompts);
    window->resize(1100, 750);
    window->show();
  }
  QString Data(const QString& name) const { return QString::fromStdString(copy.Config.DataFolder) + "/" + name; }
  QString Result(const QString& name) const { return QString::fromStdString(copy.Config.ResultFolder) + "/" + name; }
  void Press(Command c) const { window->Button(c)->trigger(); }
  void Item(Command c) const { window->MenuItem(c)->trigger(); }
  const TParamRecord& Result() const { return window->State().Previous; }
  QString Unmet() const { return prompts.Unmet().join("\n"); }
  void WaitForTheRun() const { QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), kRunTimeout); }
};

#define CHECK_SCRIPT(session) QVERIFY2((session).prompts.Unmet().isEmpty(), qPrintable((session).Unmet()))

inline void Ok(QDialog& d) { d.findChild<QPushButton*>("ok")->click(); }

// A choice window answered with item `item`.
inline std::function<void(QDialog&)> Choose(int item) {
  return [item](QDialog& d) {
    static_cast<ChoiceWindow&>(d).Choose(item);
    Ok(d);
  };
}

// A spectrum of the worked examples, read in place.
inline QString Walkthrough(const char* name) {
  return QString::fromStdString(SourceFile("examples/walkthrough/") + name);
}

}  // namespace vor::ui::test
