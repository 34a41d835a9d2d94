#pragma once
// The series settings: for every parameter of a set, whether it is local (fitted
// per spectrum), fixed (a common constant) or global (a common variable found by
// the simultaneous search), and the vector of global values that search works on.
//
// The model is window-free: a window (or the command line) shows Rows(), forwards
// clicks to ClickFixed/ClickGlobal and calls Ok. The Global flags are settings
// state, never part of the record, and every Ok sets them again from the grid.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/record.h"

namespace vor {

// Every quantity a grid row can stand for. `k` of a SeriesParamId is the index of
// the record array that holds it (the component, ESG component or ETLA slot).
enum class SeriesQuantity : std::uint8_t {
  SampleInt, SampleTau, SampleSigma,
  CompxContr, CompxInt, CompxTau, CompxSigma,
  SourceContr, SourceInt, SourceTau,
  Kappa1, Kappa2, FreeTau, Alpha, LPlus,
  Fwhm, Shift, Fract, TauLeft, TauRight, Zero, Backgr,
  EtlaPsInt, EtlaTiedInt, EtlaLocInt, EtlaPlainInt,
  EtlaPsTauInf, EtlaPsTau0, EtlaPsRelax, EtlaEthaInf, EtlaEtha0, EtlaIoIp,
  EtlaPhase2Fract, EtlaPhase2Tau,
  EtlaLocTauInf, EtlaLocTau0, EtlaLocRelax, EtlaPlainTau,
};

struct SeriesParamId {
  SeriesQuantity Quantity{};
  int K = 0;
  bool operator==(const SeriesParamId&) const = default;
};

// The linear groups: their members must be all local or all global, and a global
// group is renormalised to 100 % after its values are applied.
enum class SeriesGroup : std::uint8_t { None, A, B, C, D };

// The text of a set Fixed or Global cell.
inline constexpr std::string_view kYesCell = "    yes";

struct SeriesGridRow {
  SeriesParamId Id;
  std::string Name;   // as the grid shows it
  std::string Key;    // the short key of the command line
  std::string Value;  // editable; Str(value:15:6)
  std::string Fixed;  // "    yes" or empty
  std::string Global;
  SeriesGroup Group = SeriesGroup::None;
};

// First and last grid row of a group; -1 when the group has no row.
struct SeriesRowRange {
  int First = -1;
  int Last = -1;
};

// The record field behind a parameter, its fixed flag and its deviation.
double& SeriesValue(TParamRecord& r, SeriesParamId id);
std::uint8_t& SeriesFixFlag(TParamRecord& r, SeriesParamId id);
double& SeriesDeviation(TParamRecord& r, SeriesParamId id);
SeriesGroup GroupOf(SeriesQuantity q);

// The user form of a dispersed component held as the log-normal tau0 and width.
double DispersedMean(double tau0, double sigma);
double DispersedDeviation(double tau0, double sigma);

class SeriesSettings {
 public:
  // Rebuilds the grid from `r`. With `dispersedInternal` the dispersed lifetimes
  // and dispersions of `r` are the fit's tau0 and log-normal width, and the rows
  // show the user form (mean and standard deviation of the distribution).
  // Global cells start empty; the "add exp. spectra" box is cleared.
  void Show(const TParamRecord& r, bool dispersedInternal = false);

  const std::vector<SeriesGridRow>& Rows() const { return rows_; }
  // Only the Value column is editable.
  void SetValue(int row, std::string text) { rows_.at(row).Value = std::move(text); }
  // The row of a short key, or -1.
  int RowOfKey(std::string_view key) const;
  std::vector<std::string> Keys() const;

  // The clicks of the grid. A Global click switches a whole group.
  void ClickFixed(int row);
  void ClickGlobal(int row);

  // Reads every row into `r` in grid order. Returns the message to show when a
  // Value is not a number; the rows before it are then already stored and the
  // window stays open.
  std::optional<std::string> Ok(TParamRecord& r);

  SeriesRowRange GroupRows(SeriesGroup g) const;

  // State set by Ok.
  bool IsGlobal(SeriesParamId id) const;
  bool GroupHasGlobal(SeriesGroup g) const;
  // The array index of the group's dependent member: the first one that was
  // global at Ok, or 1 (group D, or a group without one).
  int DependentMember(SeriesGroup g) const;
  int GlobalCount() const { return static_cast<int>(globals_.size()); }

  bool AddExpSpectra = false;

  // The group arrays as they stood at Ok, the base of the renormalisation.
  D15 RememberedInts{};
  D15 RememberedCompxFract{};
  D15 RememberedSourceInts{};
  D15 RememberedESGFract{};

 private:
  void AddRow(const TParamRecord& r, SeriesParamId id, std::string name, std::string key,
              double shown);
  // AddRow with the value the record holds.
  void AddValueRow(const TParamRecord& r, SeriesParamId id, std::string name, std::string key);
  // The steps of Show, in grid order.
  void ShowEtlaRows(const TParamRecord& r);
  void ShowComponentRows(const TParamRecord& r, bool trapping, bool dispersedInternal);
  void ShowSourceRows(const TParamRecord& r);
  void ShowModelRows(const TParamRecord& r);
  void ShowResolutionRows(const TParamRecord& r);
  void SetGlobal(int row, bool on);

  std::vector<SeriesGridRow> rows_;
  std::array<SeriesRowRange, 5> groupRows_{};
  std::vector<SeriesParamId> globals_;
  std::array<bool, 5> groupGlobal_{};
  std::array<int, 5> dependent_{};  // 0: none
};

// The explanation panel of the settings window, one paragraph per line.
const std::vector<std::string>& SeriesExplanation();

inline constexpr int kMaxGlobals = 30;

// The vector of global parameters the simultaneous search works on.
struct SeriesGlobals {
  int N = 0;
  std::vector<SeriesParamId> Ids;  // packing order
  std::vector<std::string> Names;
  std::array<double, kMaxGlobals> X{};
  std::array<double, kMaxGlobals> E{};           // 0.005 |x| + 0.001
  std::array<double, kMaxGlobals> Deviations{};  // variances, filled by the search
  // With HasCovariance, the first N * N values are the covariance matrix of x
  // (row-major); the deviations of a renormalised group are then propagated
  // through the renormalisation instead of scaled with it.
  bool HasCovariance = false;
  std::array<double, kMaxGlobals * kMaxGlobals> Covariance{};
};

// The parameters in packing order, whether global or not, with their names.
struct PackedParam {
  SeriesParamId Id;
  std::string Name;
};
std::vector<PackedParam> PackingOrder(const TParamRecord& r);

// Fills the globals from `r` and the settings. With the ETLA model the record is
// first put into the internal form the fit searches, and an all-fixed set of
// intensities gets its first one freed. Raises VorError beyond 30 globals.
SeriesGlobals PackGlobals(TParamRecord& r, const SeriesSettings& s);

// Writes the global values into `r` (and with `final` their deviations), then
// renormalises every group with a global member from the group's values at Ok
// with the globals put in; sets N to the globals met. Reads nothing but `r`, `s`
// and `g`, so files can be treated side by side.
void ApplyGlobals(TParamRecord& r, const SeriesSettings& s, SeriesGlobals& g, bool final);

// Renormalises one group of n members (member 0 the dependent one). `p` holds the
// group's values with the globals written in; `global[k]` marks the global members.
// `globalDev` holds their deviations (used when `final`).
void RenormalizeGroup(int n, const double* p, const bool* global, const double* globalDev,
                      bool final, double* values, double* devs);

}  // namespace vor
