#pragma once
// ETLA model: sample components whose annihilation rate relaxes with time.
// Positronium relaxes its pick-off lifetime from tau(0) to tau(inf) and its
// contact density from etha(0) to etha(inf); localizing positrons change their
// lifetime from tau(0) to tau(inf). A population with rate
// lambda(t) = lambda(inf) + (lambda(0) - lambda(inf)) exp(-gamma t) survives as
// exp(-lambda(inf) t - g (1 - exp(-gamma t))), g = (lambda(0) - lambda(inf))/gamma,
// which a Poisson series in g turns into plain exponentials of rates
// lambda(inf) + k gamma; so every ETLA curve is a short list of exponentials
// that the channel kernel computes one by one.
//
// The fit works on the working forms of the context's Etla block: r = tau(inf)/
// tau(0) - 1 per slot and e = 2/etha(inf) - 1 (EtlaToInternal, EtlaToUser).

#include <optional>
#include <string>
#include <vector>

#include "model/context.h"
#include "model/trapping.h"  // ExpTerm
#include "params/record.h"

namespace vor {

// The exponentials of one relaxing population (unit area). Terms whose weight
// is 1e-8 or less are left out but still count towards the sum that ends the
// series; for lambda(0) < lambda(inf) the weights alternate in sign.
struct RelaxingSeries {
  std::vector<ExpTerm> Terms;
  int Steps = 0;         // k at the end: terms after the first
  double WeightSum = 0;  // all weights, left-out ones included
};
RelaxingSeries RelaxingDecayTerms(double gamma, double lambda0, double lambdaInf);

inline constexpr int kEtlaNone = 4;  // the kind "None": no Ps component

enum class EtlaRole { Ps = 1, Localizing = 2, Plain = 3 };

// The role of sample entry i (1-based, list order) for an ETLA kind and
// NbePlus localizing components; PsTau0 marks the plain component of kinds
// 2 and 3 whose lifetime is the Ps tau(0).
struct EtlaEntryRole {
  EtlaRole Role = EtlaRole::Plain;
  bool PsTau0 = false;
};
EtlaEntryRole EtlaRoleOfEntry(int kind, int nbePlus, int i);

// The list texts of the kinds, index 0..4.
const char* EtlaKindText(int kind);

// Ortho-Ps weight R/(R + 1) of Io/Ip = R.
double OrthoWeight(double ioIp);

// The exponentials of sample entry i of the context's ETLA model (unit area).
std::vector<ExpTerm> EtlaComponentTerms(const TModelContext& ctx, int i);

// One relaxing population of an ETLA sample entry: ortho- and para-Ps of the
// Ps entry, or a localizing positron slot; rates in 1/ns.
struct RelaxingPopulation {
  const char* Name;  // "ortho-Ps", "para-Ps", "e+ 1", "e+ 2"
  double Gamma, Lambda0, LambdaInf;
  double G() const { return (Lambda0 - LambdaInf) / Gamma; }
};
std::vector<RelaxingPopulation> EtlaPopulations(const TModelContext& ctx);

// A rising rate (g < 0) gives weights whose sizes add up to exp(2|g|), and
// the kernel's errors grow with them: at this g a curve is within 2e-5 of its
// closed form, at -3.5 already 2e-4 off, and at -5.5 channels of a unit-area
// curve come out at -0.01.
inline constexpr double kMinRelaxingG = -3;

// What a calculation cannot start from, in a record whose ETLA values are in
// the working forms (after the editor's OK): a tau(0) or tau(inf) of a relaxing
// slot that is not positive, an etha(inf) that is not positive, working forms
// that are not finite, or a population whose series cannot draw it: a rate
// that rises too fast (g below kMinRelaxingG) or falls too slowly for the 100
// steps to hold its area (g beyond about 60). Returns the message, or nothing.
std::optional<std::string> ValidateEtlaRecord(const TParamRecord& r);

// What makes a fitted ETLA set (working forms, before EtlaToUser) no result:
// what ValidateEtlaRecord refuses, a value that is not finite, or a lifetime
// beyond the longest the kernel calculates. Returns the message.
std::optional<std::string> CheckEtlaResult(const TParamRecord& r);

// The ResolutionSum of sample entry i with the ETLA role's curve per ESG
// component (ModelSampleCurveFn): out[start..end].
void EtlaComponentCurve(TModelContext& ctx, int i, int start, int end, VecType& out);

}  // namespace vor
