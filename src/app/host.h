#pragma once
// CalcHost: everything a running calculation may show or ask of whoever started
// it. The worker calls these on its own thread and each returns only once done;
// a window program runs each as a blocking call on its window thread, the `vor`
// command writes lines to the terminal and answers from its options. No widget
// ever reaches the core: the host is the only bridge.

#include <string>
#include <string_view>

#include "fit/run_control.h"

namespace vor {

// The longest line the calculation output keeps; longer ones are cut.
inline constexpr std::size_t kProgressLineLimit = 255;

class CalcHost : public CalcOutput {
 public:
  // Appends one line, cut to kProgressLineLimit bytes, to the calculation output.
  void PostLine(std::string_view text) override = 0;

  // State of the "add exp. spectra" box of the series settings.
  virtual bool AddSpectraChecked() { return false; }

  // Shows the series parameter settings for the working record, modally; the
  // result is not used.
  virtual void ShowSeriesSettings() {}

  // Asks for the name of the summed spectrum; gives the name kept so far
  // (empty when never confirmed).
  virtual std::string AskSumFileName() { return {}; }

  // Makes the Save command and "&Save the Resulting Parameters" available or not.
  virtual void SetSaveEnabled(bool) {}
};

}  // namespace vor
