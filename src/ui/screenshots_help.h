#pragma once
// Pictures of the plot, help, example and print windows for
// `vor-gui --screenshot DIR`, over a real fit of an example spectrum.

#include <QString>
#include <QStringList>

#include <string>

#include "fit/fit_results.h"
#include "params/workspace.h"

namespace vor::ui {

// The folder of the example spectra that came with the program (beside the help
// folder); empty when none is found.
QString InstalledExamplesFolder();

// A fit of `spectrum` without windows from a parameter file's text (empty: a
// new set), by the automatic search first unless `automatic` is false, started
// as `vor fit` starts it (a model fitted without the search is a series'
// primary spectrum); the curves and the report go to `tempFolder` (ending with
// "/"). Gives the reason when it could not be done, else an empty text. The
// fit's correlation matrix goes to `correlation` when given.
std::string FitWithoutWindows(Workspace& ws, const std::string& spectrum, const std::string& tempFolder,
                              const std::string& paramsJson = {}, bool automatic = true,
                              FitCorrelation* correlation = nullptr);

// plot.png, plot-zoomed.png, plot-title.png, correlation.png, help-menu.png, help-theory.png, example-1.png ..
// example-3.png, print.png; the paths written (empty where one failed).
QStringList ShotResultWindows(const QString& dir);

}  // namespace vor::ui
