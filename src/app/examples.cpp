/*
 * Names the pages and captions of the walkthroughs and steps a counter through their pages. Start
 * sets the counter, Advance raises it until the last page clears the active flag, and Next handles
 * the first pages by the counter alone, without reading that flag.
 */
#include "app/examples.h"

#include <stdexcept>

namespace vor {

namespace {

void CheckExample(int example) {
  if (example < 1 || example > 3) throw std::out_of_range("example " + std::to_string(example));
}

}  // namespace

std::string ExampleCaption(int example) {
  CheckExample(example);
  return example == 3 ? "Ex. 3 Series" : "Ex. 1. PTFE with Mo (refer.)";
}

std::string ExamplePageName(int example, int step) {
  CheckExample(example);
  const std::string k = std::to_string(example);
  return "Examp" + k + "/Exa" + k + "_" + std::to_string(step) + ".rtf";
}

std::string ExampleNotesPageName(int example) {
  CheckExample(example);
  const std::string k = std::to_string(example);
  return "Examp" + k + "/Exa" + k + "_not.rtf";
}

// Starting at 1 makes Next skip the notes page and makes the first Advance give page 2.
int ExampleStartCounter(int example) {
  CheckExample(example);
  return example == 1 ? 0 : 1;
}

int ExampleLastPage(int example) {
  CheckExample(example);
  return example == 1 ? 37 : example == 2 ? 20 : 14;
}

std::string ExampleWalk::Start() {
  active_ = true;
  counter_ = ExampleStartCounter(example_);
  return ExamplePageName(example_, 0);
}

std::optional<std::string> ExampleWalk::Advance() {
  if (!active_) return std::nullopt;
  ++counter_;
  // The page is still returned: walkthrough 3 at 13 goes to 14, turns inactive and shows page 14.
  if (counter_ >= ExampleLastPage(example_)) active_ = false;
  return ExamplePageName(example_, counter_);
}

std::optional<ExampleWalk::NextStep> ExampleWalk::Next() {
  if (counter_ == 0) {
    counter_ = 1;
    return NextStep{ExampleNotesPageName(example_), false, true};
  }
  if (counter_ == 1) return NextStep{ExamplePageName(example_, 1), true, example_ != 1};
  return std::nullopt;
}

}  // namespace vor
