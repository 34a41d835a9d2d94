/*
 * Turns a parameter record into a grid where a parameter is fixed, global or local for a series,
 * and carries the global ones to and from a search. Show builds the rows, clicks change their
 * marks, and Ok parses the cells back into the record and lists the globals. PackGlobals copies
 * the listed values into the search's vector, and ApplyGlobals writes such a vector into a record.
 * Both walk PackingOrder, so an entry's position is its link to a parameter. ApplyGlobals also
 * starts from group values that Ok remembered, so Ok must have succeeded first.
 */
#include "series/series_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/error.h"
#include "base/text.h"

namespace vor {

namespace {

using Q = SeriesQuantity;

std::string N(int k) { return std::to_string(k); }

// These two may be negative, so the grid and the search keep their sign. Other quantities are
// shown and packed as magnitudes.
bool IsShift(Q q) { return q == Q::Shift || q == Q::Zero; }

// Slot counts are stored as doubles; a plain cast would turn 1.9999 into 1.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// ETLA slot layout of a record: Ps slots, then localising, then plain e+.
struct EtlaSlots {
  // Slots count from 1 in this order. With Ps = 1 and Loc = 2, the localising components sit in
  // slots 2 and 3 and the first plain one in slot 4.
  int Kind, Ps, Loc, Plain;
};
EtlaSlots SlotsOf(const TParamRecord& r) {
  return {r.EtlaKind(), Round(r.StoredPsSlots()), Round(r.StoredLocalizingSlots()), Round(r.StoredPlainSlots())};
}

// Parses a Value cell: the whole text (blanks around it aside) must be a number.
std::optional<double> ParseValue(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  // from_chars takes a minus sign but refuses a plus sign, so the latter is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text left over, as in 1.5x, fails the end check. isfinite turns away inf and nan, which
  // from_chars accepts.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

constexpr int GroupIndex(SeriesGroup g) { return static_cast<int>(g); }

// The group's member arrays in the record and in the settings' remembered copy;
// member 0 is the dependent one.
struct GroupArrays {
  int Count = 0;
  // The pointers are null for a group without such arrays, where Count is 0, so callers must test
  // the group before following them.
  D15* Values = nullptr;
  D15* Devs = nullptr;
  D15* Remembered = nullptr;
  Q Quantity{};
};

// The group arrays as they stood at Ok, copied per call so that files fitted
// side by side share no mutable state.
struct Remembered {
  // There is no copy of the complex intensities, because ApplyGlobals does not rescale group B.
  D15 Ints, SourceInts, EsgFract;
};

// The result points into r and m, so it is valid while both live, and writing through it changes
// them.
GroupArrays ArraysOf(SeriesGroup g, TParamRecord& r, Remembered& m) {
  switch (g) {
    case SeriesGroup::A:
      return {r.NbComp, &r.Ints, &r.DevInts, &m.Ints, Q::SampleInt};
    case SeriesGroup::C:
      return {r.NbSource, &r.SourceInts, &r.DevSourceInts, &m.SourceInts, Q::SourceInt};
    case SeriesGroup::D:
      return {r.NbESG, &r.ESGFract, &r.DevESGFract, &m.EsgFract, Q::Fract};
    default:
      return {};
  }
}

bool IsEtlaIntensity(Q q) {
  return q == Q::EtlaPsInt || q == Q::EtlaTiedInt || q == Q::EtlaLocInt || q == Q::EtlaPlainInt;
}

}  // namespace

SeriesGroup GroupOf(SeriesQuantity q) {
  // The ETLA intensities belong to group A because they occupy the same Ints array as the sample
  // intensities.
  if (q == Q::SampleInt || IsEtlaIntensity(q)) return SeriesGroup::A;
  if (q == Q::CompxInt) return SeriesGroup::B;
  if (q == Q::SourceInt) return SeriesGroup::C;
  if (q == Q::Fract) return SeriesGroup::D;
  return SeriesGroup::None;
}

namespace {

// The value, fixed flag and deviation fields of one parameter.
struct SeriesField {
  double* Value;
  std::uint8_t* Fix;
  double* Dev;
};

// One field can serve several quantities: Tau holds sample and ETLA lifetimes, and ModelPar1 is
// either Kappa1 or Alpha. An id therefore has a meaning only together with the record's model.
// Quantities with a single field ignore K.
SeriesField FieldOf(TParamRecord& r, SeriesParamId id) {
  const int k = id.K;
  switch (id.Quantity) {
    case Q::SampleInt: case Q::EtlaPsInt: case Q::EtlaTiedInt: case Q::EtlaLocInt: case Q::EtlaPlainInt:
      return {&r.Ints[k], &r.FixInts[k], &r.DevInts[k]};
    case Q::SampleTau: case Q::EtlaPsTauInf: case Q::EtlaLocTauInf: case Q::EtlaPlainTau:
      return {&r.Tau[k], &r.FixTau[k], &r.DevTau[k]};
    case Q::SampleSigma: case Q::EtlaPsRelax: case Q::EtlaLocRelax:
      return {&r.Sigma[k], &r.FixSigma[k], &r.DevSigma[k]};
    case Q::EtlaEthaInf: return {&r.EthaInf(), &r.FixEthaInf(), &r.DevEthaInf()};
    case Q::EtlaEtha0: return {&r.Etha0(), &r.FixEtha0(), &r.DevEtha0()};
    case Q::EtlaIoIp: return {&r.IoIp(), &r.FixIoIp(), &r.DevIoIp()};
    case Q::EtlaPhase2Fract: return {&r.SecondPhase(), &r.FixSecondPhase(), &r.DevSecondPhase()};
    case Q::EtlaPhase2Tau: return {&r.SecondPhaseTau(), &r.FixSecondPhaseTau(), &r.DevSecondPhaseTau()};
    case Q::CompxContr: return {&r.CompxContr, &r.FixCompxContr, &r.DevCompxContr};
    case Q::CompxInt: return {&r.CompxFract[k], &r.FixCompxFract[k], &r.DevCompxFract[k]};
    case Q::CompxTau: case Q::EtlaPsTau0: case Q::EtlaLocTau0:
      return {&r.CompxTau[k], &r.FixCompxTau[k], &r.DevCompxTau[k]};
    case Q::CompxSigma: return {&r.CompxSigma[k], &r.FixCompxSigma[k], &r.DevCompxSigma[k]};
    case Q::SourceContr: return {&r.SourceContr, &r.FixSourceContr, &r.DevSourceContr};
    case Q::SourceInt: return {&r.SourceInts[k], &r.FixSourceInts[k], &r.DevSourceInts[k]};
    case Q::SourceTau: return {&r.SourceTau[k], &r.FixSourceTau[k], &r.DevSourceTau[k]};
    case Q::Kappa1: case Q::Alpha: return {&r.ModelPar1, &r.FixModelPar1, &r.DevModelPar1};
    case Q::Kappa2: case Q::LPlus: return {&r.ModelPar2, &r.FixModelPar2, &r.DevModelPar2};
    case Q::FreeTau: return {&r.FreeTau, &r.FixFreeTau(), &r.DevFreeTau()};
    case Q::Fwhm: return {&r.FWHM[k], &r.FixFWHM[k], &r.DevFWHM[k]};
    case Q::Shift: return {&r.ESGShift[k], &r.FixESGShift[k], &r.DevESGShift[k]};
    case Q::Fract: return {&r.ESGFract[k], &r.FixESGFract[k], &r.DevESGFract[k]};
    case Q::TauLeft: return {&r.TauLeft(k), &r.FixTauLeft(k), &r.DevTauLeft(k)};
    case Q::TauRight: return {&r.TauRight(k), &r.FixTauRight(k), &r.DevTauRight(k)};
    case Q::Zero: return {&r.Zero, &r.FixZero, &r.DevZero};
    // Leaves the switch for the return below, which serves the background and gives the function a
    // return on every path.
    case Q::Backgr: break;
  }
  return {&r.Backgr, &r.FixBackgr, &r.DevBackgr};
}

}  // namespace

// These return references into r for reading and writing alike, so code that holds a const record
// has to copy it first.
double& SeriesValue(TParamRecord& r, SeriesParamId id) { return *FieldOf(r, id).Value; }
std::uint8_t& SeriesFixFlag(TParamRecord& r, SeriesParamId id) { return *FieldOf(r, id).Fix; }
double& SeriesDeviation(TParamRecord& r, SeriesParamId id) { return *FieldOf(r, id).Dev; }

// Mean of a log-normal distribution with median tau0: 0.4 with sigma 0.2 gives 0.4 * exp(0.02) =
// 0.408.
double DispersedMean(double tau0, double sigma) { return tau0 * std::exp(sigma * sigma / 2); }

// Standard deviation of the same distribution: 0.408 * sqrt(exp(0.04) - 1) = 0.082.
double DispersedDeviation(double tau0, double sigma) {
  return DispersedMean(tau0, sigma) * std::sqrt(std::fabs(std::exp(sigma * sigma) - 1));
}

const std::vector<std::string>& SeriesExplanation() {
  static const std::vector<std::string> text = {
      "Every parameter of the set is one of three kinds for the series:",
      "Fixed: a constant common to all spectra, the value in the Value column.",
      "Global: a variable common to all spectra, one value fitted to all of them at once.",
      "Both cells empty: a local variable, fitted for every spectrum on its own.",
      "The intensities of the sample components, of the complex sub-components and of the "
      "source components, and the fractions of the resolution components, are linear groups: "
      "the parameters of one group must be all local or all global (all Fixed for a global "
      "constant, all Global for a global variable). A click on a Global cell switches the "
      "whole group; the first member of a global group is then given by 100 % minus the others.",
      "add exp. spectra: the spectra are shifted by the fractional part of their fitted peak "
      "position, summed aligned on their peaks, and the sum is saved as a spectrum file.",
  };
  return text;
}

// ---------------------------------------------------------------------------
// Grid

void SeriesSettings::AddRow(const TParamRecord& r, SeriesParamId id, std::string name,
                            std::string key, double shown) {
  SeriesGridRow row;
  row.Id = id;
  row.Name = std::move(name);
  row.Key = std::move(key);
  // Ok reads this text back, so a value is rounded to six decimals by passing through the grid:
  // 0.1234567 returns as 0.123457.
  row.Value = Str(IsShift(id.Quantity) ? shown : std::fabs(shown), 15, 6);
  TParamRecord copy = r;
  // The Global cell starts empty. Ok sets the fixed flag for global parameters too, so a record
  // shown again after Ok presents them as Fixed.
  row.Fixed = SeriesFixFlag(copy, id) != 0 ? std::string(kYesCell) : std::string();
  row.Group = GroupOf(id.Quantity);
  const int g = GroupIndex(row.Group);
  const int index = static_cast<int>(rows_.size());
  if (row.Group != SeriesGroup::None) {
    // First and Last bound the group, which works only if its rows are added one after another,
    // since ClickGlobal switches all that lies between them.
    if (groupRows_[g].First < 0) groupRows_[g].First = index;
    groupRows_[g].Last = index;
  }
  rows_.push_back(std::move(row));
}

void SeriesSettings::AddValueRow(const TParamRecord& r, SeriesParamId id, std::string name, std::string key) {
  TParamRecord c = r;
  AddRow(r, id, std::move(name), std::move(key), SeriesValue(c, id));
}

void SeriesSettings::Show(const TParamRecord& r, bool dispersedInternal) {
  rows_.clear();
  // Must be reset together with the rows: AddRow sets First only while it is negative, so an old
  // range would survive into the new grid.
  groupRows_.fill({});
  AddExpSpectra = false;
  const ModelKind kind = ModelKindOf(r);
  if (kind == ModelKind::Etla)
    ShowEtlaRows(r);
  else
    ShowComponentRows(r, kind != ModelKind::None, dispersedInternal);
  ShowSourceRows(r);
  ShowModelRows(r);
  ShowResolutionRows(r);
}

// The ETLA model's intensities, Ps quantities and e+ lifetimes.
void SeriesSettings::ShowEtlaRows(const TParamRecord& r) {
  auto add = [&](Q q, int k, std::string name, std::string key) {
    AddValueRow(r, {q, k}, std::move(name), std::move(key));
  };
  const EtlaSlots s = SlotsOf(r);
  const int loc0 = s.Ps, plain0 = s.Ps + s.Loc;
  // A single component makes up the whole intensity, so there is nothing to choose and no row.
  if (r.NbComp > 1) {
    if (s.Kind != 4) add(Q::EtlaPsInt, 1, "INTENSITY of Ps comp.", "ps_int");
    if (s.Kind == 2 || s.Kind == 3)
      add(Q::EtlaTiedInt, 2, "INTENSITY of e+ comp. (tau=Ps tau(0)) ", "tied_int");
    for (int k = 1; k <= s.Loc; ++k)
      add(Q::EtlaLocInt, loc0 + k, "INT. of localazing e+ comp. no. " + N(k), "loc" + N(k) + "_int");
    for (int k = 1; k <= s.Plain; ++k)
      add(Q::EtlaPlainInt, plain0 + k, "INTENSITY of e+ comp. no. " + N(k), "eplus" + N(k) + "_int");
  }
  if (s.Kind != 4) {
    add(Q::EtlaPsTauInf, 1, "The Ps pick-off lifetime(inf)", "ps_tau_inf");
    add(Q::EtlaPsTau0, 1, "The Ps pick-off lifetime(0)", "ps_tau0");
    add(Q::EtlaPsRelax, 1, "The relaxation time 1/gamma", "ps_relax");
    // The indices 5 to 9 select no field, as FieldOf ignores K for these quantities. They must
    // equal those in PackingOrder, because IsGlobal looks for the same id.
    add(Q::EtlaEthaInf, 5, "e - e+ contact dens. (inf) ", "etha_inf");
    add(Q::EtlaEtha0, 6, "e - e+ contact dens. (0) ", "etha0");
    add(Q::EtlaIoIp, 7, "o-Ps/p-Ps population ratio", "io_ip");
  }
  if (s.Kind == 1 || s.Kind == 3) {
    add(Q::EtlaPhase2Fract, 8, "fraction of the 2-nd phase", "phase2_fract");
    add(Q::EtlaPhase2Tau, 9, "the Ps lifetime in the 2-nd phase", "phase2_tau");
  }
  for (int k = 1; k <= s.Loc; ++k) {
    add(Q::EtlaLocTauInf, loc0 + k, "LT(inf) of localazing e+ comp. no. " + N(k), "loc" + N(k) + "_tau_inf");
    add(Q::EtlaLocTau0, loc0 + k, "LT(0) of localazing e+ comp. no. " + N(k), "loc" + N(k) + "_tau0");
    add(Q::EtlaLocRelax, loc0 + k, "Relaxation time of e+ comp. no. " + N(k), "loc" + N(k) + "_relax");
  }
  for (int k = 1; k <= s.Plain; ++k)
    add(Q::EtlaPlainTau, plain0 + k, "Lifetime of e+ comp. no. " + N(k), "eplus" + N(k) + "_tau");
}

// The sample's (and the complex's) intensities, lifetimes and dispersions;
// a trapping model gives the intensities itself, so they get no rows.
void SeriesSettings::ShowComponentRows(const TParamRecord& r, bool trapping, bool dispersedInternal) {
  auto add = [&](Q q, int k, std::string name, std::string key) {
    AddValueRow(r, {q, k}, std::move(name), std::move(key));
  };
  if (!trapping && r.NbComp > 1)
    for (int k = 1; k <= r.NbComp; ++k)
      add(Q::SampleInt, k, "INTENSITY of sample comp. no. " + N(k), "int" + N(k));
  for (int k = 1; k <= r.NbComp; ++k) {
    double shown = r.Tau[k];
    // With dispersedInternal the grid shows the mean instead of tau0. Ok stores the shown figure
    // unconverted, so the Tau field holds the mean after it.
    if (dispersedInternal && k <= 14 && r.SigmaOn[k]) shown = DispersedMean(r.Tau[k], r.Sigma[k]);
    AddRow(r, {Q::SampleTau, k}, "LIFETIME of sample comp. no. " + N(k), "tau" + N(k), shown);
  }
  // Dispersions are looked at for components 1 to 14, so a fifteenth gets a lifetime row but no
  // sigma row.
  for (int k = 1; k <= r.NbComp && k <= 14; ++k) {
    if (!r.SigmaOn[k]) continue;
    const double shown = dispersedInternal ? DispersedDeviation(r.Tau[k], r.Sigma[k]) : r.Sigma[k];
    AddRow(r, {Q::SampleSigma, k}, "SIGMA of sample comp. no. " + N(k), "sigma" + N(k), shown);
  }
  if (r.ComplexOn) {
    add(Q::CompxContr, 0, "COMPLEX component fraction ", "cpx_contr");
    // The intensities come in one run, ahead of the lifetimes, so that group B stays an unbroken
    // range of rows.
    for (int k = 1; k <= r.NbCompx; ++k)
      add(Q::CompxInt, k, "COMPLEX component INTENSITY no. " + N(k), "cpx_int" + N(k));
    for (int k = 1; k <= r.NbCompx; ++k) {
      double shown = r.CompxTau[k];
      if (dispersedInternal && r.CompxSigmaOn[k]) shown = DispersedMean(r.CompxTau[k], r.CompxSigma[k]);
      AddRow(r, {Q::CompxTau, k}, "COMPLEX component LIFETIME no. " + N(k), "cpx_tau" + N(k), shown);
    }
    for (int k = 1; k <= r.NbCompx; ++k) {
      if (!r.CompxSigmaOn[k]) continue;
      const double shown =
          dispersedInternal ? DispersedDeviation(r.CompxTau[k], r.CompxSigma[k]) : r.CompxSigma[k];
      AddRow(r, {Q::CompxSigma, k}, "SIGMA of COMPLEX comp. no." + N(k), "cpx_sigma" + N(k), shown);
    }
  }
}

void SeriesSettings::ShowSourceRows(const TParamRecord& r) {
  auto add = [&](Q q, int k, std::string name, std::string key) {
    AddValueRow(r, {q, k}, std::move(name), std::move(key));
  };
  add(Q::SourceContr, 0, "SOURCE CONTRIBUTION", "src_contr");
  // A lone source component gets no intensity row; Ok marks its intensity as fixed instead.
  if (r.NbSource > 1)
    for (int k = 1; k <= r.NbSource; ++k)
      add(Q::SourceInt, k, "INTENSITY of SOURCE comp. no. " + N(k), "src_int" + N(k));
  for (int k = 1; k <= r.NbSource; ++k)
    add(Q::SourceTau, k, "LIFETIME of SOURCE comp. no. " + N(k), "src_tau" + N(k));
}

// The trapping or diffusion model's own parameters.
void SeriesSettings::ShowModelRows(const TParamRecord& r) {
  auto add = [&](Q q, int k, std::string name, std::string key) {
    AddValueRow(r, {q, k}, std::move(name), std::move(key));
  };
  switch (ModelKindOf(r)) {
    case ModelKind::Dtm:
      // Alpha and LPlus lie in the same two record fields as Kappa1 and Kappa2, so the model
      // decides which meaning is shown.
      add(Q::Alpha, 0, "ALPHA", "alpha");
      add(Q::LPlus, 0, "Free Path of e+ (L+)", "l_plus");
      break;
    case ModelKind::ThreeStm:
      add(Q::Kappa1, 0, "Trapping const. KAPPA 1", "kappa1");
      add(Q::Kappa2, 0, "Trapping const. KAPPA 2", "kappa2");
      add(Q::FreeTau, 0, "FREE positron LIFETIME ", "free_tau");
      break;
    case ModelKind::Stm:
      add(Q::Kappa1, 0, "Trapping const. KAPPA 1", "kappa1");
      add(Q::FreeTau, 0, "FREE positron LIFETIME ", "free_tau");
      break;
    default:
      break;
  }
}

// The resolution's components, the zero shift and the background.
void SeriesSettings::ShowResolutionRows(const TParamRecord& r) {
  auto add = [&](Q q, int k, std::string name, std::string key) {
    AddValueRow(r, {q, k}, std::move(name), std::move(key));
  };
  add(Q::Fwhm, 1, "FWHM", "fwhm");
  // A count of 0 in the record still gives the one FWHM row, and more than 6 are cut to 6.
  // PackingOrder uses the same limits, and the two must agree or a global row would not be packed.
  const int nesg = std::clamp(r.NbESG, 1, 6);
  if (nesg > 1) {
    for (int k = 2; k <= nesg; ++k) {
      add(Q::Fwhm, k, "FWHM no. " + N(k), "fwhm" + N(k));
      add(Q::Shift, k, "SHIFT of ESG no. " + N(k), "shift" + N(k));
    }
    // The fractions have a loop of their own to keep group D unbroken. In the loop above, a click
    // on one Global cell would also switch the FWHM and shift rows in between.
    for (int k = 2; k <= nesg; ++k) add(Q::Fract, k, "FRACTION of ESG no. " + N(k), "fract" + N(k));
    for (int k = 2; k <= nesg; ++k)
      if (r.LeftTailOn(k)) add(Q::TauLeft, k, "TAU LEFT for ESG no. " + N(k), "tau_left" + N(k));
    for (int k = 2; k <= nesg; ++k)
      if (r.RightTailOn(k)) add(Q::TauRight, k, "TAU RIGHT of ESG no." + N(k), "tau_right" + N(k));
  }
  add(Q::Zero, 0, "Shift of \"ZERO\"", "zero");
  add(Q::Backgr, 0, "BACKGROUND", "bg");
}

int SeriesSettings::RowOfKey(std::string_view key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Key == key) return static_cast<int>(i);
  // Passed on to a click method, this -1 makes at() throw std::out_of_range.
  return -1;
}

std::vector<std::string> SeriesSettings::Keys() const {
  std::vector<std::string> keys;
  for (const SeriesGridRow& row : rows_) keys.push_back(row.Key);
  return keys;
}

SeriesRowRange SeriesSettings::GroupRows(SeriesGroup g) const { return groupRows_[GroupIndex(g)]; }

void SeriesSettings::ClickFixed(int row) {
  // Fixed acts on one row even inside a group. If the first row of a global group A or C is fixed,
  // the others stay global and Ok makes the next one dependent.
  SeriesGridRow& r = rows_.at(row);
  if (r.Fixed.empty()) {
    r.Fixed = kYesCell;
    r.Global.clear();
  } else {
    r.Fixed.clear();
  }
}

void SeriesSettings::SetGlobal(int row, bool on) {
  SeriesGridRow& r = rows_.at(row);
  if (on) {
    r.Global = kYesCell;
    r.Fixed.clear();
  } else {
    // The Fixed cell is not restored, so the row becomes local.
    r.Global.clear();
  }
}

void SeriesSettings::ClickGlobal(int row) {
  const SeriesGridRow& r = rows_.at(row);
  // Read once from the clicked row and then applied to the whole group, so a mixed group comes out
  // uniform.
  const bool on = r.Global.empty();
  const SeriesRowRange range = groupRows_[GroupIndex(r.Group)];
  if (r.Group == SeriesGroup::None || range.First < 0) {
    SetGlobal(row, on);
    return;
  }
  for (int i = range.First; i <= range.Last; ++i) SetGlobal(i, on);
}

// If a bad cell stops it, r already holds the rows above that cell and the list of globals is
// incomplete. Both are ready for use only after std::nullopt.
std::optional<std::string> SeriesSettings::Ok(TParamRecord& r) {
  globals_.clear();
  groupGlobal_.fill(false);
  dependent_.fill(0);

  // With three global intensities, number 1 becomes dependent while 2 and 3 stay in the list, as a
  // fixed total leaves two free. A group with a single global member loses it and no longer counts
  // as global.
  auto closeGroup = [&](SeriesGroup g) {
    // The first global member is given by 100 % minus the others.
    for (auto it = globals_.begin(); it != globals_.end(); ++it) {
      if (GroupOf(it->Quantity) == g) {
        dependent_[GroupIndex(g)] = it->K;
        // The erase invalidates the iterator, so the loop has to end here.
        globals_.erase(it);
        break;
      }
    }
    groupGlobal_[GroupIndex(g)] = std::any_of(globals_.begin(), globals_.end(), [&](const SeriesParamId& id) {
      return GroupOf(id.Quantity) == g;
    });
  };

  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const SeriesGridRow& row = rows_[i];
    const std::optional<double> v = ParseValue(row.Value);
    if (!v) return (row.Value.empty() ? std::string("''") : row.Value) + " is not a valid value";
    SeriesValue(r, row.Id) = *v;
    std::uint8_t& fix = SeriesFixFlag(r, row.Id);
    fix = row.Fixed.empty() ? 0 : 1;
    if (!row.Global.empty()) {
      globals_.push_back(row.Id);
      // The search sets a global value, so the fit of a single file must hold it constant.
      fix = 1;
      groupGlobal_[GroupIndex(row.Group)] = true;
    }
    // Runs when the group's last row has been listed. Group D needs no removal because component 1
    // has no fraction row, and group B keeps all its global members.
    for (SeriesGroup g : {SeriesGroup::A, SeriesGroup::C})
      if (groupRows_[GroupIndex(g)].Last == static_cast<int>(i)) closeGroup(g);
  }
  if (r.NbSource == 1) r.FixSourceInts[1] = 1;
  // Counted once the dependent members are out: the search holds 30 values.
  if (globals_.size() > static_cast<std::size_t>(kMaxGlobals))
    return "at most " + std::to_string(kMaxGlobals) + " parameters can be global";
  // Taken after the cells were stored. ApplyGlobals scales from these copies, so the shares it
  // writes into r do not feed into the next evaluation.
  RememberedInts = r.Ints;
  RememberedCompxFract = r.CompxFract;
  RememberedSourceInts = r.SourceInts;
  RememberedESGFract = r.ESGFract;
  return std::nullopt;
}

