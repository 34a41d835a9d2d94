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
  v.table = BuildCompactTable(records);
  v.closing = v.table ? ViewerClosing::Chosen : ViewerClosing::EmptyBase;
  v.chosen = v.table ? 1 : 0;
  return v;
}

void PressRow(ViewerState& v, int row) {
  if (v.table && row >= 1 && row <= v.table->RowCount()) v.chosen = row;
}

}  // namespace vor
