#pragma once
// For the series tests: an output that keeps every posted line.

#include <string>
#include <string_view>
#include <vector>

#include "fit/run_control.h"

namespace vor::testing {

class LineCollector final : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

}  // namespace vor::testing