bool SeriesSettings::IsGlobal(SeriesParamId id) const {
  return std::find(globals_.begin(), globals_.end(), id) != globals_.end();
}

bool SeriesSettings::GroupHasGlobal(SeriesGroup g) const { return groupGlobal_[GroupIndex(g)]; }

int SeriesSettings::DependentMember(SeriesGroup g) const {
  const int k = dependent_[GroupIndex(g)];
  // 0 means that Ok took no member out, as in group D, where component 1 is the dependent one.
  return k > 0 ? k : 1;
}

// ---------------------------------------------------------------------------
// Packing

std::vector<PackedParam> PackingOrder(const TParamRecord& r) {
  // The order decides which entry of the search vector belongs to which parameter. It follows from
  // the model, the component counts and the switches in r, so these must not change between
  // PackGlobals and ApplyGlobals. Parameters that are not global are listed too, and the callers
  // skip them.
  std::vector<PackedParam> order;
  auto add = [&](Q q, int k, std::string name) { order.push_back({{q, k}, std::move(name)}); };
  const ModelKind kind = ModelKindOf(r);

  if (kind == ModelKind::Etla) {
    const EtlaSlots s = SlotsOf(r);
    const int loc0 = s.Ps, plain0 = s.Ps + s.Loc;
    if (r.NbComp > 1) {
      if (s.Kind != 4) add(Q::EtlaPsInt, 1, "INTENSITY of Ps comp.");
      if (s.Kind == 2 || s.Kind == 3) add(Q::EtlaTiedInt, 2, "INTENSITY of e+ comp. (tau=Ps tau(0)) ");
      for (int k = 1; k <= s.Loc; ++k) add(Q::EtlaLocInt, loc0 + k, "INT. of localazing e+ comp. no. " + N(k));
      for (int k = 1; k <= s.Plain; ++k) add(Q::EtlaPlainInt, plain0 + k, "INTENSITY of e+ comp. no. " + N(k));
    }
    if (s.Kind != 4) {
      add(Q::EtlaPsTauInf, 1, "The Ps pick-off lifetime(inf)");
      add(Q::EtlaPsTau0, 1, "lifetime(inf)/lifetime(0)-1");
      add(Q::EtlaPsRelax, 1, "The relaxation time 1/gamma");
      add(Q::EtlaEthaInf, 5, "2/e - e+ contact dens.(inf)-1 ");
      add(Q::EtlaEtha0, 6, "e - e+ contact dens. (0) ");
      add(Q::EtlaIoIp, 7, "o-Ps/p-Ps population ratio");
    }
    if (s.Kind == 1 || s.Kind == 3) {
      add(Q::EtlaPhase2Fract, 8, "fraction of the 2-nd phase");
      add(Q::EtlaPhase2Tau, 9, "the Ps lifetime in the 2-nd phase");
    }
    for (int k = 1; k <= s.Loc; ++k) {
      add(Q::EtlaLocTauInf, loc0 + k, "LT(inf) of localazing e+ comp. no. " + N(k));
      add(Q::EtlaLocTau0, loc0 + k, "LT(inf)/LT(0)-1 no. " + N(k));
      add(Q::EtlaLocRelax, loc0 + k, "Relaxation time of e+ comp. no. " + N(k));
    }
    for (int k = 1; k <= s.Plain; ++k) add(Q::EtlaPlainTau, plain0 + k, "Lifetime of e+ comp. no. " + N(k));
  } else {
    const bool trapping = kind != ModelKind::None;
    if (r.ComplexOn) {
      add(Q::CompxContr, 0, "COMPLEX component fraction ");
      // Intensity, lifetime and sigma alternate for each component here, unlike in the grid. A
      // position in the settings' list of globals is therefore not a position in the search
      // vector.
      for (int k = 1; k <= r.NbCompx; ++k) {
        add(Q::CompxInt, k, "COMPLEX component INTENSITY no. " + N(k));
        add(Q::CompxTau, k, "COMPLEX component LIFETIME no. " + N(k));
        if (r.CompxSigmaOn[k]) add(Q::CompxSigma, k, "SIGMA of COMPLEX comp. no." + N(k));
      }
    }
    for (int k = 1; k <= r.NbComp; ++k) {
      // Listed even for a single component, which has no such row in the grid. Without a row it
      // cannot be global, so the callers pass over it.
      if (!trapping) add(Q::SampleInt, k, "INTENSITY of sample comp. no. " + N(k));
      add(Q::SampleTau, k, "LIFETIME of sample comp. no. " + N(k));
      if (k <= 14 && r.SigmaOn[k]) add(Q::SampleSigma, k, "SIGMA of sample comp. no. " + N(k));
    }
  }

  add(Q::SourceContr, 0, "100(100/SOURCE CONTRIBUTION-1)");
  for (int k = 1; k <= r.NbSource; ++k) {
    add(Q::SourceInt, k, "INTENSITY of SOURCE comp. no. " + N(k));
    add(Q::SourceTau, k, "LIFETIME of SOURCE comp. no. " + N(k));
  }
  switch (kind) {
    case ModelKind::Dtm:
      add(Q::Alpha, 0, "ALPHA");
      add(Q::LPlus, 0, "Free Path of e+ (L+)");
      break;
    case ModelKind::ThreeStm:
      add(Q::Kappa1, 0, "Trapping const. KAPPA 1");
      add(Q::Kappa2, 0, "Trapping const. KAPPA 2");
      add(Q::FreeTau, 0, "Free positron LIFETIME ");
      break;
    case ModelKind::Stm:
      add(Q::Kappa1, 0, "Trapping const. KAPPA 1");
      add(Q::FreeTau, 0, "FREE positron LIFETIME ");
      break;
    default:
      break;
  }
  add(Q::Fwhm, 1, "FWHM");
  const int nesg = std::clamp(r.NbESG, 1, 6);
  for (int k = 2; k <= nesg; ++k) {
    add(Q::Fwhm, k, "FWHM no. " + N(k));
    add(Q::Shift, k, "SHIFT of ESG no. " + N(k));
    add(Q::Fract, k, "FRACTION of ESG no. " + N(k));
    if (r.LeftTailOn(k)) add(Q::TauLeft, k, "TAU LEFT for ESG no. " + N(k));
    if (r.RightTailOn(k)) add(Q::TauRight, k, "TAU RIGHT of ESG no." + N(k));
  }
  add(Q::Zero, 0, "Shift of \"ZERO\"");
  add(Q::Backgr, 0, "BACKGROUND");
  return order;
}

