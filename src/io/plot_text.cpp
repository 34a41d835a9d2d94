/*
 * Turns the curves of a fit into a fixed-width text table and saves it. WritePlotText gets the
 * text from PlotTextOfComposite, which reads the curves from the composite file and hands them to
 * PlotText for formatting. The curves are told apart by position alone: theory at index 0,
 * measured at 1, components after them.
 */
#include "io/plot_text.h"

#include <cmath>

#include "base/error.h"
#include "base/text.h"
#include "io/composite.h"
#include "io/file_bytes.h"

namespace vor {

namespace {

// Right-aligns a heading over its 15-character column. The size test keeps the unsigned
// subtraction from wrapping on longer names, which are returned uncut.
std::string Head(const std::string& name) { return std::string(name.size() < 15 ? 15 - name.size() : 0, ' ') + name; }

}  // namespace

int PlotComponentCount(const TParamRecord& previous) {
  return previous.EtlaModel ? 0 : std::max(previous.NbAllComp, 0);
}

std::string PlotText(const TParamRecord& previous, const std::string& plotTitle,
                     const std::vector<VecType>& curves) {
  const int first = previous.FirstChan;
  const int last = previous.LastChan;
  if (curves.size() < 2) throw VorError("the plot values need the theory and the measured curve");
  for (const VecType& c : curves) {
    // With a non-negative first, a range whose last lies below it passes and gives a table without
    // rows.
    if (first < 0 || (last >= first && static_cast<std::size_t>(last) >= c.size())) {
      throw VorError("channels " + std::to_string(first) + " to " + std::to_string(last) +
                     " lie outside the curves of the fit");
    }
  }
  std::string text = plotTitle + "    " + previous.CalcDate.text() + "     " + previous.CalcTime.text() + "\r\n";
  text += "\r\n";
  text += Head("CHANEL") + Head("TIME") + Head("THEOR") + Head("EXPER");
  // Written as m + 2 to avoid an unsigned subtraction; 4 curves give COMP 1 and COMP 2.
  for (std::size_t m = 1; m + 2 <= curves.size(); ++m) text += Head("COMP " + std::to_string(m));
  text += Head("RESID") + "\r\n";

  const VecType& theory = curves[0];
  const VecType& measured = curves[1];
  for (int i = first; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    text += Str(static_cast<long long>(i), 15);
    text += Str((i - previous.Zero) * previous.Calibr, 15, 3);
    for (const VecType& c : curves) text += Str(c[k], 15, 2);
    text += Str((measured[k] - theory[k]) / std::sqrt(theory[k]), 15, 2);
    text += "\r\n";
  }
  return text;
}

std::string PlotTextOfComposite(const TParamRecord& previous, const std::string& plotTitle,
                                const std::string& compositePath) {
  const int count = 2 + PlotComponentCount(previous);
  const std::vector<VecType> curves =
      ReadCompositeCurves(compositePath, count, std::max(previous.LastChan, 0));
  return PlotText(previous, plotTitle, curves);
}

void WritePlotText(const std::string& path, const TParamRecord& previous, const std::string& plotTitle,
                   const std::string& compositePath) {
  // The text is complete before WriteFileBytes is called, so a failed read or range check leaves
  // the target untouched.
  WriteFileBytes(path, PlotTextOfComposite(previous, plotTitle, compositePath));
}

}  // namespace vor
