#pragma once
// The example windows: three walkthroughs that stay on top beside the program
// and show, page by page, what to do next in a worked analysis. ExampleWindows
// holds them with their counters; the program's commands and windows advance
// them at the fixed points where a walkthrough moves on.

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
  TFormExample(ExampleWalk& walk, Prompts& prompts, const HelpPages& pages, QWidget* parent = nullptr);

  // Shows the window (maximised the first time), starts the walkthrough and its
  // first page.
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

class ExampleWindows {
 public:
  ExampleWindows(Prompts& prompts, const HelpPages& pages);
  ~ExampleWindows();

  // The menu items "Example&1" .. "Example&3".
  void Start(int example);
  // Walkthrough `example` shows its next page when it is active.
  void Advance(int example);

  TFormExample& Window(int example) { return *windows_.at(static_cast<std::size_t>(example - 1)); }
  Examples& State() { return examples_; }

 private:
  Examples examples_;
  std::array<std::unique_ptr<TFormExample>, 3> windows_;
};

}  // namespace vor::ui