namespace {

// The search works on v = 100 S / (100 - S) for a source contribution S, which
// maps the open interval 0..100 onto all non-negative values.
double ContributionVariable(double s) {
  s = std::fabs(s);
  // A contribution of 20 % becomes 100 * 20 / 80 = 25, and ApplyGlobals turns it back: 100 * 25 /
  // 125 = 20. From 100 % on, the quotient would divide by zero or turn negative; 1e30 is used
  // instead and maps back to 100 %.
  return s >= 100 ? 1e30 : 100 * s / (100 - s);
}

}  // namespace

SeriesGlobals PackGlobals(TParamRecord& r, const SeriesSettings& s) {
  SeriesGlobals g;
  // This part changes r and must come before the loop, which reads its values from the same
  // record.
  if (ModelKindOf(r) == ModelKind::Etla) {
    if (!(r.FixFreeTau() && !s.IsGlobal({Q::FreeTau, 0}))) EtlaToInternal(r);
    // Starting from NbComp > 0 keeps a record without components from counting as all fixed.
    bool allFixed = r.NbComp > 0;
    for (int k = 1; k <= r.NbComp; ++k) allFixed = allFixed && r.FixInts[k];
    if (allFixed) r.FixInts[1] = 0;
  }
  for (const PackedParam& p : PackingOrder(r)) {
    if (!s.IsGlobal(p.Id)) continue;
    // Ok refuses too many globals as well; here the check guards the writes below, whatever the
    // settings hold.
    if (g.N >= kMaxGlobals) throw VorError("at most 30 parameters can be global");
    const double value = SeriesValue(r, p.Id);
    double x = IsShift(p.Id.Quantity) ? value : std::fabs(value);
    if (p.Id.Quantity == Q::SourceContr) x = ContributionVariable(value);
    g.Ids.push_back(p.Id);
    g.Names.push_back(p.Name);
    g.X[g.N] = x;
    // Grows with x but does not vanish with it: 1.6 gives 0.009 and 0 gives 0.001.
    g.E[g.N] = 0.005 * std::fabs(x) + 0.001;
    ++g.N;
  }
  return g;
}

