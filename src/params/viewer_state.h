#pragma once
// The data base viewer without its window: the table of a base, the record the
// user has chosen, and how the viewer ended, in each of its three roles.

#include <optional>
#include <vector>

#include "params/compact_table.h"
#include "params/record.h"

namespace vor {

inline constexpr const char* kViewerCaption = "The Data Base of Parameters";
inline constexpr const char* kEmptyBaseMessage = "The Data Base is Empty ";
inline constexpr const char* kAnotherBaseButton = "Another Data Base";
inline constexpr const char* kPrintSetupButton = "Print Setup";
inline constexpr const char* kViewerCloseButton = "Close";
// The export's save dialog.
inline constexpr const char* kCompactExportSuffix = "TXT";

// Load: the chosen record becomes the starting set. Export: the whole table is
// saved as text. Print: the chosen record's report is printed.
enum class ViewerRole { Load, Export, Print };

// The caption of the main button and whether "Print Setup" is shown.
const char* ViewerMainButton(ViewerRole role);
bool ViewerShowsPrintSetup(ViewerRole role);

// How the viewer ends, and what its caller sees: chosen -> OK, cancelled ->
// Cancel, empty base -> No, another base -> Retry; stay open ends nothing.
enum class ViewerClosing { Chosen, Cancelled, EmptyBase, AnotherBase, StayOpen };

struct ViewerState {
  std::optional<CompactTable> Table;  // none for a base without records
  int Chosen = 1;                     // record number, from 1
  ViewerClosing Closing = ViewerClosing::Chosen;
};

// The viewer on the records of a base in file order: an empty base closes at
// once with EmptyBase; otherwise row 1 is chosen.
ViewerState OpenViewer(const std::vector<TParamRecord>& records);

// A mouse press on grid row `row` (records from 1): a record row becomes the
// chosen one; the heading row (0) and places beyond the rows change nothing.
void PressRow(ViewerState& v, int row);

}  // namespace vor
