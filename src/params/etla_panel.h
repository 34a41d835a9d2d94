#pragma once
// The ETLA panel of the sample page: the Ps and e+ parameters that the record keeps
// in the sample and complex-component arrays.

#include <array>

#include "params/edit_fields.h"
#include "params/record.h"

namespace vor {

inline constexpr int kEtlaNoneKind = 4;
inline constexpr int kMaxLocalizing = 2;
inline constexpr int kMaxPlain = 4;       // the spin field's limit
inline constexpr int kPlainRowPlaces = 6;

// The kinds as the list shows them, 0..4.
extern const std::array<const char*, 5> kEtlaKindTexts;

struct EtlaLocalizing {
  ValueField Ints, TauInf, Tau0, Gamma;  // gamma: 1/gamma (ns)
};

struct EtlaPlain {
  ValueField Ints, Tau;
};

struct EtlaPanel {
  int Kind = 3;
  ValueField PsInts, PsTauInf, PsTau0, PsGamma;
  ValueField EthaInf, Etha0, Ratio;  // contact densities and Io/Ip
  ValueField EplusInts;              // the e+ component tied to tau Ps(0)
  ValueField SecondContr, SecondTau;
  bool Etha0FixEnabled = true;
  int LocalizingCount = 0;
  std::array<EtlaLocalizing, kMaxLocalizing> Localizing{};
  int PlainCount = 0;
  std::array<EtlaPlain, kPlainRowPlaces> Plain{};
};

// Which groups a kind shows, and the slots the Ps groups take before the others.
bool EtlaShowsPs(int kind);           // also the contact-density group
bool EtlaShowsConstrained(int kind);  // "Ints. e+ (%)"
bool EtlaShowsSecondPhase(int kind);
int EtlaLeadingSlots(int kind);  // 0, 1 or 2

// Record (user form) -> panel.
EtlaPanel FillEtlaPanel(const TParamRecord& r);
// Choosing a kind; kinds 0 and 1 also untick and enable the etha(0) fixed box.
void ChooseEtlaKind(EtlaPanel& p, int kind);
// An intensity field can be typed in only while its fixed box is ticked.
inline bool EtlaIntensityEditable(const ValueField& f) { return f.Fixed; }

// Panel -> record in the internal form; a refusal leaves the record untouched.
EditorOutcome ReadEtlaPanel(const EtlaPanel& p, TParamRecord& r);

inline constexpr const char* kEtlaFixedSumMessage = "the sum of fixed intensities >100%";
inline constexpr const char* kEtlaAllFixedMessage = "At least one intensity has to be free";
// The message of a field whose text is not a number.
std::string EtlaInvalidMessage(const std::string& text);

}  // namespace vor
