/*
 * Edits the sample rows in place, and fills, refreshes and checks the complex-component window.
 * Delete, join, split and move mark the affected rows in a mask, compute any new rows, and leave
 * it to Rebuild to drop the marked rows and append the new ones. Nothing is written until the last
 * refusal is past, so a refused call leaves its arguments as they were. A window goes from
 * FillComplexDialog through ApplyComplexRules, which computes the last fraction, to
 * CheckComplexDialog, which needs that fraction filled in.
 */
#include "params/components.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace vor {

namespace {

// Indexed by row number, so place 0 is unused and stays false. Numbers outside 1..Count are
// dropped and a repeat sets the same place again, which is why callers count the mask and not
// `chosen`.
std::vector<bool> ChosenMask(const SampleList& list, const std::vector<int>& chosen) {
  std::vector<bool> mask(static_cast<std::size_t>(list.Count) + 1, false);
  for (int k : chosen)
    if (k >= 1 && k <= list.Count) mask[static_cast<std::size_t>(k)] = true;
  return mask;
}

int CountChosen(const std::vector<bool>& mask) {
  return static_cast<int>(std::count(mask.begin(), mask.end(), true));
}

// Reads a row's text or names the field that is not a number.
struct RowReader {
  // Holds a meaningful outcome only once Failed is true.
  EditorOutcome Failure;
  bool Failed = false;

  double Read(const std::string& text, int row, const char* field) {
    // The first failure is kept and later reads return 0 unparsed, so a caller can read and sum
    // freely as long as it tests Failed before using any result.
    if (Failed) return 0;
    if (auto v = ParseNumber(text)) return *v;
    Failed = true;
    Failure = EditorOutcome::Focus(EditorPage::Sample, RowField("sample", row, field));
    return 0;
  }
};

// Writes back the unchosen rows in order, followed by `added`.
void Rebuild(SampleList& list, const std::vector<bool>& mask, const std::vector<ComponentRow>& added) {
  // The kept rows are copied out first because the list is overwritten below. Any reference into
  // the list shows different contents after this call, so callers finish reading their rows before
  // it.
  std::vector<ComponentRow> rows;
  for (int k = 1; k <= list.Count; ++k)
    if (!mask[static_cast<std::size_t>(k)]) rows.push_back(list.row(k));
  rows.insert(rows.end(), added.begin(), added.end());
  // Clears the places past the new count too, so no stale row is left behind there.
  list.Rows.fill(ComponentRow{});
  list.Count = static_cast<int>(rows.size());
  std::copy(rows.begin(), rows.end(), list.Rows.begin());
}

}  // namespace

// Parses no text, so rows holding something that is not a number can be deleted as well. An empty
// choice rebuilds the same rows.
EditorOutcome DeleteComponents(SampleList& list, const std::vector<int>& chosen) {
  Rebuild(list, ChosenMask(list, chosen), {});
  return EditorOutcome::Accept();
}

// The joined row has the summed intensity and intensity-weighted means. Intensities 60 and 40 with
// lifetimes 0.2 and 0.4 give (12 + 16) / 100 = 0.28.
EditorOutcome JoinComponents(SampleList& list, const std::vector<int>& chosen) {
  const auto mask = ChosenMask(list, chosen);
  if (CountChosen(mask) == 0) return EditorOutcome::Accept();
  RowReader in;
  double sumI = 0, sumIT = 0, sumIS = 0;
  bool dispersed = false;
  for (int k = 1; k <= list.Count; ++k) {
    if (!mask[static_cast<std::size_t>(k)]) continue;
    const ComponentRow& row = list.row(k);
    const double i = in.Read(row.Intensity, k, "intensity");
    const double t = in.Read(row.Lifetime, k, "lifetime");
    // A row that is not dispersed counts as 0 in the mean, and its leftover dispersion text is not
    // read, so it cannot block the join.
    const double s = row.Dispersed ? in.Read(row.Dispersion, k, "dispersion") : 0;
    sumI += i;
    sumIT += i * t;
    sumIS += i * s;
    dispersed = dispersed || row.Dispersed;
  }
  // Must come before the test of the sum: failed reads return 0 and could otherwise bring up the
  // message about missing intensity.
  if (in.Failed) return in.Failure;
  // The means divide by the summed intensity; "Nan" texts would replace the rows.
  if (sumI == 0)
    return EditorOutcome::Message(EditorPage::Sample, "", "The chosen components have no intensity to join");
  ComponentRow joined;
  joined.Intensity = Str(sumI, 7, 3);
  joined.Lifetime = Str(sumIT / sumI, 8, 4);
  joined.Dispersion = Str(sumIS / sumI, 8, 4);
  joined.Dispersed = dispersed;
  Rebuild(list, mask, {joined});
  return EditorOutcome::Accept();
}

