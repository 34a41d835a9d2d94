#pragma once
// For the tests that drive the main window: one copy of the program in a
// folder of its own with its window, answered by a script, and the small
// answers every such script gives.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/testing/test_folder.h"
#include "ui/choice_windows.h"
#include "ui/main_window.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"

namespace vor::ui::test {

inline constexpr int kRunTimeout = 180000;  // ms; several fits under the sanitizers

struct WindowSession {
  TestFolder Home;
  ProgramCopy Copy;
  ScriptedPrompts Prompts;
  std::unique_ptr<TFormMenu> Window;

  WindowSession() {
    Copy.Claim = ChooseCopy(BaseFolder(Home.path().string()));
    Copy.Config = DefaultConfiguration(Home.path().string());
    std::filesystem::create_directories(Copy.Config.DataFolder);
    std::filesystem::create_directories(Copy.Config.ResultFolder);
    Window = std::make_unique<TFormMenu>(Copy, Prompts);
    Window->resize(1100, 750);
    Window->show();
  }
  QString Data(const QString& name) const { return QString::fromStdString(Copy.Config.DataFolder) + "/" + name; }
  QString Result(const QString& name) const { return QString::fromStdString(Copy.Config.ResultFolder) + "/" + name; }
  // A spectrum of no lifetimes in the data folder: one spike of a million
  // counts on 10 per channel. Three lifetimes fitted to it run off.
  QString Spike() const {
    const QString path = Data("spike.dat");
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "A spike\r\n0.025\r\n0\r\n0\r\n";
    for (int ch = 1; ch <= 1024; ++ch) out << (ch == 300 ? 1000000 : 10) << "\r\n";
    return path;
  }
  void Press(Command c) const { Window->Button(c)->trigger(); }
  void Item(Command c) const { Window->MenuItem(c)->trigger(); }
  const TParamRecord& Result() const { return Window->State().Previous; }
  QString Unmet() const { return Prompts.Unmet().join("\n"); }
  void WaitForTheRun() const { QTRY_VERIFY_WITH_TIMEOUT(!Window->Running(), kRunTimeout); }
};

#define CHECK_SCRIPT(session) QVERIFY2((session).Prompts.Unmet().isEmpty(), qPrintable((session).Unmet()))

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
