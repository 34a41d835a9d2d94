#pragma once
// The example windows: three walkthroughs beside the program that show, page
// by page, what to do next in a worked analysis. ExampleWindows holds them with
// their counters; the program's commands and windows advance them at the fixed
// points where a walkthrough moves on.
//
// A walkthrough describes the dialogs the user is to answer, so it must never
// cover them: it stands at the screen's right edge below the program's tool
// bar, and a dialog shown while one is open is moved beside it. The windows
// belong to the program's main window: they stay above it, below its dialogs,
// and end with it.

#include <QRect>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "app/examples.h"

class QPushButton;
class QTextBrowser;

namespace vor::ui {

class Prompts;
struct HelpPages;

// The colour of the walkthrough pages.
inline const QColor kExamplePaper(255, 255, 225);

class TFormExample : public QWidget {
  Q_OBJECT
 public:
  // `owner`: the main window, or none.
  TFormExample(ExampleWalk& walk, Prompts& prompts, const HelpPages& pages, QWidget* owner = nullptr);

  // Shows the window (at the screen's right edge the first time), starts the
  // walkthrough and its first page.
  void Start();
  // Shows `page` of the help folder; a missing page is reported and leaves the
  // window empty.
  void ShowPage(const std::string& page);

  // The page name shown last ("Examp1/Exa1_3.rtf").
  const std::string& PageShown() const { return shown_; }
  QTextBrowser* Text() const { return text_; }
  QPushButton* NextButton() const { return next_; }

 signals:
  // A page was shown (its name in the help folder).
  void PageChanged(const QString& page);

 private:
  void NextClicked();

  ExampleWalk& walk_;
  Prompts& prompts_;
  const HelpPages& pages_;
  QTextBrowser* text_;
  QPushButton* next_;
  std::string shown_;
  bool shownBefore_ = false;
};

// Where a walkthrough first stands on `screen` (available area): at its
// right edge, a third of its width at most, from `top` down.
QRect ExamplePlace(const QRect& screen, int top);
// Where `dialog` goes so that it does not cover `example`: beside it on the
// left, as far as `screen` allows; unchanged when they do not meet.
QRect PlaceBeside(const QRect& dialog, const QRect& example, const QRect& screen);

class ExampleWindows {
 public:
  // `owner`: the main window, or none.
  ExampleWindows(Prompts& prompts, const HelpPages& pages, QWidget* owner = nullptr);
  ~ExampleWindows();

  // The menu items "Example&1" .. "Example&3".
  void Start(int example);
  // Walkthrough `example` shows its next page when it is active.
  void Advance(int example);
  // The program closes: every walkthrough window goes with it.
  void CloseAll();

  TFormExample& Window(int example) { return *windows_.at(static_cast<std::size_t>(example - 1)); }
  Examples& State() { return examples_; }

 private:
  Examples examples_;
  std::array<std::unique_ptr<TFormExample>, 3> windows_;
  std::unique_ptr<QObject> placer_;  // moves the dialogs beside a shown walkthrough
};

}  // namespace vor::ui