EditorOutcome SplitComponent(SampleList& list, int row) {
  if (row < 1 || row > list.Count) return EditorOutcome::Accept();
  // With this limit a split ends with at most 8 rows, which fit the list's 10 places.
  if (list.Count >= kMaxSampleRows)
    return EditorOutcome::Message(EditorPage::Sample, RowField("sample", row, "lifetime"),
                                  "A split needs a free row: at most 8 sample components are allowed");
  const ComponentRow& old = list.row(row);
  RowReader in;
  const double i = in.Read(old.Intensity, row, "intensity");
  const double t = in.Read(old.Lifetime, row, "lifetime");
  // Read only to refuse a bad text; the halves take over the text itself.
  if (old.Dispersed) in.Read(old.Dispersion, row, "dispersion");
  if (in.Failed) return in.Failure;
  // The share of the shorter row is 0/0 then, and the intensity would be lost.
  if (t == 0)
    return EditorOutcome::Message(EditorPage::Sample, RowField("sample", row, "lifetime"),
                                  "A component with a lifetime of 0 cannot be split");

  // The new lifetimes are t/√3 and t·√3, a factor of 3 apart with t as their geometric mean. The
  // share f comes to about 0.366 for any t, so intensity 100 at 0.3 becomes 36.6025 at 0.1732 and
  // 63.3975 at 0.5196.
  const double t1 = t / std::sqrt(3.0);
  const double t2 = 3.0 * t1;
  const double f = (t - t1) / (t2 - t1);
  ComponentRow a, b;
  a.Intensity = Str(f * i, 8, 4);
  a.Lifetime = Str(t1, 8, 4);
  b.Intensity = Str((1 - f) * i, 8, 4);
  b.Lifetime = Str(t2, 8, 4);
  a.Dispersed = b.Dispersed = old.Dispersed;
  if (old.Dispersed) a.Dispersion = b.Dispersion = old.Dispersion;
  std::vector<bool> mask(static_cast<std::size_t>(list.Count) + 1, false);
  mask[static_cast<std::size_t>(row)] = true;
  Rebuild(list, mask, {a, b});
  return EditorOutcome::Accept();
}

EditorOutcome MoveToSource(SampleList& list, SourcePage& source, const std::vector<int>& chosen) {
  // Tested first, so an occupied source is refused even when no row is chosen.
  if (source.Count != 0)
    return EditorOutcome::Message(EditorPage::Sample, "", kMoveForbiddenMessage);
  const auto mask = ChosenMask(list, chosen);
  const int n = CountChosen(mask);
  if (n == 0) return EditorOutcome::Accept();
  if (n > kMaxSourceRows)
    return EditorOutcome::Message(EditorPage::Sample, "",
                                  "At most 5 components can be moved to the source");
  RowReader in;
  std::vector<double> ints;
  double sum = 0;
  for (int k = 1; k <= list.Count; ++k) {
    if (!mask[static_cast<std::size_t>(k)]) continue;
    const double i = in.Read(list.row(k).Intensity, k, "intensity");
    // Only checks that the lifetime is a number; its text is copied unchanged further down.
    in.Read(list.row(k).Lifetime, k, "lifetime");
    ints.push_back(i);
    sum += i;
  }
  if (in.Failed) return in.Failure;
  if (sum == 0)
    return EditorOutcome::Message(EditorPage::Sample, "",
                                  "The chosen components have no intensity to move to the source");

  source.Count = n;
  // The contribution is the moved intensity as it stood in the sample, while the source rows are
  // rescaled to add up to 100. Rows of 15 and 5 give a contribution of 20 and intensities of 75
  // and 25.
  source.Contribution = {Str(sum, 8, 4), true};
  source.Rows.fill(SourceRow{});
  // j counts the moved rows from 0 and walks `ints` in the order the first loop filled it, so both
  // loops must skip the same rows.
  int j = 0;
  for (int k = 1; k <= list.Count; ++k) {
    if (!mask[static_cast<std::size_t>(k)]) continue;
    SourceRow& s = source.row(j + 1);
    s.Intensity = Str(100 * ints[static_cast<std::size_t>(j)] / sum, 8, 4);
    s.Lifetime = list.row(k).Lifetime;
    s.FixIntensity = s.FixLifetime = true;
    ++j;
  }
  // Comes last because the loop above still takes lifetimes from the list.
  Rebuild(list, mask, {});
  return EditorOutcome::Accept();
}

void SortByLifetime(SampleList& list) {
  std::vector<double> tau(static_cast<std::size_t>(list.Count) + 1, 0);
  for (int k = 1; k <= list.Count; ++k)
    tau[static_cast<std::size_t>(k)] = ParseNumber(list.row(k).Lifetime).value_or(0);
  // The exchange order of the window, so equal lifetimes keep their places.
  for (int a = 1; a < list.Count; ++a)
    for (int b = a + 1; b <= list.Count; ++b)
      if (tau[static_cast<std::size_t>(a)] > tau[static_cast<std::size_t>(b)]) {
        std::swap(list.row(a), list.row(b));
        // The keys move with their rows; otherwise later comparisons would use another row's
        // lifetime.
        std::swap(tau[static_cast<std::size_t>(a)], tau[static_cast<std::size_t>(b)]);
      }
}

