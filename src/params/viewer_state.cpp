/*
 * Keeps the viewer's choices apart from any window: OpenViewer builds the table and makes the
 * first choice, which PressRow then moves.
 */
#include "params/viewer_state.h"

namespace vor {

const char* ViewerMainButton(ViewerRole role) {
  switch (role) {
    case ViewerRole::Load: return "Ok";
    case ViewerRole::Export: return "Save As";
    case ViewerRole::Print: return "Print";
  }
  return "";
}

bool ViewerShowsPrintSetup(ViewerRole role) { return role == ViewerRole::Print; }

ViewerState OpenViewer(const std::vector<TParamRecord>& records) {
  ViewerState v;
  v.Table = BuildCompactTable(records);
  v.Closing = v.Table ? ViewerClosing::Chosen : ViewerClosing::EmptyBase;
  v.Chosen = v.Table ? 1 : 0;
  return v;
}

void PressRow(ViewerState& v, int row) {
  // Without a table every press is ignored, so Chosen stays 0 for an empty base.
  if (v.Table && row >= 1 && row <= v.Table->RowCount()) v.Chosen = row;
}

}  // namespace vor
