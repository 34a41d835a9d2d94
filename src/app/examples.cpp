#include "app/examples.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace vor {

namespace {

using P = ExamplePoint;

// The points of the calculation request and the spectrum input that examples 1
// and 2 share.
constexpr P kRequestPoints[] = {P::MainCommand,        P::AutoCommand, P::SaveQuestion,
                                P::NoBaseError,        P::SourceClosed, P::SpectrumFileDialog,
                                P::RangeClosed,        P::ParameterSourceClosed, P::CreateBaseDone,
                                P::OpenBaseDone,       P::SaveCommand};

bool In(P point, std::initializer_list<P> points) {
  return std::find(points.begin(), points.end(), point) != points.end();
}

void CheckExample(int example) {
  if (example < 1 || example > 3) throw std::out_of_range("example " + std::to_string(example));
}

}  // namespace

bool AdvancesAt(int example, ExamplePoint point) {
  CheckExample(example);
  const bool request = std::find(std::begin(kRequestPoints), std::end(kRequestPoints), point) !=
                       std::end(kRequestPoints);
  switch (example) {
    case 1:
      return request || In(point, {P::EditorClosed, P::SelectComponentsClosed, P::SplitClosed,
                                   P::OpenOrCreateClosed, P::CreateBaseStart});
    case 2:
      return request ||
             In(point, {P::OpenBaseStart, P::EditorOk, P::EditorClosed, P::ComplexClosed, P::ViewerOk});
    default:
      return In(point, {P::SeriesCommand, P::SelectFilesBefore, P::SelectFilesAfter, P::SeriesFilesClosed,
                        P::SeriesBaseClosed, P::ParameterSourceClosed, P::RangeClosed, P::EditorClosed,
                        P::SeriesStartAnswered});
  }
}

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

std::array<std::optional<std::string>, 3> Examples::AdvanceAt(ExamplePoint point) {
  std::array<std::optional<std::string>, 3> shown;
  for (int k = 1; k <= 3; ++k)
    if (AdvancesAt(k, point)) shown[static_cast<std::size_t>(k - 1)] = Walk(k).Advance();
  return shown;
}

}  // namespace vor
