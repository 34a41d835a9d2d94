#include "model/resolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/wide_loops.h"

namespace vor {

namespace {

// The geometry of one kernel run plus the window it covers.
struct Window {
  ChannelGrid Grid;
  int Start = 0;  // the caller's first channel
  int First = 0;  // first boundary of the window proper
  int Last = 0;   // last channel whose content is formed
  int E = 0;      // last boundary of the decay part
  double H = 0;   // boundary step in u
};

double U(const ChannelGrid& g, int b) { return ((b - g.Zero) * g.Calibr - g.ZeroShift) / g.Width; }

// Advances exp(-(alpha x + beta x^2)) by a fixed step dx of x, one
// multiplication pair per boundary instead of an exp call.
struct ExpRecurrence {
  double Value, P, Q, R;
  ExpRecurrence(double startValue, double alpha, double beta, double x0, double dx)
      : Value(startValue),
        P(std::exp(-(alpha + 2 * beta * x0) * dx)),
        Q(std::exp(-beta * dx * dx)),
        R(Q * Q) {}
  void Step() {
    Value *= P * Q;
    Q *= R;
  }
};

// The bracket of the grid form along a run: x and the polynomial are advanced
// by addition, the table index recomputed from x.
struct GridRun {
  const ErfcTable& T;
  double X, Poly, Dx;
  GridRun(const ErfcTable& table, double x0, double step)
      : T(table), X(x0), Poly(kPoly0 - kPoly1 * x0), Dx(step) {}
  double Bracket() const {
    const double pos = 50.0 * X + 1.0000001;
    if (!(pos < 200.0) || pos < 0.0) return 0.0;
    const int k = static_cast<int>(pos);
    const double phi = pos - k;
    return 1.0 - X * X * X * Poly - T[k] - phi * (T[k + 1] - T[k]);
  }
  void Step() {
    X += Dx;
    Poly -= kPoly1 * Dx;
  }
};

// G: survival of the Gaussian alone at boundaries first..last+1; boundaries
// before first keep 1.
void GaussSurvival(const Window& win, const ErfcTable& table, VecType& g) {
  const ChannelGrid& grid = win.Grid;
  const double h = win.H;
  const int i0 = ChannelOfTime(grid, 0.0);
  const int i1 = ChannelOfTime(grid, h - 3.5);
  if (i0 >= win.First) {
    // Before the centre: 1 - erfc(-u)/2, x = -u grows as b falls.
    const double x0 = -U(grid, i0);
    ExpRecurrence ex(KernelExp(-(kGridAlpha * x0 + kGridBeta * x0 * x0)), kGridAlpha, kGridBeta,
                     x0, h);
    GridRun run(table, x0, h);
    for (int b = i0; b >= i1; --b) {
      g[b] = 1.0 - 0.5 * ex.Value * run.Bracket();
      ex.Step();
      run.Step();
    }
    if (i1 >= win.First) {
      const double xa = -U(grid, i1 - 1);
      ExpRecurrence ea(KernelExp(-xa * xa), 0.0, 1.0, xa, h);
      double x = xa;
      for (int b = i1 - 1; b >= win.First; --b) {
        g[b] = 1.0 - 0.5 * ea.Value * AsymptoticBracket(x);
        ea.Step();
        x += h;
      }
    }
  }
  // Up to and including the last boundary at or before 3.7 s: with wide
  // channels the one before it can lie far inside the Gaussian.
  const int i2 = ChannelOfTime(grid, 3.7);
  if (i0 + 1 <= i2) {
    const double x0 = U(grid, i0 + 1);
    ExpRecurrence ex(KernelExp(-(kGridAlpha * x0 + kGridBeta * x0 * x0)), kGridAlpha, kGridBeta,
                     x0, h);
    GridRun run(table, x0, h);
    for (int b = i0 + 1; b <= i2; ++b) {
      g[b] = 0.5 * ex.Value * run.Bracket();
      ex.Step();
      run.Step();
    }
  }
  for (int b = std::max(i2 + 1, win.First); b <= win.Last + 1; ++b) g[b] = 0.0;
}

// D: decay part of the survival for rate lambda at boundaries up to win.e.
// `d` must be zero over the window.
void ExpGaussSurvival(const Window& win, const ErfcTable& table, double lambda, VecType& d) {
  const ChannelGrid& grid = win.Grid;
  const double s = grid.Width;
  const double h = win.H;
  if (1.0 / lambda <= 1e-4 * s) return;  // acts as a pure prompt
  double a = lambda * s;
  if (a * h > 80.0) a = 80.0 / h;
  const double c = a / 2.0;
  const double c2 = c * c;

  const int i0 = ChannelOfTime(grid, c);
  int i1 = ChannelOfTime(grid, c - 3.5 + h);
  const double x0 = c - U(grid, i0);
  if (x0 > 1e-12) {
    if (4.0 - (i0 - i1 + 1) * h > c - U(grid, i0 + 1)) {
      // exp(a x - c^2) E(x) as one factor: it stays representable where the
      // two apart would not.
      const double alpha = kGridAlpha - a;
      ExpRecurrence ex(KernelExp(-c2 - alpha * x0 - kGridBeta * x0 * x0), alpha, kGridBeta, x0,
                       h);
      GridRun run(table, x0, h);
      for (int b = i0; b >= i1; --b) {
        d[b] = 0.5 * ex.Value * run.Bracket();
        ex.Step();
        run.Step();
      }
    } else {
      i1 = i0 + 1;
    }
    // Asymptotic form, walked upward from the window start: there the factor
    // exp(-(x - c)^2) is never below exp(-4.2^2), so its start cannot underflow
    // even when the run's far end does.
    if (i1 - 1 >= win.First) {
      const double xf = c - U(grid, win.First);
      ExpRecurrence ex(KernelExp(a * xf - c2 - xf * xf), -a, 1.0, xf, -h);
      double x = xf;
      for (int b = win.First; b <= i1 - 1; ++b) {
        const double v = 0.5 * ex.Value * AsymptoticBracket(x);
        d[b] = v < 0 ? 0.0 : v;
        ex.Step();
        x -= h;
      }
    }
  }

  const int i3 = ChannelOfTime(grid, 3.5 + c);
  const double xs = U(grid, i0 + 1) - c;
  const double lin = std::exp(-a * h);
  if (i0 + 1 <= i3) {
    double weight = KernelExp(-c2 - a * xs);
    ExpRecurrence ex(KernelExp(-(kGridAlpha * xs + kGridBeta * xs * xs)), kGridAlpha, kGridBeta,
                     xs, h);
    GridRun run(table, xs, h);
    for (int b = i0 + 1; b <= i3; ++b) {
      d[b] = weight * (1.0 - 0.5 * ex.Value * run.Bracket());
      weight *= lin;
      ex.Step();
      run.Step();
    }
  }
  const int from = std::max(i3 + 1, i0 + 1);
  if (from <= win.E) {
    const double x = U(grid, from) - c;
    double weight = KernelExp(-c2 - a * x);
    for (int b = from; b <= win.E; ++b) {
      d[b] = weight;
      weight *= lin;
    }
  }
}

// Sets up the window of one run; false when it holds no channel.
bool OpenWindow(const ChannelGrid& base, int start, int last, double lambda, Window& win) {
  win.Grid = base;
  win.Start = start;
  win.Last = last;
  win.H = base.Calibr / base.Width;
  win.Grid.Upper = last + 2;
  win.Grid.Lower = start;
  win.First = ChannelOfTime(win.Grid, -4.2) + 1;
  win.Grid.Lower = win.First;
  win.E = ChannelOfTime(win.Grid, 20.0 / lambda / base.Width + 10.0);
  return win.E - 1 >= win.First;
}

void Clear(VecType& v, int from, int to) {
  from = std::max(from, 0);
  to = std::min<int>(to, static_cast<int>(v.size()) - 1);
  if (from <= to) std::fill(v.begin() + from, v.begin() + to + 1, 0.0);
}

// Channel contents out_b = S_b - S_b+1 (0 where |S_b+1| <= 1e-20) of the
// survival S_b = decay_b + pw prompt_b, b < n. Each S is formed twice, with
// the same steps both times, so that no channel waits for the one before.
VOR_WIDE_LOOPS void SurvivalDifferences(const double* __restrict decay, const double* __restrict prompt, double pw,
                                        int n, double* __restrict out) {
  for (int b = 0; b < n; ++b) {
    const double here = decay[b] + pw * prompt[b];
    const double next = decay[b + 1] + pw * prompt[b + 1];
    // Formed either way, so that the choice is a select and not a branch.
    const double difference = here - next;
    out[b] = std::fabs(next) <= 1e-20 ? 0.0 : difference;
  }
}

bool SamePromptInputs(const KernelWork::PromptInputs& a, const KernelWork::PromptInputs& b) {
  auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.Valid && b.Valid && same(a.Zero, b.Zero) && same(a.Calibr, b.Calibr) && same(a.ZeroShift, b.ZeroShift) &&
         same(a.Width, b.Width) && a.Start == b.Start && a.First == b.First && a.Last == b.Last && a.Table == b.Table;
}

struct CurveArgs {
  int Start, End, Last;
  bool Differences, Prompt, RightTail, LeftTail, Distort;
  double Tau, Sigma, Fwhm, TauLeft, TauRight;
};

VOR_WIDE_LOOPS void Curve(const ChannelGrid& base, const ErfcTable& table, int nbChan, double g, bool fixG,
           const CurveArgs& in, KernelWork& work, VecType& out);

// L: channel contents of (Gaussian - left tail), computed as an ordinary
// component on a time axis mirrored about zero and written back reversed.
void LeftTailCurve(const ChannelGrid& base, const ErfcTable& table, int nbChan,
                   const CurveArgs& in, KernelWork& work) {
  VecType& left = work.LeftTail;
  Clear(left, in.Start, in.Last + 2);
  const double fwhm = std::min(in.Fwhm, 50.0);
  const double z = base.Zero, w = base.Calibr, delta = base.ZeroShift;
  const int len = static_cast<int>(left.size());
  // Beyond the array the Gaussian has long ended; the cap keeps the mirrored
  // window inside the work arrays.
  const double hiPos = std::nearbyint(z + (2.0 * fwhm + delta) / w);
  const int iHi = static_cast<int>(std::clamp(hiPos, -2147483646.0, static_cast<double>(len - 1)));
  if (iHi <= in.Start) return;
  auto t = [&](int b) { return (b - z) * w - delta; };
  auto mirror = [&](int b) {
    return static_cast<int>(std::clamp(std::trunc(z + (delta - t(b)) / w), -2147483646.0,
                                       2147483646.0));
  };
  const int iLo = mirror(iHi);
  ChannelGrid grid = base;
  grid.Zero = z + 1 - iLo;
  grid.ZeroShift = t(iLo) + t(iHi) + delta;
  grid.Width = kFwhmToWidth * fwhm;
  const int mEnd = std::clamp(mirror(in.Start) + 1 - iLo + 2, iHi - in.Start + 1, len - 8);
  CurveArgs m{};
  m.Start = 1;
  m.End = mEnd;
  m.Last = mEnd + 5;
  m.Differences = true;
  m.Prompt = true;
  m.Tau = in.TauLeft;
  m.Fwhm = fwhm;
  VecType& r = work.Mirror;
  Curve(grid, table, nbChan, 0.0, true, m, work, r);
  const int iTop = std::min(iHi, len);
  for (int j = 0; iTop - 1 - j >= in.Start; ++j) left[iTop - 1 - j] = r[1 + j];
}

// Divided-difference form of a decay followed by the right tail; |tau - tauR|
// below 1e-5 is evaluated at tauR + 1e-5 so the quotient stays finite.
struct TailTau {
  double Tau, D;
};
TailTau RightTailTau(double tau, double tauRight) {
  double d = tau - tauRight;
  if (std::fabs(d) < 1e-5) return {tauRight + 1e-5, 1e-5};
  return {tau, d};
}

// One decay part with its tail transformation, into d over the window; adds
// weight x its prompt and left-tail weights to pw, lw.
VOR_WIDE_LOOPS void TailedDecay(const Window& win, const ErfcTable& table, const CurveArgs& in, double tau,
                 double weight, const VecType& sr, VecType& d, double& pw, double& lw) {
  double lambda = 1.0 / tau;
  TailTau tt{tau, 0};
  if (in.RightTail) {
    tt = RightTailTau(tau, in.TauRight);
    lambda = 1.0 / tt.Tau;
  }
  const int lo = win.Start, hi = win.Last + 1;
  Clear(d, lo - 1, hi + 1);
  ExpGaussSurvival(win, table, lambda, d);
  const double tr = in.TauRight, tl = in.TauLeft;
  if (in.RightTail && !in.LeftTail) {
    for (int b = lo; b <= hi; ++b) d[b] = (tt.Tau * d[b] - tr * sr[b]) / tt.D;
    pw += weight;
  } else if (in.LeftTail && !in.RightTail) {
    const double f = tau / (tau + tl);
    for (int b = lo; b <= hi; ++b) d[b] *= f;
    pw += weight * f;
    lw += weight * tl / (tau + tl);
  } else if (in.LeftTail && in.RightTail) {
    const double tu = tt.Tau;
    const double g = tu + tl, k = tr + tl;
    const double fd = tu * tu / g, fr = tr * tr / k;
    for (int b = lo; b <= hi; ++b) d[b] = (fd * d[b] - fr * sr[b]) / tt.D;
    pw += weight * (tu * tr + tl * (tu + tr)) / (g * k);
    lw += weight * tl * tl / (g * k);
  } else {
    pw += weight;
  }
}

VOR_WIDE_LOOPS void Curve(const ChannelGrid& base, const ErfcTable& table, int nbChan, double g, bool fixG,
           const CurveArgs& in, KernelWork& work, VecType& out) {
  const int clearTo = std::max(nbChan, in.End + 2);
  const double tau = std::clamp(in.Tau, 1e-5, 1000.0);
  const double lambda = 1.0 / tau;
  ChannelGrid grid = base;
  // A width of zero would make every boundary coordinate infinite.
  grid.Width = kFwhmToWidth * std::max(in.Fwhm, 1e-6);
  Window win;
  if (!OpenWindow(grid, in.Start, in.Last, lambda, win)) {
    Clear(out, 0, clearTo);
    return;
  }
  // Boundaries Start..Last + 1 are all written below; only the rest is cleared.
  Clear(out, 0, in.Start - 1);
  Clear(out, in.Last + 2, clearTo);

  // The mirrored left-tail run shares the prompt and decay arrays, so it goes
  // first.
  if (in.LeftTail) LeftTailCurve(grid, table, nbChan, in, work);
  const int lo = in.Start, hi = in.Last + 1;
  // A prompt part formed for the same resolution component and window is
  // taken as it stands.
  KernelWork::PromptInputs promptFor;
  promptFor.Valid = true;
  promptFor.Zero = win.Grid.Zero;
  promptFor.Calibr = win.Grid.Calibr;
  promptFor.ZeroShift = win.Grid.ZeroShift;
  promptFor.Width = win.Grid.Width;
  promptFor.Start = lo;
  promptFor.First = win.First;
  promptFor.Last = win.Last;
  promptFor.Table = &table;
  int slot = -1;
  for (int i = 0; i < kMaxEsg && slot < 0; ++i)
    if (SamePromptInputs(work.PromptFor[i], promptFor)) slot = i;
  const bool promptKept = in.Prompt && slot >= 0;
  if (slot < 0) {
    slot = work.NextPrompt;
    work.NextPrompt = (slot + 1) % kMaxEsg;
  }
  VecType& prompt = work.Prompts[slot];
  if (prompt.size() < work.Prompts[0].size()) prompt.assign(work.Prompts[0].size(), 0.0);
  if (!promptKept) {
    if (in.Prompt)
      std::fill(prompt.begin() + lo, prompt.begin() + hi + 2, 1.0);
    else
      Clear(prompt, lo, hi + 1);
  }

  VecType& sr = work.RightTail;
  if (in.RightTail) {
    Window rw;
    Clear(sr, lo - 1, hi + 1);
    const double tr = std::clamp(in.TauRight, 1e-5, 1000.0);
    if (OpenWindow(grid, in.Start, in.Last, 1.0 / tr, rw)) ExpGaussSurvival(rw, table, 1.0 / tr, sr);
  }

  if (in.Prompt && !promptKept) GaussSurvival(win, table, prompt);
  work.PromptFor[slot] = promptFor;
  work.PromptFor[slot].Valid = in.Prompt;

  double pw = 0, lw = 0;
  const VecType* decay = &work.Decay;
  if (in.Sigma >= kMinDispersion) {
    // ln(lambda) normal about ln(1/tau): 4-point Gauss-Legendre on each of
    // five intervals over +-6 sigma.
    static constexpr double kBreaks[6] = {-6, -3, -1, 1, 3, 6};
    static constexpr double kNodes[4] = {-0.86113631, -0.33998104, 0.33998104, 0.86113631};
    static constexpr double kWeights[4] = {0.34785484, 0.65214516, 0.65214516, 0.34785484};
    const double centre = std::log(lambda);
    const double logNorm = std::log(0.39894228 / in.Sigma);
    const double root2s = in.Sigma * std::sqrt(2.0);
    VecType& acc = work.Nodes;
    Clear(acc, lo - 1, hi + 1);
    for (int iv = 0; iv < 5; ++iv) {
      const double mid = centre + in.Sigma * (kBreaks[iv] + kBreaks[iv + 1]) / 2;
      const double half = in.Sigma * (kBreaks[iv + 1] - kBreaks[iv]) / 2;
      for (int n = 0; n < 4; ++n) {
        const double y = mid + half * kNodes[n];
        const double dq = (y - centre) / root2s;
        const double q = dq * dq;
        if (q >= 20) continue;
        const double weight = half * kWeights[n] * std::exp(logNorm - q);
        const double rate = std::exp(std::clamp(y, -80.0, 80.0));
        TailedDecay(win, table, in, 1.0 / rate, weight, sr, work.Decay, pw, lw);
        for (int b = lo; b <= hi; ++b) acc[b] += weight * work.Decay[b];
      }
    }
    decay = &acc;
  } else {
    TailedDecay(win, table, in, tau, 1.0, sr, work.Decay, pw, lw);
  }
  if (!in.LeftTail) pw = 1.0;

  // Survival, then channel contents.
  if (!in.Differences) {
    for (int b = lo; b <= hi; ++b) out[b] = (*decay)[b] + pw * prompt[b];
    return;
  }
  if (in.Last >= lo) SurvivalDifferences(decay->data() + lo, prompt.data() + lo, pw, in.Last - lo + 1, out.data() + lo);
  out[hi] = 0.0;
  if (in.LeftTail) {
    const VecType& left = work.LeftTail;
    for (int b = lo; b <= in.Last; ++b) out[b] += lw * left[b];
  }
  if (in.Distort) ApplyScaleDistortion(g, fixG, in.Start, in.End, out);
}

ChannelGrid GridOf(const TModelContext& ctx, double zeroShift) {
  ChannelGrid g;
  g.Zero = ctx.ZeroChan;
  g.Calibr = ctx.Calibr;
  g.ZeroShift = zeroShift;
  return g;
}

}  // namespace

void BuildErfcCorrectionTable(TModelContext& ctx) {
  BuildErfcCorrectionTable(ctx.ErfcTable);
  ctx.Work.PromptFor = ctx.InnerWork.PromptFor = {};
  ctx.ErfcTableBuilt = true;
}

int ChannelOfTime(const ChannelGrid& grid, double x) {
  double pos = (x * grid.Width + grid.Zero * grid.Calibr + grid.ZeroShift) / grid.Calibr;
  pos = std::clamp(pos, -2147483646.0, 2147483646.0);
  if (std::isnan(pos)) pos = 0;
  int b = static_cast<int>(pos);
  b = std::max(b, grid.Lower - 1);
  b = std::min(b, grid.Upper);
  return std::max(b, 0);
}

void ComponentCurve(const TModelContext& ctx, const ComponentCurveArgs& args, KernelWork& work, VecType& out) {
  CurveArgs in{};
  in.Start = std::max(args.Start, 1);
  in.End = args.End;
  in.Last = std::min(args.End + 5, ctx.LastChan);
  in.Differences = args.Differences;
  in.Prompt = args.PromptPart;
  in.RightTail = args.RightTailOn;
  in.LeftTail = args.LeftTailOn;
  in.Distort = args.Differences;
  in.Tau = args.Tau;
  in.Sigma = args.Sigma;
  in.Fwhm = args.Fwhm;
  in.TauLeft = args.TauLeft;
  in.TauRight = args.TauRight;
  Curve(GridOf(ctx, args.ZeroShift), ctx.ErfcTable, ctx.NbChan, ctx.Distort, ctx.FixDistort, in, work,
        out);
}

void ComponentCurve(const TModelContext& ctx, int start, int end, double tau, double sigma,
                    const TEsgComponent& esg, KernelWork& work, VecType& out) {
  ComponentCurve(ctx,
                 {.Start = start,
                  .End = end,
                  .RightTailOn = esg.RightTailOn,
                  .LeftTailOn = esg.LeftTailOn,
                  .Tau = tau,
                  .Sigma = sigma,
                  .ZeroShift = ctx.ZeroShift,
                  .Fwhm = esg.FWHM,
                  .TauLeft = esg.TauLeft,
                  .TauRight = esg.TauRight},
                 work, out);
}

void ApplyScaleDistortion(double g, bool fixed, int start, int end, VecType& out) {
  if (g == 0 && fixed) return;
  const int last = std::min<int>(end + 1, static_cast<int>(out.size()) - 2);
  for (int i = start - (start & 1); i <= last; i += 2) {
    if (i < 0) continue;
    const double v = g * out[i];
    out[i] -= v;
    out[i + 1] += v;
  }
}

void NormalizeFractions(int count, int ref, const OneBased<double, kMaxGroup>& raw,
                        const OneBased<bool, kMaxGroup>& fixed, OneBased<double, kMaxGroup>& out) {
  double a = std::fabs(raw[ref]);
  double f = 0;
  for (int i = 1; i <= count; ++i) {
    if (i == ref) continue;
    if (fixed[i]) {
      f += std::fabs(raw[i]);
    } else {
      a += std::fabs(raw[i]);
    }
  }
  double rest = 0;
  for (int i = 1; i <= count; ++i) {
    if (i == ref) continue;
    if (fixed[i]) {
      out[i] = std::fabs(raw[i]);
    } else {
      // All free weights zero: nothing to share, so they get nothing.
      out[i] = a > 0 ? std::fabs(raw[i]) / a * (100.0 - f) : 0.0;
    }
    rest += out[i];
  }
  out[ref] = 100.0 - rest;
}

void NormalizeEsgFractions(TModelContext& ctx) {
  const int n = std::clamp(ctx.NbESG, 0, kMaxEsg);
  if (n == 0) return;
  OneBased<double, kMaxGroup> raw{}, pct{};
  OneBased<bool, kMaxGroup> fixed{};
  for (int k = 1; k <= n; ++k) {
    raw[k] = ctx.Esg[k].Fraction;
    fixed[k] = ctx.Esg[k].FixFraction;
  }
  NormalizeFractions(n, 1, raw, fixed, pct);
  for (int k = 1; k <= n; ++k) ctx.Esg[k].FractionPct = pct[k];
}

void NormalizeComplexFractions(TComplexComponent& complex) {
  const int n = std::clamp(complex.NbCompx, 0, kMaxGroup);
  if (n == 0) return;
  NormalizeFractions(n, n, complex.Fract, complex.FixFract, complex.FractPct);
}

int CurveSlot(CurveSlotKind kind, int index) {
  return static_cast<int>(kind) * (kMaxGroup + 1) + index;
}

namespace {

constexpr int kCacheSlots = 3 * (kMaxGroup + 1) * kMaxEsg;

// out += weight x values over m channels; `fresh`: out is taken as 0 (the
// same bits as clearing it first) and not read.
VOR_WIDE_LOOPS void AddWeighted(double* out, const double* values, double weight, int m, bool fresh) {
  if (fresh) {
    for (int i = 0; i < m; ++i) out[i] = 0.0 + weight * values[i];
    return;
  }
  for (int i = 0; i < m; ++i) out[i] += weight * values[i];
}

// Every input of one per-ESG curve, for the bit-for-bit cache comparison.
int CurveKey(const TModelContext& ctx, int start, int end, double tau, double sigma, bool model,
             const TEsgComponent& esg, double* key) {
  int n = 0;
  auto put = [&](double v) { key[n++] = v; };
  put(start);
  put(end);
  put(tau);
  put(sigma);
  put(ctx.ZeroChan);
  put(ctx.ZeroShift);
  put(ctx.Calibr);
  put(ctx.Distort);
  put(ctx.FixDistort);
  put(ctx.LastChan);
  put(ctx.NbChan);
  put(esg.FWHM);
  put(esg.TauLeft);
  put(esg.TauRight);
  put(esg.LeftTailOn);
  put(esg.RightTailOn);
  put(model);
  if (model) {
    put(ctx.Trap.Trap);
    put(ctx.Trap.Dtm);
    put(ctx.Trap.ModelPar1);
    put(ctx.Trap.ModelPar2);
    put(ctx.Trap.FreeTau);
    put(ctx.Trap.GrainDiameter);
    for (int k = 1; k <= 3; ++k) put(ctx.Sample.Tau[k]);
  }
  return n;
}

}  // namespace

bool ResolutionSum(TModelContext& ctx, int start, int end, double tau, double sigma,
                   bool source, VecType& out, int slot) {
  const bool model = !source && ctx.TrapEsgCurve != nullptr;
  const bool cache = ctx.UseCurveCache && slot >= 0 && slot * kMaxEsg < kCacheSlots;
  const double zero = ctx.ZeroChan;
  const int nEsg = std::min(ctx.NbESG, kMaxEsg);
  VecType& curve = ctx.Work.Curve;
  auto compute = [&](const TEsgComponent& esg) {
    if (model) {
      ctx.TrapEsgCurve(ctx, start, end, esg, ctx.Work, curve);
    } else {
      ComponentCurve(ctx, start, end, tau, sigma, esg, ctx.Work, curve);
    }
  };
  if (!cache) {
    struct Restore {
      TModelContext& C;
      double Z;
      ~Restore() { C.ZeroChan = Z; }
    } restore{ctx, zero};
    Clear(out, start, end);
    for (int k = 1; k <= nEsg; ++k) {
      const TEsgComponent& esg = ctx.Esg[k];
      const double weight = esg.FractionPct / 100.0;
      if (weight == 0) continue;
      ctx.ZeroChan = zero + esg.Shift;
      compute(esg);
      for (int j = start; j <= end; ++j) out[j] += weight * curve[j];
    }
    return true;
  }

  if (ctx.CurveCache.size() < static_cast<std::size_t>(kCacheSlots)) ctx.CurveCache.resize(kCacheSlots);
  if (ctx.CurveSums.size() < static_cast<std::size_t>(kCacheSlots / kMaxEsg))
    ctx.CurveSums.resize(kCacheSlots / kMaxEsg);
  // Every per-ESG curve up to date in its cache entry first; then the sum,
  // unless it would be formed from exactly what the curve already holds.
  CurveSumRecord now;
  now.Out = &out;
  now.Start = start;
  now.End = end;
  now.Valid = true;
  {
    struct Restore {
      TModelContext& C;
      double Z;
      ~Restore() { C.ZeroChan = Z; }
    } restore{ctx, zero};
    for (int k = 1; k <= nEsg; ++k) {
      const TEsgComponent& esg = ctx.Esg[k];
      const double weight = esg.FractionPct / 100.0;
      now.Weights[k - 1] = weight;
      if (weight == 0) continue;
      ctx.ZeroChan = zero + esg.Shift;
      double key[32];
      const int n = CurveKey(ctx, start, end, tau, sigma, model, esg, key);
      CachedCurve& entry = ctx.CurveCache[slot * kMaxEsg + (k - 1)];
      if (!(entry.Valid && entry.Key.size() == static_cast<std::size_t>(n) &&
            std::memcmp(entry.Key.data(), key, n * sizeof(double)) == 0)) {
        compute(esg);
        // The computed array becomes the entry's; the entry's old one is the
        // next work array (no copy of the curve).
        const std::size_t size = curve.size();
        std::swap(entry.Values, curve);
        if (curve.size() != size) curve.assign(size, 0.0);
        entry.Key.assign(key, key + n);
        entry.Start = start;
        entry.End = end;
        entry.Valid = true;
        ++entry.Version;
      }
      now.Versions[k - 1] = entry.Version;
    }
  }
  CurveSumRecord& last = ctx.CurveSums[static_cast<std::size_t>(slot)];
  if (last.Valid && last.Out == now.Out && last.Start == start && last.End == end &&
      last.Versions == now.Versions &&
      std::memcmp(last.Weights.data(), now.Weights.data(), sizeof now.Weights) == 0)
    return false;
  bool fresh = true;
  for (int k = 1; k <= nEsg && end >= start; ++k) {
    const double weight = now.Weights[k - 1];
    if (weight == 0) continue;
    const double* values = ctx.CurveCache[slot * kMaxEsg + (k - 1)].Values.data();
    AddWeighted(out.data() + start, values + start, weight, end - start + 1, fresh);
    fresh = false;
  }
  if (fresh) Clear(out, start, end);
  last = now;
  return true;
}

void ForgetCurveSum(TModelContext& ctx, int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < ctx.CurveSums.size())
    ctx.CurveSums[static_cast<std::size_t>(slot)].Valid = false;
}

}  // namespace vor
