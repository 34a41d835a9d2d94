#pragma once
// `vor-gui --screenshot DIR`: every window of the program in a typical state,
// saved as DIR/<name>.png at its default size on whatever platform runs it
// (offscreen in tests and CI).

#include <QString>

namespace vor::ui {

// Writes the pictures; gives 0 when every one was written, 1 otherwise (with
// the missing ones named on stderr).
int WriteScreenshots(const QString& dir);

}  // namespace vor::ui
