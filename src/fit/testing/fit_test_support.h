#pragma once
// Shared set-up of the fit's tests: truth records over one geometry and a
// runner that loads, fits and writes back with recorded lines.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/testing/record_monte_carlo.h"

namespace vor::testing {

class RecordingOutput final : public CalcOutput {
 public:
  void PostLine(std::string_view text) override {
    Lines.emplace_back(text);
    if (OnLine) OnLine(Lines.back());
  }
  std::vector<std::string> Lines;
  std::function<void(const std::string&)> OnLine;
};

struct McComponent {
  double Tau;
  double Ints;  // percent of its group
};

struct McResolution {
  double Fwhm;
  double Fraction;  // percent
  double Shift = 0;
};

// A new parameter set of `channels` channels of `calibr` ns holding the truth:
// sample components free, source components fixed with a fixed contribution,
// resolution FWHM and fractions free, shifts fixed, zero free, background
// free. With weights 1/y the fitted level of y = counts + 1 is the mean count,
// so `background` itself is the value to expect.
inline TParamRecord TruthRecord(const std::vector<McComponent>& sample, const std::vector<McComponent>& source,
                                double sourceContr, const std::vector<McResolution>& resolution,
                                double background, int channels = 1000, double calibr = 0.025,
                                double zero = 150.3) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.CalcMode = CalcMode::Main;
  r.NbChan = channels;
  r.FirstChan = 1;
  r.LastChan = channels;
  r.Calibr = calibr;
  r.Zero = zero;
  r.Backgr = background;
  r.NbComp = static_cast<int>(std::min<std::size_t>(sample.size(), r.Tau.size()));
  for (int k = 1; k <= r.NbComp; ++k) {
    r.Tau[k] = sample[k - 1].Tau;
    r.Ints[k] = sample[k - 1].Ints;
    r.FixSigma[k] = 1;
  }
  r.NbSource = static_cast<int>(std::min<std::size_t>(source.size(), r.SourceTau.size()));
  r.SourceContr = sourceContr;
  r.FixSourceContr = 1;
  for (int k = 1; k <= r.NbSource; ++k) {
    r.SourceTau[k] = source[k - 1].Tau;
    r.SourceInts[k] = source[k - 1].Ints;
    r.FixSourceTau[k] = r.FixSourceInts[k] = 1;
  }
  r.NbESG = static_cast<int>(std::min<std::size_t>(resolution.size(), r.FWHM.size()));
  for (int k = 1; k <= r.NbESG; ++k) {
    r.FWHM[k] = resolution[k - 1].Fwhm;
    r.ESGFract[k] = resolution[k - 1].Fraction;
    r.ESGShift[k] = resolution[k - 1].Shift;
    r.FixESGShift[k] = 1;
  }
  return r;
}

// The truth moved away: lifetimes by +12 % and -8 % in turn, intensities
// evened out, FWHM +5 %, zero +0.4 channels, background +30 %.
inline TParamRecord Perturbed(const TParamRecord& truth) {
  TParamRecord r = truth;
  for (int k = 1; k <= r.NbComp; ++k) {
    r.Tau[k] *= (k % 2 == 1) ? 1.12 : 0.92;
    r.Ints[k] = 0.5 * r.Ints[k] + 50.0 / r.NbComp;
  }
  for (int k = 1; k <= r.NbESG; ++k) r.FWHM[k] *= 1.05;
  r.Zero += 0.4;
  r.Backgr *= 1.3;
  return r;
}

// One fit from start to write-back, as the driver runs it.
struct FitRun {
  std::unique_ptr<TSpectrumFit> Fit = std::make_unique<TSpectrumFit>();
  SpectrumVectors Spectrum;
  RecordingOutput Out;
  RunControl Control;
  TParamRecord Result = ZeroRecord();
  std::function<void(TSpectrumFit&)> BeforeFit;  // runs between loading and fitting

  void Run(const TParamRecord& start, const SpectrumVectors& sv) {
    Spectrum = sv;
    Fit->Output = &Out;
    Fit->Control = &Control;
    LoadModelContext(*Fit, start, Spectrum);
    if (BeforeFit) BeforeFit(*Fit);
    PrepareAndFit(*Fit);
    Result = start;
    WriteBackResults(*Fit, Result);
  }
};

}  // namespace vor::testing
