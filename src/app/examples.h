#pragma once
// The three example walkthroughs: windows beside the main window that lead a user
// through a worked analysis page by page. Each page tells one step; the commands
// and windows of the program advance a walkthrough at fixed points (they name
// the walkthroughs that move there), and an active one then shows its next page.
// The window shows the pages; this is only their order.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace vor {

// The caption of the window of walkthrough `example`.
std::string ExampleCaption(int example);

// The page names inside the help folder: "Examp1/Exa1_7.rtf", "Examp1/Exa1_not.rtf".
std::string ExamplePageName(int example, int step);
std::string ExampleNotesPageName(int example);

// The counter at start and the counter at which the walkthrough stops.
int ExampleStartCounter(int example);
int ExampleLastPage(int example);

class ExampleWalk {
 public:
  explicit ExampleWalk(int example) : example_(example) {}

  int Example() const { return example_; }
  int Counter() const { return counter_; }
  bool Active() const { return active_; }

  // Starts the walkthrough again; gives the first page ("Exa<k>_0.rtf").
  std::string Start();

  // One step further when active; gives the page to show, none when inactive.
  // The last page is shown and then the walkthrough stops listening.
  std::optional<std::string> Advance();

  // The NEXT button: from the start page to the notes page (counter 0) and from
  // there to page 1 (counter 1); later presses do nothing.
  struct NextStep {
    std::string Page;
    bool HideNext = false;    // the button goes
    bool NormalSize = false;  // the maximised window returns to normal size
  };
  std::optional<NextStep> Next();

 private:
  int example_;
  int counter_ = 0;
  bool active_ = false;
};

// The three walkthroughs of one program copy.
class Examples {
 public:
  ExampleWalk& Walk(int example) { return walks_.at(static_cast<std::size_t>(example - 1)); }

  // Walkthrough `example` one step further when it is active; gives the page
  // it now shows.
  std::optional<std::string> Advance(int example) { return Walk(example).Advance(); }

 private:
  std::array<ExampleWalk, 3> walks_{ExampleWalk(1), ExampleWalk(2), ExampleWalk(3)};
};

}  // namespace vor