ComplexDialog FillComplexDialog(const TParamRecord& r) {
  ComplexDialog d;
  d.Count = std::clamp(static_cast<int>(r.NbCompx), 2, kMaxComplexItems);
  // Zero and negative values show as an empty field.
  const auto text = [](double x, int w) { return x > 0 ? Str(x, w, 3) : std::string(); };
  for (int k = 1; k <= d.Count; ++k) {
    ComponentRow& it = d.item(k);
    it.Intensity = text(r.CompxFract[k], 6);
    it.Lifetime = text(r.CompxTau[k], 7);
    it.Dispersion = text(r.CompxSigma[k], 6);
    it.FixIntensity = r.FixCompxFract[k];
    it.FixLifetime = r.FixCompxTau[k];
    it.Dispersed = r.CompxSigmaOn[k];
    it.FixDispersion = it.Dispersed && r.FixCompxSigma[k];
  }
  return d;
}

void ApplyComplexRules(ComplexDialog& d) {
  // Items beyond the count are only hidden: raising the count again shows them
  // as they were typed.
  d.Count = std::clamp(d.Count, 2, kMaxComplexItems);
  double sum = 0;
  for (int k = 1; k < d.Count; ++k) {
    const auto f = ParseNumber(d.item(k).Intensity);
    // While an earlier fraction is not a number there is no rest to compute, and the last field
    // keeps its text.
    if (!f) return;
    sum += *f;
  }
  ComponentRow& last = d.item(d.Count);
  last.Intensity = Str(100 - sum, 6, 3);
  // Compares the rounded text, so a rest of 0.0004, written as 0.000, also counts as 0.
  if (ParseNumber(last.Intensity) == 0.0) {
    last.Intensity.clear();
    d.item(d.Count - 1).Intensity.clear();
  }
}

ComplexItemControls ComplexItemControlsOf(const ComplexDialog& d, int k) {
  // For an item that is not shown the other flags keep their defaults, so Shown has to be looked
  // at first.
  ComplexItemControls c;
  const int count = std::clamp(d.Count, 2, kMaxComplexItems);
  if (k < 1 || k > count) return c;
  c.Shown = true;
  c.FractionEditable = c.FixFractionEnabled = k < count;
  c.DispersionShown = d.item(k).Dispersed;
  return c;
}

bool ComplexShowsDispersion(const ComplexDialog& d) {
  // Clamps by itself because the dialog is const here and may not have been refreshed since its
  // count changed.
  for (int k = 1; k <= std::clamp(d.Count, 2, kMaxComplexItems); ++k)
    if (d.item(k).Dispersed) return true;
  return false;
}

// Needs Count in 2..5, as ApplyComplexRules leaves it, because the loop uses it directly as the
// item range. The first problem found is the one reported.
EditorOutcome CheckComplexDialog(const ComplexDialog& d) {
  const auto name = [](int k, const char* f) { return RowField("complex.items", k, f); };
  double sum = 0;
  for (int k = 1; k <= d.Count; ++k) {
    const ComponentRow& it = d.item(k);
    const auto f = ParseNumber(it.Intensity);
    if (!f) return EditorOutcome::Focus(EditorPage::Complex, name(k, "fraction"));
    const auto t = ParseNumber(it.Lifetime);
    if (!t) return EditorOutcome::Focus(EditorPage::Complex, name(k, "lifetime"));
    double s = 0;
    if (it.Dispersed) {
      const auto v = ParseNumber(it.Dispersion);
      if (!v) return EditorOutcome::Focus(EditorPage::Complex, name(k, "dispersion"));
      s = *v;
    }
    // The last fraction is the rest of 100 %: the sum's message below speaks of it.
    const IntensityLimit fraction = k == d.Count     ? IntensityLimit::None
                                    : it.FixIntensity ? IntensityLimit::NotNegative
                                                       : IntensityLimit::Percent;
    // Has to precede the comparison below: it refuses a lifetime of 0, which an item without
    // dispersion (s = 0) would otherwise fail as a dispersion error.
    if (auto o = RowLimits(EditorPage::Complex, "complex.items", k, it, "fraction", fraction)) return *o;
    if (s >= *t)
      return EditorOutcome::Message(EditorPage::Complex, name(k, "dispersion"), DispersionMessage(k));
    if (k < d.Count) sum += *f;
  }
  // The last fraction is left out of the sum, so a sum above 100 means a negative rest: 70 and 50
  // leave -20. A fixed fraction of 120 passes its own limit and is caught here.
  if (sum > 100)
    return EditorOutcome::Message(EditorPage::Complex, name(d.Count, "fraction"),
                                  kLastContributionMessage);
  return EditorOutcome::Accept();
}

}  // namespace vor
