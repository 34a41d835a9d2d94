#pragma once
// The file dialogs' filters: the program keeps them as "Name|pattern;pattern|..."
// (the configuration's data file filter, the base dialogs), Qt wants
// "Name (pattern pattern);;...".

#include <QString>

#include <string>

namespace vor::ui {

// "Data files|*.dat;*.sim|Any file|*.*" -> "Data files (*.dat *.DAT *.sim *.SIM);;Any file (*)".
// Each pattern is offered in its own case and in the other, since file names on
// this system are case-sensitive and spectra come from machines that are not.
QString QtFilter(const std::string& filter);

// The spectrum dialogs' filters: those of `filter` (the configuration's data
// file filter), then the spectrometers' formats that the reader also reads,
// then the filter of any file, which `filter` may hold.
QString SpectrumFilter(const std::string& filter);

}  // namespace vor::ui