// Member 0 and the global members share what the others leave of 100, in proportion to their p.
// Take p = 50, 30, 40 with member 1 global and member 2 not: a = 80 and s = 40, so member 1 gets
// 30 / 80 * 60 = 22.5, member 2 keeps 40 and member 0 gets 37.5.
void RenormalizeGroup(int n, const double* p, const bool* global, const double* globalDev,
                      bool final, double* values, double* devs) {
  if (n < 1) return;
  double a = std::fabs(p[0]);
  double s = 0;
  // The conditional picks the sum to add to: a for global members, s for the rest.
  for (int k = 1; k < n; ++k) (global[k] ? a : s) += std::fabs(p[k]);
  double others = 0;
  for (int k = 1; k < n; ++k) {
    const double pk = std::fabs(p[k]);
    if (global[k]) {
      values[k] = a > 0 ? pk / a * (100 - s) : 0;
      // The deviation is scaled like the value: if 30 becomes 22.5, a deviation of 4 becomes 3. A
      // member of 0 gets 0, because the quotient does not exist there.
      devs[k] = final && pk > 0 ? std::fabs(values[k] / pk) * globalDev[k] : 0;
    } else {
      values[k] = pk;
      devs[k] = 0;
    }
    others += values[k];
  }
  // Found by subtraction, so that rounding in the other shares does not spoil the total. devs[0]
  // is left as the caller set it.
  values[0] = 100 - others;
}

