#pragma once
// The host of the `vor` command: calculation lines go to a stream (stderr), and
// the questions a window would ask are answered from the command's options.

#include <mutex>
#include <ostream>
#include <string>

#include "app/host.h"

namespace vor {

struct TerminalAnswers {
  bool AddSpectra = false;  // "add exp. spectra"
  std::string SumFileName;  // the summed spectrum's file; empty: none chosen
};

class TerminalHost final : public CalcHost {
 public:
  // With `quiet` no line is written.
  TerminalHost(std::ostream& lines, bool quiet, TerminalAnswers answers = {})
      : lines_(lines), quiet_(quiet), answers_(std::move(answers)) {}

  void PostLine(std::string_view text) override;
  bool AddSpectraChecked() override { return answers_.AddSpectra; }
  std::string AskSumFileName() override { return answers_.SumFileName; }

 private:
  std::mutex mutex_;  // lines of two jobs on one stream stay whole
  std::ostream& lines_;
  bool quiet_;
  TerminalAnswers answers_;
};

}  // namespace vor
