#pragma once
// Automatic search of the starting sample components ("Auto"): peel exponential
// tails off the spectrum from its long-time end, then hand the list to the fit.
//
// The search reads the model quantities that LoadModelContext has loaded (range,
// zero, channel width, first resolution FWHM, source list, background) and writes
// its results back into the same TModelContext: the sample list (lifetimes in ns,
// intensities in %, dispersions 0 and fixed), the background and the last channel.
// It also turns the counts vector into per-channel standard deviations (the fit's
// weights), as the plain fit entry does.

#include <functional>
#include <string>

#include "fit/fit_state.h"
#include "fit/run_control.h"
#include "model/context.h"
#include "params/workspace.h"

namespace vor {

// Result of a weighted straight-line fit y = Alpha + Beta * x.
struct LineFit {
  double Alpha = 0;
  double Beta = 0;
  double SigmaAlpha = 0;  // only when deviations were asked for
  double SigmaBeta = 0;
};

// Fresh form: fits y against x with weights g over channels [a, b]. Returns false
// (and leaves `fit` untouched) when the weighted spread of x is zero or the weights
// sum to zero; the search takes that as a numeric failure.
bool WeightedLineFit(const VecType& x, const VecType& y, const VecType& g, int a, int b,
                     bool withDeviations, LineFit& fit);

// Running form: the caller keeps the sums of g, g*x and g*y while it widens a
// window towards lower channels, adding only the new channels with Add().
// Fit() then uses those sums for the means and passes once over [a, b] for the
// spread terms. It has no degenerate-spread test.
struct RunningLineSums {
  double Sg = 0, Sx = 0, Sy = 0;
  void Add(const VecType& x, const VecType& y, const VecType& g, int from, int to);
  LineFit Fit(const VecType& x, const VecType& y, const VecType& g, int a, int b,
              bool withDeviations) const;
};

// Fills `curve[first..last]` with the channel-integrated, unit-area curve of one
// exponential of lifetime `tau` (ns) convolved with the resolution of `ctx`.
// The search asks the model for it; tests may give a simpler one.
using UnitCurveFn =
    std::function<void(TModelContext& ctx, double tau, int first, int last, VecType& curve)>;

// The background at La: the value there of the flattest of the 80 weighted lines
// (weights sqrt(counts)) through the counts of channels [s, La], s = La-20 .. La-99.
double EstimateBackground(const VecType& counts, const VecType& time, int last);

// The model's curve: the resolution sum of one plain exponential (the source
// path, so no physical model's curve takes its place).
void ModelUnitCurve(TModelContext& ctx, double tau, int first, int last, VecType& curve);

// What one peeling step (FindTailComponent) found.
struct TailComponent {
  double Tau = 0;        // ns
  double A0 = 0;         // counts per channel at time zero
  double Quality = 1e25;  // product of the line deviations; 1e25 when no window qualified
  bool Exhausted = false;  // no tail left above the lower limit channel
  bool Failed = false;     // degenerate local fit, or a window below channel 1
};

// The working vectors and scalars of one search. Built by StartPeeling; each
// step below may be run on its own (the tests do).
class PeelingSearch {
 public:
  // Steps 1 to 3: sets the found dispersions to 0 and fixed, computes the lower
  // limit channel and the time axis, copies the counts into the net spectrum,
  // finds (or takes the fixed) background and subtracts it, computes the total
  // net counts and replaces `counts` by the standard deviations in place.
  PeelingSearch(TModelContext& ctx, VecType& counts, UnitCurveFn unitCurve);

  // Step 4: subtracts every source component (contribution S - 2 when S > 2).
  void SubtractSource();

  // n[k] -= area * unit curve of |tau| over [F, La]; resets the time axis there.
  void SubtractComponent(double area, double tau);

  // Step 5: one peeling step on the net spectrum as it stands.
  TailComponent FindTailComponent();

  // Steps 4 to 6: subtracts the source, peels components until one of the stop
  // rules holds, adds the remainder component, and writes the list and the
  // background into the context. Posts one line per accepted component. Gives
  // true when a remainder component was added (its lifetime will be fitted).
  bool Run(CalcOutput& out);

  double Background() const { return background_; }
  double TotalCounts() const { return ntot_; }
  int LowerLimit() const { return lowerLimit_; }
  const VecType& Net() const { return net_; }
  const VecType& Time() const { return time_; }

 private:
  bool LocalSlope(int c);  // fills W, Y over [c-5, c+5] and Q, E, A at c

  TModelContext& ctx_;
  VecType& counts_;  // standard deviations once constructed
  UnitCurveFn unitCurve_;
  VecType time_, net_, curve_;
  VecType w_, y_, q_, e_, a_;  // one peeling step's vectors
  double background_ = 0;
  double ntot_ = 0;
  double shortest_ = 1e20;  // ns, shortest lifetime met (source included)
  int lowerLimit_ = 1;      // L
};

// "corr=..." line posted for an accepted component; `first` selects the wider
// lifetime text used for the first one.
std::string AcceptedComponentLine(double quality, double tau, double area, double background,
                                  bool first);

// Joins neighbouring sample components whose lifetimes differ by less than 6 %
// of the first: the pair becomes one component with the second lifetime and the
// summed intensity. A merged component is not compared again with its new
// neighbour. Acts on Sample.Count, Tau and Ints of the group.
void MergeCloseLifetimes(TComponentGroup& sample);

// Step 7 without the fit: merges close lifetimes, saves the background's fixed
// flag and fixes it, fixes every source lifetime and intensity and every sample
// lifetime, frees every sample intensity, and frees the last lifetime when a
// remainder component was added (`remainderAdded`).
void PrepareAutoFit(TModelContext& ctx, bool remainderAdded);

// "Auto": the whole search on fit.Model and fit.Counts (lines to fit.Output),
// then FitSpectrum in its automatic mode. Needs LoadModelContext first; leaves
// the fitted values in fit.Model and the counts as measured. Throws
// CancelledError when cancelled during the fit, and VorError (before touching
// anything) when a trapping, diffusion or ETLA model is active.
void AutoSearchAndFit(TSpectrumFit& fit);

}  // namespace vor
