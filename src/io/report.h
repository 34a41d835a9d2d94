#pragma once
// The result report: a fixed-layout text of one parameter set, every fitted value
// with its deviation. Users print it and paste it into papers, so every column and
// blank is part of the format; lines keep their trailing blanks and end in CR LF.
//
// The layout follows the record's own model flags (ModelKindOf), never the
// program's current model, so a set printed from a base looks as it did when it
// was fitted. Widths count characters, not bytes: stored texts are shown as UTF-8.

#include <string>
#include <vector>

#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// The report lines of `r`, without line ends.
std::vector<std::string> ReportLines(const TParamRecord& r);

// The whole report as it is written to a file: every line followed by CR LF.
std::string ReportText(const TParamRecord& r);

// Creates (or replaces) the text file at `path` with ReportText(r). Raises IoError
// when the file cannot be created or written.
void WriteReport(const TParamRecord& r, const std::string& path);

// The longest line the result area shows; longer lines are cut.
inline constexpr std::size_t kReportLineLimit = 255;

// Reads a report file line by line (CR LF, CR or LF ends a line), cuts each line to
// 255 characters and appends it to `area`, the result area. Raises IoError when the
// file cannot be read; `area` then keeps what it held.
void LoadReportIntoOutput(const std::string& path, std::vector<std::string>& area);

// The name of the report file in the temporary folder.
inline constexpr const char* kReportFileName = "CurrentPar.TMP";

// What the main window shows once a calculation has ended (or at start).
struct ResultsView {
  std::vector<std::string> Lines;  // the result area; empty without results
  std::string Caption;             // the window caption
};

// The window-free steps of showing the results. With results (ws.HasPrevious): the
// working record is kept as the previous record, whose report is written to
// `tempFolder` (ending with the path separator) + "CurrentPar.TMP" and read back;
// the workspace's spectrum file and active base follow that record. Without: both
// become "None", and so does the working record's DataBase. A failed write raises
// IoError; no view is returned, so the result area stays empty.
ResultsView ShowResults(Workspace& ws, const std::string& tempFolder);

// "ANALYSED SPECTRUM:  " + file name + "   /ACTIVE DATA BASE: " + file name.
std::string ResultsCaption(const std::string& spectrumFile, const std::string& activeBase);

}  // namespace vor
