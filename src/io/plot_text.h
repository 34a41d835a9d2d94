#pragma once
// The plot value export (".VORP"): every plotted curve of the last fit as a text
// table, one line per channel of the fitted range, for plotting elsewhere.

#include <string>
#include <vector>

#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// The file filter and extension of the export's save dialog.
inline constexpr const char* kPlotTextFilter = "RESALT SPECTRUM POINTS|*.VORP";
inline constexpr const char* kPlotTextExtension = "VORP";

// The number of component curves of a result: NbAllComp, none for the ETLA model.
int PlotComponentCount(const TParamRecord& previous);

// The text of the export from the record of the fit (`previous`), the first title
// line of the chart and the composite curves in file order (theory, measured, then
// PlotComponentCount components), each holding elements 0..LastChan. Columns are
// 15 characters wide with nothing between them; the residual is
// (measured - theory) / sqrt(theory); every line ends in CR LF.
std::string PlotText(const TParamRecord& previous, const std::string& plotTitle,
                     const std::vector<VecType>& curves);

// PlotText of the curves in the composite file at `compositePath`.
std::string PlotTextOfComposite(const TParamRecord& previous, const std::string& plotTitle,
                                const std::string& compositePath);

// Reads the composite file at `compositePath` and writes PlotText to `path`.
// Raises IoError on a missing or short composite file or a failed write (no file
// is written then), VorError when the record's range lies outside the curves.
void WritePlotText(const std::string& path, const TParamRecord& previous, const std::string& plotTitle,
                   const std::string& compositePath);

}  // namespace vor
