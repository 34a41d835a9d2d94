#pragma once
// The model's formulas as the parameter editor takes them: what the window
// layer (and the command line) hands to the editor's live rules, so the
// intensities shown while the user types are the ones the fit will use.

#include "params/editor.h"

namespace vor {

TrappingFormulas ModelTrappingFormulas();

}  // namespace vor
