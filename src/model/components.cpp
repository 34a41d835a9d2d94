/*
 * Turns the intensities of a source group and a sample group into a small set of linear amplitude
 * parameters, and builds the model spectrum from them. One slot list, derived from the fixed flags
 * and the contribution mode, decides what each parameter means for packing, unpacking and the
 * coefficient matrix alike. The constraints fill in the dependent amplitudes, the matrix comes
 * from applying them to unit vectors, and component curves are then weighted into basis curves and
 * summed with the background. State lives in one TModelContext, so StartAmplitudes must run first,
 * and coefficients must precede curves, basis and spectrum.
 */
#include "model/components.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/wide_loops.h"
#include "model/resolution.h"

namespace vor {

namespace {

// Limit on the magnitude of running sums and curve values. It is far below the largest double,
// about 1.8e308, which leaves room for multiplying by an amplitude.
constexpr double kHuge = 1e200;

// What one linear amplitude parameter stands for.
enum class LinearKind : std::uint8_t { SourceGroup, SampleGroup, Total, SourceComp, SampleComp };
struct LinearSlot {
  LinearKind Kind;
  int K;  // component, for the per-component kinds
};
// The parameters in order: Slot[j] belongs to x[j] and to row j + 1 of the coefficients. Entries
// beyond kMaxLinear are dropped, so the array cannot overflow.
struct LinearSlots {
  LinearSlot Slot[kMaxLinear];
  int N = 0;
  void Add(LinearKind kind, int k = 0) {
    if (N < kMaxLinear) Slot[N++] = {kind, k};
  }
};

// `skip` leaves out one free component whose amplitude is derived from the others; its default 0
// skips none, since components count from 1.
void AddFree(LinearSlots& s, const TComponentGroup& g, LinearKind kind, int skip = 0) {
  for (int k = 1; k <= g.Count; ++k) {
    if (!g.FixInts[k] && k != skip) s.Add(kind, k);
  }
}

// The list is rebuilt from the flags on each call, so packing, unpacking and coefficients agree
// only while Present, AllFixed, FixInts, FixedContribution and DependentSource stay unchanged
// between them.
LinearSlots SlotsOf(const TModelContext& ctx) {
  LinearSlots s;
  const TComponentGroup& src = ctx.Source;
  const TComponentGroup& smp = ctx.Sample;
  if (!ctx.FixedContribution) {
    if (src.Present) {
      if (src.AllFixed) {
        s.Add(LinearKind::SourceGroup);
      } else {
        AddFree(s, src, LinearKind::SourceComp);
      }
    }
    if (smp.Present) {
      if (smp.AllFixed) {
        s.Add(LinearKind::SampleGroup);
      } else {
        AddFree(s, smp, LinearKind::SampleComp);
      }
    }
  } else if (src.AllFixed && smp.AllFixed) {
    s.Add(LinearKind::Total);
  } else if (src.AllFixed) {
    // The all-fixed group gets no slot: its total follows from the other group through the fixed
    // contribution.
    AddFree(s, smp, LinearKind::SampleComp);
  } else if (smp.AllFixed) {
    AddFree(s, src, LinearKind::SourceComp);
  } else {
    // Sample amplitudes come first, then the free source ones without the dependent one. Two free
    // source components and one free sample component give two parameters: sample 1, source 2.
    AddFree(s, smp, LinearKind::SampleComp);
    AddFree(s, src, LinearKind::SourceComp, ctx.DependentSource);
  }
  return s;
}

// Templated on the context so that packing can read through a const context while unpacking writes
// through the same mapping. An all-fixed group is reached through GroupAmplitude, so changing only
// its Ints does not reach the parameters.
template <class Ctx>
auto& AmplitudeOf(Ctx& ctx, const LinearSlot& slot) {
  switch (slot.Kind) {
    case LinearKind::SourceGroup: return ctx.Source.GroupAmplitude;
    case LinearKind::SampleGroup: return ctx.Sample.GroupAmplitude;
    case LinearKind::Total: return ctx.TotalAmplitude;
    case LinearKind::SourceComp: return ctx.Source.Ints[slot.K];
    case LinearKind::SampleComp: break;
  }
  return ctx.Sample.Ints[slot.K];
}

double Sum(const TComponentGroup& g) {
  double s = 0;
  for (int k = 1; k <= g.Count; ++k) s += g.Ints[k];
  return s;
}

double FreeSum(const TComponentGroup& g) {
  double s = 0;
  for (int k = 1; k <= g.Count; ++k) {
    if (!g.FixInts[k]) s += g.Ints[k];
  }
  return s;
}

// Fixed amplitudes of a group with free components, from its free sum.
double FillFixed(TComponentGroup& g) {
  // FreeFactor is 1 / (1 - fixed sum), so s * FreeFactor is the whole group's amplitude. With
  // fixed fractions 0.3 and 0.2 and a free sum of 500, the factor is 2 and the fixed amplitudes
  // become 300 and 200. The free sum is returned for linking the two groups.
  const double s = FreeSum(g);
  for (int k = 1; k <= g.Count; ++k) {
    if (g.FixInts[k]) g.Ints[k] = s * g.FixedFract[k] * g.FreeFactor;
  }
  return s;
}

void Scale(TComponentGroup& g, double amplitude) {
  for (int k = 1; k <= g.Count; ++k) g.Ints[k] = amplitude * g.FixedFract[k];
}

void ZeroGroup(TComponentGroup& g) {
  for (int k = 1; k <= g.Count; ++k) g.Ints[k] = 0;
}

// A group that carries no area has no amplitudes in the fit, but its fractions
// are kept: they are the group's percentages again at the end.
void SetAside(TComponentGroup& g) {
  // The sum is taken before ZeroGroup wipes the amplitudes. If it is 0 the values are stored
  // undivided.
  const double sum = Sum(g);
  for (int k = 1; k <= g.Count; ++k) g.FixedFract[k] = sum != 0 ? g.Ints[k] / sum : g.Ints[k];
  ZeroGroup(g);
}

// Normalises the group to fractions, derives its constants and spreads share * area over it. A
// fraction of 0.7 with share 0.8 and area 1e6 starts at 560000 counts. If the intensities sum to 0
// they are not divided, so zero fractions stay zero.
void StartGroup(TComponentGroup& g, double share, double area) {
  const double sum = Sum(g);
  if (sum != 0) {
    for (int k = 1; k <= g.Count; ++k) g.Ints[k] /= sum;
  }
  double fixedSum = 0;
  bool allFixed = g.Count > 0;
  for (int k = 1; k <= g.Count; ++k) {
    g.FixedFract[k] = g.Ints[k];
    if (g.FixInts[k]) {
      fixedSum += g.Ints[k];
    } else {
      allFixed = false;
    }
  }
  g.AllFixed = allFixed;
  if (allFixed) {
    g.FixedSum = 1;
    g.FreeFactor = 1;
  } else {
    g.FixedSum = fixedSum;
    // Fixed fractions filling the whole group leave the free ones nothing;
    // the cap keeps their amplitudes finite.
    g.FreeFactor = 1.0 / std::max(1.0 - fixedSum, 1e-12);
  }
  g.GroupAmplitude = share * area;
  for (int k = 1; k <= g.Count; ++k) g.Ints[k] = g.FixedFract[k] * share * area;
}

// Both ends are inclusive and clamped to the vector; an empty vector or a reversed range clears
// nothing.
void ClearRange(VecType& v, int from, int to) {
  from = std::max(from, 0);
  to = std::min<int>(to, static_cast<int>(v.size()) - 1);
  if (from <= to) std::fill(v.begin() + from, v.begin() + to + 1, 0.0);
}

// A column is unused only if it is exactly 0 in the rows of the current parameters, so the
// coefficients must be up to date.
bool ColumnUsed(const TModelContext& ctx, int column) {
  for (int j = 1; j <= ctx.NbLinear; ++j) {
    if (ctx.Coefficients[j][column] != 0) return true;
  }
  return false;
}

// Sigma may hold a value for an entry that is not dispersed; SigmaOn decides whether it counts.
double SampleSigma(const TComponentGroup& g, int k) { return g.SigmaOn[k] ? g.Sigma[k] : 0.0; }

// One component curve's share of a basis curve.
struct BasisTerm {
  const double* Curve;
  double Coef;
};

// b = (b or 0) + the shares of T terms in turn over m channels, a value taken
// as +-1e200 where the running sum is already beyond it: in one pass, each
// channel's sum with the steps it takes when the terms are added one by one.
template <int T, bool Fresh>
[[gnu::always_inline]] inline void AddBasisTerms(double* b, const BasisTerm* terms, int m) {
  for (int i = 0; i < m; ++i) {
    double sum = Fresh ? 0.0 : b[i];
    for (int u = 0; u < T; ++u) {
      double v = terms[u].Curve[i];
      // The test looks at the sum before this term is added, so the term that first crosses the
      // limit goes in unaltered and only later terms are replaced.
      if (std::fabs(sum) > kHuge) v = v < 0 ? -kHuge : kHuge;
      sum += terms[u].Coef * v;
    }
    b[i] = sum;
  }
}

// b = 0 + the shares of `count` terms, up to four in one pass.
VOR_WIDE_LOOPS void FormBasis(double* b, const BasisTerm* terms, int count, int m) {
  // Seven terms take one pass of four and one of three. Only the first pass starts from 0; later
  // ones continue from the sums stored in b, which keeps the order of additions.
  for (int at = 0; at < count; at += 4) {
    const int n = std::min(4, count - at);
    const BasisTerm* t = terms + at;
    const bool fresh = at == 0;
    switch (n) {
      case 1: fresh ? AddBasisTerms<1, true>(b, t, m) : AddBasisTerms<1, false>(b, t, m); break;
      case 2: fresh ? AddBasisTerms<2, true>(b, t, m) : AddBasisTerms<2, false>(b, t, m); break;
      case 3: fresh ? AddBasisTerms<3, true>(b, t, m) : AddBasisTerms<3, false>(b, t, m); break;
      default: fresh ? AddBasisTerms<4, true>(b, t, m) : AddBasisTerms<4, false>(b, t, m); break;
    }
  }
}

// One amplitude's share of the theoretical spectrum over m channels, with the
// same limits as the basis curves; `fresh`: t is taken as 0, `last`: the
// background is added after the share.
VOR_WIDE_LOOPS void TheoryTerm(double* t, const double* basis, double amplitude, double background, int m,
                               bool fresh, bool last) {
  if (basis == nullptr) {
    for (int i = 0; i < m; ++i) t[i] = 0.0 + background;
    return;
  }
  for (int i = 0; i < m; ++i) {
    double sum = fresh ? 0.0 : t[i];
    if (std::fabs(sum) > kHuge) sum = kHuge;
    double b = basis[i];
    if (std::fabs(b) > kHuge) b = b < 0 ? -kHuge : kHuge;
    // The basis value is limited before the multiplication, the product is not: a basis value of
    // 1e299 with amplitude 1e10 adds 1e210.
    const double share = sum + amplitude * b;
    t[i] = last ? share + background : share;
  }
}

}  // namespace

void DispersionToLogNormal(TComponentGroup& group) {
  for (int k = 1; k <= group.Count; ++k) {
    if (!group.SigmaOn[k]) continue;
    const double mean = group.Tau[k];
    // A zero mean would divide by zero below, so the spread is set to 0 and is not recovered on
    // the way back.
    if (mean == 0) {
      group.Sigma[k] = 0;
      continue;
    }
    // Mean 2.0 and spread 0.5 give a ratio of 0.25, a width of sqrt(ln 1.0625) = 0.2462 and a
    // centre of about 1.940. Applying this twice would convert already converted values.
    const double ratio = group.Sigma[k] / mean;
    const double sigma = std::sqrt(std::log(1.0 + ratio * ratio));
    group.Sigma[k] = sigma;
    group.Tau[k] = mean * std::exp(-sigma * sigma / 2);
  }
}

void DispersionFromLogNormal(TComponentGroup& group) {
  for (int k = 1; k <= group.Count; ++k) {
    if (!group.SigmaOn[k]) continue;
    const double sigma = group.Sigma[k];
    // The mean is formed from the old centre before Tau is overwritten, because the spread below
    // is a multiple of the mean, not of the centre.
    const double mean = group.Tau[k] * std::exp(sigma * sigma / 2);
    group.Tau[k] = mean;
    group.Sigma[k] = mean * std::sqrt(std::exp(sigma * sigma) - 1.0);
  }
}

// Run once per loaded set: it divides percentages in place, so a second call would treat
// amplitudes as percentages.
void StartAmplitudes(TModelContext& ctx) {
  TComponentGroup& src = ctx.Source;
  TComponentGroup& smp = ctx.Sample;
  double c = ctx.SourceContr / 100.0;
  if (src.Count <= 0) c = 0;
  ctx.SourceContr = c;
  for (int k = 1; k <= src.Count; ++k) src.Ints[k] /= 100.0;
  for (int k = 1; k <= smp.Count; ++k) smp.Ints[k] /= 100.0;
  src.Present = c != 0 && src.Count > 0;
  smp.Present = c != 1 && smp.Count > 0;
  // Requiring both groups present means c is neither 0 nor 1 here, so the ratios c / (1 - c) and
  // (1 - c) / c used by the constraints stay finite.
  ctx.FixedContribution = ctx.FixSourceContr && src.Present && smp.Present;

  const double area = ctx.TotalArea;
  if (src.Present) {
    StartGroup(src, c, area);
  } else {
    SetAside(src);
  }
  if (smp.Present) {
    StartGroup(smp, 1.0 - c, area);
  } else {
    SetAside(smp);
  }
  // The first free source component is chosen. This must be settled before the parameters are
  // counted, as the slot list leaves that component out.
  ctx.DependentSource = 0;
  if (src.Present && !src.AllFixed) {
    for (int k = 1; k <= src.Count; ++k) {
      if (!src.FixInts[k]) {
        ctx.DependentSource = k;
        break;
      }
    }
  }
  ctx.TotalAmplitude = area;

  ctx.NbLinear = LinearParameterCount(ctx);
  ctx.Linear = {};
  PackLinearParameters(ctx, {ctx.Linear.begin(), static_cast<std::size_t>(kMaxLinear)});
}

int LinearParameterCount(const TModelContext& ctx) { return SlotsOf(ctx).N; }

void PackLinearParameters(const TModelContext& ctx, std::span<double> x) {
  const LinearSlots s = SlotsOf(ctx);
  for (int j = 0; j < s.N && j < static_cast<int>(x.size()); ++j) x[j] = AmplitudeOf(ctx, s.Slot[j]);
}

void UnpackLinearParameters(TModelContext& ctx, std::span<const double> x) {
  const LinearSlots s = SlotsOf(ctx);
  for (int j = 0; j < s.N && j < static_cast<int>(x.size()); ++j) {
    // A negative trial value counts as its magnitude. The dependent source component is not a
    // parameter and so is not covered by this.
    AmplitudeOf(ctx, s.Slot[j]) = std::fabs(x[j]);
  }
}

void ApplyIntensityConstraints(TModelContext& ctx) {
  TComponentGroup& src = ctx.Source;
  TComponentGroup& smp = ctx.Sample;
  const double c = ctx.SourceContr;
  if (!src.Present) ZeroGroup(src);
  if (!smp.Present) ZeroGroup(smp);
  if (!ctx.FixedContribution) {
    for (TComponentGroup* g : {&src, &smp}) {
      if (!g->Present) continue;
      if (g->AllFixed) {
        Scale(*g, g->GroupAmplitude);
      } else {
        FillFixed(*g);
      }
    }
  } else if (src.AllFixed && smp.AllFixed) {
    Scale(src, c * ctx.TotalAmplitude);
    Scale(smp, (1.0 - c) * ctx.TotalAmplitude);
  } else if (src.AllFixed) {
    const double s = FillFixed(smp);
    // s * smp.FreeFactor is the sample total; the factor c / (1 - c) turns it into the source
    // total. For c = 0.2 the source gets 0.25 of the sample.
    Scale(src, c / (1.0 - c) * s * smp.FreeFactor);
  } else if (smp.AllFixed) {
    const double s = FillFixed(src);
    Scale(smp, (1.0 - c) / c * s * src.FreeFactor);
  } else {
    const double s = FillFixed(smp);
    const int dep = ctx.DependentSource;
    double others = 0;
    for (int k = 1; k <= src.Count; ++k) {
      if (!src.FixInts[k] && k != dep) others += src.Ints[k];
    }
    // The source total divided by src.FreeFactor is what its free components must sum to, and the
    // dependent one takes the remainder. With c = 0.2, nothing fixed, a sample amplitude of 1000
    // and the other source at 70, it is 250 - 70 = 180.
    if (dep >= 1) src.Ints[dep] = c / (1.0 - c) * s * smp.FreeFactor / src.FreeFactor - others;
    // Must follow the dependent amplitude, which is part of the free sum that the fixed ones scale
    // with.
    FillFixed(src);
  }
}

void IntensityCoefficients(TModelContext& ctx) {
  // The groups serve as scratch space below, so copies are kept and put back at the end.
  const TComponentGroup src = ctx.Source;
  const TComponentGroup smp = ctx.Sample;
  const double total = ctx.TotalAmplitude;
  const LinearSlots s = SlotsOf(ctx);
  ctx.NbLinear = s.N;
  ctx.Coefficients = {};
  for (int j = 1; j <= s.N; ++j) {
    ZeroGroup(ctx.Source);
    ZeroGroup(ctx.Sample);
    ctx.Source.GroupAmplitude = ctx.Sample.GroupAmplitude = ctx.TotalAmplitude = 0;
    // The constraints are linear in the parameters, so setting one to 1 and the rest to 0 yields
    // that parameter's row. A dependent source component can get a negative entry, such as -1 in
    // the row of another free source amplitude.
    AmplitudeOf(ctx, s.Slot[j - 1]) = 1.0;
    ApplyIntensityConstraints(ctx);
    for (int k = 1; k <= ctx.Source.Count; ++k) ctx.Coefficients[j][k] = ctx.Source.Ints[k];
    for (int k = 1; k <= ctx.Sample.Count; ++k) {
      ctx.Coefficients[j][SampleColumn(k)] = ctx.Sample.Ints[k];
    }
  }
  ctx.Source = src;
  ctx.Sample = smp;
  ctx.TotalAmplitude = total;
}

void ComponentCurves(TModelContext& ctx) {
  const int first = ctx.FirstChan, last = ctx.LastChan;
  // A component added since SizeWorkVectors gets its curve here; no sum can be
  // remembered for a curve that did not exist.
  auto sized = [&ctx](VecType& curve, int slot) -> VecType& {
    if (curve.size() < ctx.Theory.size()) {
      curve.assign(ctx.Theory.size(), 0.0);
      ForgetCurveSum(ctx, slot);
    }
    return curve;
  };
  for (int k = 1; k <= ctx.Source.Count; ++k) {
    const int slot = CurveSlot(CurveSlotKind::Source, k);
    VecType& curve = sized(ctx.SourceCurves[k], slot);
    if (ColumnUsed(ctx, k)) {
      if (ResolutionSum(ctx, first, last, ctx.Source.Tau[k], 0.0, true, curve, slot)) ctx.CurveChanged[k] = true;
    } else {
      ClearRange(curve, first, last);
      // The cleared curve no longer matches any remembered sum, so that memory must go too, or a
      // later reuse could keep zeros.
      ForgetCurveSum(ctx, slot);
      ctx.CurveChanged[k] = true;
    }
  }
  const TComponentGroup& smp = ctx.Sample;
  // Clamped to the sample count so that the sub-component loop stays within the listed entries.
  const int nbCompx = ctx.Complex.On ? std::clamp(ctx.Complex.NbCompx, 0, smp.Count) : 0;
  for (int k = 1; k <= smp.Count; ++k) {
    const int slot = CurveSlot(CurveSlotKind::Sample, k);
    VecType& curve = sized(ctx.SampleCurves[k], slot);
    bool changed = true;
    // Entries 2 to nbCompx belong to the complex component and are already contained in entry 1's
    // curve; their own curves are zeroed so they do not count twice.
    if (!ColumnUsed(ctx, SampleColumn(k)) || (k > 1 && k <= nbCompx)) {
      ClearRange(curve, first, last);
      ForgetCurveSum(ctx, slot);
    } else if (ctx.EtlaCurve != nullptr) {
      ForgetCurveSum(ctx, slot);
      ctx.EtlaCurve(ctx, k, first, last, curve);
    } else if (k == 1 && nbCompx > 0) {
      ForgetCurveSum(ctx, slot);
      // FractPct is read below and must first be brought up to date from the raw fractions.
      NormalizeComplexFractions(ctx.Complex);
      ClearRange(curve, first, last);
      for (int m = 1; m <= nbCompx; ++m) {
        const double p = ctx.Complex.FractPct[m] / 100.0;
        if (p == 0) continue;
        // The sub-components share one curve: none of them can keep its sum.
        const int sub = CurveSlot(CurveSlotKind::ComplexSub, m);
        ForgetCurveSum(ctx, sub);
        ResolutionSum(ctx, first, last, smp.Tau[m], SampleSigma(smp, m), false, ctx.SubCurve, sub);
        for (int ch = first; ch <= last; ++ch) curve[ch] += p * ctx.SubCurve[ch];
      }
    } else {
      changed = ResolutionSum(ctx, first, last, smp.Tau[k], SampleSigma(smp, k), false, curve, slot);
    }
    // Flags are only raised here; BuildBasisCurves lowers them once it has used them, so changes
    // from several calls accumulate.
    if (changed) ctx.CurveChanged[SampleColumn(k)] = true;
  }
}

void BuildBasisCurves(TModelContext& ctx) {
  const int first = ctx.FirstChan, last = ctx.LastChan;
  ComponentCurves(ctx);
  const int n = std::min(ctx.NbLinear, kMaxBasis);
  // A basis curve is formed anew unless its coefficients, the range and every
  // component curve it takes are those of its last forming.
  const bool sameFrame = ctx.UseCurveCache && ctx.BasisFirst == first && ctx.BasisLast == last &&
                         ctx.BasisCount == ctx.NbLinear;
  for (int j = 0; j < kMaxBasis; ++j) {
    const int row = j + 1;
    if (j < n && sameFrame) {
      bool same = true;
      for (int column = 1; column <= 2 * kMaxGroup && same; ++column) {
        const double coef = ctx.Coefficients[row][column];
        // -0.0 compares equal to 0.0, so the sign bit is checked separately and a change of sign
        // alone also causes a new forming.
        if (coef != ctx.BasisCoefficients[row][column] ||
            std::signbit(coef) != std::signbit(ctx.BasisCoefficients[row][column]))
          same = false;
        else if (coef != 0 && ctx.CurveChanged[column])
          same = false;
      }
      if (same) continue;
    }
    // Beyond the parameters a basis curve only needs clearing once.
    if (j >= n && sameFrame && !ctx.BasisUsed[j]) continue;
    // Raised for cleared curves as well as formed ones, so a reader of the version notices either
    // change.
    ++ctx.BasisVersion[j];
    ctx.BasisUsed[j] = false;
    if (j >= n) {
      ClearRange(ctx.Basis[j], first, last);
      continue;
    }
    // Formed from 0 as adding the curves one by one to a cleared curve would.
    std::array<BasisTerm, 2 * kMaxGroup> terms;
    int count = 0;
    auto take = [&](const VecType& curve, int column) {
      // Zero coefficients are left out, so unused curves cost no pass. Sources come before
      // samples, and that order fixes the rounding of the sum.
      const double coef = ctx.Coefficients[row][column];
      if (coef != 0) terms[count++] = {curve.data() + first, coef};
    };
    for (int k = 1; k <= ctx.Source.Count; ++k) take(ctx.SourceCurves[k], k);
    for (int k = 1; k <= ctx.Sample.Count; ++k) take(ctx.SampleCurves[k], SampleColumn(k));
    ctx.BasisUsed[j] = count > 0;
    if (count == 0)
      ClearRange(ctx.Basis[j], first, last);
    else if (last >= first)
      FormBasis(ctx.Basis[j].data() + first, terms.data(), count, last - first + 1);
  }
  // The frame and coefficients are recorded, and the change flags lowered, only after the loop,
  // because every basis curve compares against the previous state.
  ctx.BasisCoefficients = ctx.Coefficients;
  ctx.CurveChanged = {};
  ctx.BasisFirst = first;
  ctx.BasisLast = last;
  ctx.BasisCount = ctx.NbLinear;
}

void TheoreticalSpectrum(TModelContext& ctx) {
  const int n = std::min(ctx.NbLinear, kMaxBasis);
  const int first = std::max(ctx.FirstChan, 0), last = ctx.LastChan;
  // With an empty range Theory keeps its former contents.
  if (last < first) return;
  // Basis by basis over the channels, so that the channel loop vectorises;
  // each channel's sum takes the same steps in the same order: 0, the
  // amplitudes' shares in turn, the background.
  double* t = ctx.Theory.data() + first;
  const int m = last - first + 1;
  if (n == 0) {
    TheoryTerm(t, nullptr, 0, ctx.Backgr, m, true, true);
    return;
  }
  // With a single parameter the one call both starts from 0 and adds the background.
  for (int j = 1; j <= n; ++j)
    TheoryTerm(t, ctx.Basis[j - 1].data() + first, ctx.Linear[j], ctx.Backgr, m, j == 1, j == n);
}

// Only parameters feed the spectrum: editing the Ints of a fixed or dependent component has no
// effect here, since its share is derived again from the constraints.
void EvaluateModel(TModelContext& ctx) {
  ctx.NbLinear = LinearParameterCount(ctx);
  ctx.Linear = {};
  PackLinearParameters(ctx, {ctx.Linear.begin(), static_cast<std::size_t>(kMaxLinear)});
  IntensityCoefficients(ctx);
  BuildBasisCurves(ctx);
  TheoreticalSpectrum(ctx);
}

void IntensitiesToPercent(TModelContext& ctx, bool recomputeContribution) {
  TComponentGroup& src = ctx.Source;
  TComponentGroup& smp = ctx.Sample;
  // Both totals are taken before the loop below turns amplitudes into percentages. Starting at 25
  // % with the sample amplitudes tripled, the share becomes 0.25 / (0.25 + 2.25) = 0.1.
  const double a = src.Present ? Sum(src) : 0.0;
  const double b = smp.Present ? Sum(smp) : 0.0;
  if (a == 0) {
    ctx.SourceContr = 0;
  } else if (recomputeContribution) {
    ctx.SourceContr = a / (a + b);
  }
  for (TComponentGroup* g : {&src, &smp}) {
    if (!g->Present) {
      // FixedFract holds the fractions saved when the group was set aside, so 0.6 comes back as
      // 60.
      for (int k = 1; k <= g->Count; ++k) g->Ints[k] = g->FixedFract[k] * 100.0;
      continue;
    }
    const double sum = Sum(*g);
    if (sum == 0) continue;
    for (int k = 1; k <= g->Count; ++k) g->Ints[k] = g->Ints[k] / sum * 100.0;
  }
}

}  // namespace vor