void ApplyGlobals(TParamRecord& r, const SeriesSettings& s, SeriesGlobals& g, bool final) {
  // next must advance for the same parameters and in the same order as in PackGlobals; one entry
  // too few would hand all later values to the wrong parameters.
  int next = 0;
  Remembered remembered{s.RememberedInts, s.RememberedSourceInts, s.RememberedESGFract};
  // Per group: the global mask and deviations of its members (index = array index).
  std::array<OneBased<bool, 15>, 5> isGlobal{};
  std::array<OneBased<double, 15>, 5> dev{};
  std::array<OneBased<int, 15>, 5> position{};  // packing position of a global member
  for (const PackedParam& p : PackingOrder(r)) {
    if (!s.IsGlobal(p.Id)) continue;
    if (next >= kMaxGlobals) break;
    const double x = g.X[next];
    const double d = std::sqrt(std::fabs(g.Deviations[next]));
    ++next;
    const SeriesGroup group = GroupOf(p.Id.Quantity);
    // A share depends on the whole group, so x is only collected here and the group is rescaled
    // after the loop. Group B skips this, and its values are stored as they are.
    if (group != SeriesGroup::B && group != SeriesGroup::None && s.GroupHasGlobal(group)) {
      GroupArrays arrays = ArraysOf(group, r, remembered);
      (*arrays.Remembered)[p.Id.K] = x;
      isGlobal[GroupIndex(group)][p.Id.K] = true;
      dev[GroupIndex(group)][p.Id.K] = d;
      position[GroupIndex(group)][p.Id.K] = next - 1;
      continue;
    }
    if (p.Id.Quantity == Q::SourceContr) {
      const double v = std::fabs(x);
      r.SourceContr = 100 * v / (v + 100);
      if (final) {
        // The square of this is the slope dS/dv. At v = 25 the ratio is 0.8, so a deviation of 0.5
        // in v becomes 0.64 * 0.5 = 0.32 in the contribution.
        const double ratio = 100 / (v + 100);  // S / v, and its limit at v = 0
        r.DevSourceContr = ratio * ratio * d;
      }
      continue;
    }
    SeriesValue(r, p.Id) = x;
    if (final) SeriesDeviation(r, p.Id) = d;
  }
  for (SeriesGroup group : {SeriesGroup::A, SeriesGroup::C, SeriesGroup::D}) {
    if (!s.GroupHasGlobal(group)) continue;
    // The remembered arrays now hold x for the global members and the values kept by Ok for the
    // others.
    GroupArrays arrays = ArraysOf(group, r, remembered);
    const int n = std::clamp(arrays.Count, 0, 15);
    if (n < 1) continue;
    const int gi = GroupIndex(group);
    // Member 0 is the dependent one, which need not be the first of the array: a
    // Fixed click on a global group's first row leaves that row a constant.
    int index[15];
    const int dependent = std::clamp(s.DependentMember(group), 1, n);
    // index leads from the working order to the array slots: with n = 3 and slot 2 dependent it
    // reads 2, 1, 3.
    index[0] = dependent;
    for (int k = 1, m = 1; k <= n; ++k)
      if (k != dependent) index[m++] = k;
    double p[15], values[15], devs[15], gdev[15];
    bool mask[15];
    for (int m = 0; m < n; ++m) {
      const int k = index[m];
      p[m] = (*arrays.Remembered)[k];
      mask[m] = isGlobal[gi][k];
      gdev[m] = dev[gi][k];
      devs[m] = (*arrays.Devs)[k];
    }
    RenormalizeGroup(n, p, mask, gdev, final, values, devs);
    if (final && g.HasCovariance) {
      // Scaling a global member's deviation with its value ignores that the
      // members share the normaliser a: along the direction that scales them all
      // x is poorly known, yet the shares hardly move. Propagate the covariance.
      double a = std::fabs(p[0]), rest = 0;
      // Must split the members just as RenormalizeGroup does, because the gradient below is the
      // derivative of its formula.
      for (int m = 1; m < n; ++m) (mask[m] ? a : rest) += std::fabs(p[m]);
      for (int m = 1; m < n && a > 0; ++m) {
        if (!mask[m]) continue;
        // Slope of member m's share for a change in each global p. With p = 50, 30 and a constant
        // 40, it is 60 * (1/80 - 30/6400) = 0.469, so a deviation of 4 becomes 1.9, where plain
        // scaling gives 3.
        double grad[15] = {};
        for (int j = 1; j < n; ++j)
          if (mask[j])
            grad[j] = (100 - rest) * (p[j] < 0 ? -1 : 1) * ((j == m ? 1 / a : 0) - std::fabs(p[m]) / (a * a));
        // Covariance is read as a square matrix with next rows, so it must have been made for this
        // same number of globals. position leads from an array slot to its row or column.
        double var = 0;
        for (int i = 1; i < n; ++i)
          for (int j = 1; j < n; ++j)
            if (mask[i] && mask[j])
              var += grad[i] * grad[j] * g.Covariance[position[gi][index[i]] * next + position[gi][index[j]]];
        devs[m] = std::sqrt(std::fabs(var));
      }
    }
    for (int m = 0; m < n; ++m) (*arrays.Values)[index[m]] = values[m];
    // Starts at 1, so the dependent member's deviation in the record stays as it was, although its
    // value has just been written.
    for (int m = 1; m < n; ++m) (*arrays.Devs)[index[m]] = devs[m];
  }
  g.N = next;
}

}  // namespace vor
