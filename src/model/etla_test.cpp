#include "model/etla.h"

#include "model/testing/model_test_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vor {
namespace {

double Poisson(double g, int k) { return std::exp(-g + k * std::log(g) - std::lgamma(k + 1.0)); }

TEST(RelaxingDecayTerms, NoRelaxationIsThePlainComponent) {
  const RelaxingSeries s = RelaxingDecayTerms(1e6, 0.5, 0.5);
  ASSERT_EQ(s.Terms.size(), 1u);
  EXPECT_EQ(s.Terms[0].Amplitude, 1);
  EXPECT_EQ(s.Terms[0].Tau, 1 / 0.5);
  EXPECT_EQ(s.Steps, 0);
}

TEST(RelaxingDecayTerms, PoissonWeightsOfGThreeNeedSixteenTerms) {
  const double gamma = 2, lInf = 0.4, l0 = lInf + 3 * gamma;  // g = 3
  const RelaxingSeries s = RelaxingDecayTerms(gamma, l0, lInf);
  EXPECT_EQ(s.Steps, 16);
  ASSERT_EQ(s.Terms.size(), 17u);  // none is below 1e-8
  for (int k = 0; k <= 16; ++k) {
    EXPECT_NEAR(s.Terms[k].Amplitude, Poisson(3, k), 1e-15) << k;
    EXPECT_NEAR(s.Terms[k].Tau, 1 / (lInf + k * gamma), 1e-14) << k;
  }
  EXPECT_NEAR(s.WeightSum, 1, 1e-7);
  EXPECT_NEAR(AmplitudeSum(s.Terms), 1, 1e-7);
}

TEST(RelaxingDecayTerms, RisingRateGivesAlternatingWeights) {
  // lambda(0) < lambda(inf): the rate grows while the population relaxes.
  const RelaxingSeries s = RelaxingDecayTerms(5, 0.5, 2.5);  // g = -0.4
  ASSERT_GE(s.Terms.size(), 3u);
  for (std::size_t k = 0; k + 1 < s.Terms.size(); ++k)
    EXPECT_LT(s.Terms[k].Amplitude * s.Terms[k + 1].Amplitude, 0) << k;
  EXPECT_NEAR(s.Terms[0].Amplitude, std::exp(0.4), 1e-15);
  EXPECT_NEAR(AmplitudeSum(s.Terms), 1, 1e-7);
}

TEST(RelaxingDecayTerms, SmallTermsAreLeftOutButCounted) {
  const RelaxingSeries s = RelaxingDecayTerms(1, 20.5, 0.5);  // g = 20: exp(-20) < 1e-8
  EXPECT_LT(s.Terms.size(), static_cast<std::size_t>(s.Steps + 1));
  EXPECT_GT(s.Terms.front().Tau, 0);
  EXPECT_LT(s.Terms.front().Tau, 1 / 0.5);  // the first term was dropped
  for (const ExpTerm& t : s.Terms) EXPECT_GT(std::fabs(t.Amplitude), 1e-8);
  EXPECT_NEAR(s.WeightSum, 1, 1e-7);
  EXPECT_NEAR(AmplitudeSum(s.Terms), 1, 1e-6);
}

TEST(RelaxingDecayTerms, SeriesStopsAfterAHundredSteps) {
  // g = 120: the weights peak near k = 120, beyond the hundred steps the
  // cost of a curve is held to; what they cover is drawn, and no more.
  const RelaxingSeries s = RelaxingDecayTerms(0.05, 0.5 + 120 * 0.05, 0.5);
  EXPECT_EQ(s.Steps, 100);
  EXPECT_LT(s.WeightSum, 0.1);
  EXPECT_NEAR(AmplitudeSum(s.Terms), s.WeightSum, 1e-7);  // less the weights below 1e-8
  for (const ExpTerm& t : s.Terms) {
    const int k = static_cast<int>(std::lround((1 / t.Tau - 0.5) / 0.05));
    EXPECT_LE(k, 100);
    EXPECT_NEAR(t.Amplitude, Poisson(120, k), 1e-12);
  }
}

TEST(RelaxingDecayTerms, NonFiniteRatesDrawNothing) {
  const double inf = INFINITY;
  for (const RelaxingSeries& s : {RelaxingDecayTerms(1, inf, 0.5), RelaxingDecayTerms(1, 0.5, inf),
                                  RelaxingDecayTerms(0, 0.6, 0.5), RelaxingDecayTerms(1, NAN, 0.5)}) {
    EXPECT_TRUE(s.Terms.empty());
  }
  // 1/gamma = 0: relaxation at once, the relaxed rate alone.
  const RelaxingSeries at = RelaxingDecayTerms(inf, 3, 0.5);
  ASSERT_EQ(at.Terms.size(), 1u);
  EXPECT_EQ(at.Terms[0].Tau, 2);
}

TEST(RelaxingDecayTerms, AnyInputGivesFiniteTerms) {
  const double special[] = {0, -0.0, 1e-300, 1e-9, 0.3, 1, 4, 60, 1e6, 1e300, -0.5, -30, INFINITY, NAN};
  for (double gamma : special)
    for (double l0 : special)
      for (double lInf : special)
        for (const ExpTerm& t : RelaxingDecayTerms(gamma, l0, lInf).Terms)
          // A rate of 0 is an infinite lifetime, which the kernel clamps.
          ASSERT_TRUE(!std::isnan(t.Tau) && std::isfinite(t.Amplitude)) << gamma << " " << l0 << " " << lInf;
}

TEST(EtlaRoles, RolesFollowTheKindAndTheLocalizingCount) {
  using R = EtlaRole;
  struct Case {
    int Kind, NbePlus;
    std::vector<R> Roles;  // entries 1..n
    int PsTau0Entry;       // 0: none
  };
  const Case cases[] = {
      {0, 0, {R::Ps, R::Plain, R::Plain}, 0},
      {0, 2, {R::Ps, R::Localizing, R::Localizing, R::Plain}, 0},
      {1, 1, {R::Ps, R::Localizing, R::Plain}, 0},
      {2, 1, {R::Ps, R::Plain, R::Localizing, R::Plain}, 2},
      {3, 2, {R::Ps, R::Plain, R::Localizing, R::Localizing, R::Plain}, 2},
      {4, 0, {R::Plain, R::Plain}, 0},
      {4, 2, {R::Localizing, R::Localizing, R::Plain}, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 1; i <= c.Roles.size(); ++i) {
      const EtlaEntryRole r = EtlaRoleOfEntry(c.Kind, c.NbePlus, static_cast<int>(i));
      EXPECT_EQ(r.Role, c.Roles[i - 1]) << "kind " << c.Kind << " entry " << i;
      EXPECT_EQ(r.PsTau0, static_cast<int>(i) == c.PsTau0Entry) << "kind " << c.Kind << " entry " << i;
    }
  }
  EXPECT_STREQ(EtlaKindText(4), "None");
  EXPECT_STREQ(EtlaKindText(2), "1 phase tau e+ = tau Ps(0)");
}

TModelContext EtlaContext(int kind) { return EtlaTestContext(kind); }

TEST(EtlaComponentTerms, OrthoAndParaShareTheIoIpRatio) {
  const TModelContext ctx = EtlaContext(0);
  const std::vector<ExpTerm> ps = EtlaComponentTerms(ctx, 1);
  // Para-Ps annihilates at least at 1/0.124 x etha(inf); ortho-Ps far slower.
  double ortho = 0, para = 0;
  for (const ExpTerm& t : ps) (1 / t.Tau > 4 ? para : ortho) += t.Amplitude;
  EXPECT_NEAR(OrthoWeight(3), 0.75, 1e-15);
  EXPECT_NEAR(ortho, 0.75, 1e-6);
  EXPECT_NEAR(para, 0.25, 1e-6);
  // The relaxed ortho rate: 1/tau(inf) + etha(inf)/142.
  double slowest = 0;
  for (const ExpTerm& t : ps) slowest = std::max(slowest, t.Tau);
  EXPECT_NEAR(1 / slowest, 1 / 2.0 + 0.6 / 142, 1e-12);
}

TEST(EtlaComponentTerms, SecondPhaseTakesItsShare) {
  const TModelContext one = EtlaContext(0), two = EtlaContext(1);
  const std::vector<ExpTerm> a = EtlaComponentTerms(one, 1), b = EtlaComponentTerms(two, 1);
  ASSERT_EQ(b.size(), a.size() + 1);
  EXPECT_EQ(b[0].Tau, 1.5);
  EXPECT_NEAR(b[0].Amplitude, 0.25 / 1.25, 1e-15);
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k + 1].Amplitude, a[k].Amplitude / 1.25, 1e-15);
  EXPECT_NEAR(AmplitudeSum(b), 1, 1e-6);
}

TEST(EtlaComponentTerms, PositronRoles) {
  // Kind 2: entry 2 is plain with the Ps tau(0), entry 3 localizing, 4 plain.
  const TModelContext ctx = EtlaContext(2);
  const std::vector<ExpTerm> tau0 = EtlaComponentTerms(ctx, 2);
  ASSERT_EQ(tau0.size(), 1u);
  EXPECT_DOUBLE_EQ(tau0[0].Tau, 1.0);
  EXPECT_EQ(tau0[0].Amplitude, 1);

  const std::vector<ExpTerm> loc = EtlaComponentTerms(ctx, 3);
  const RelaxingSeries expect = RelaxingDecayTerms(1 / 0.05, 1.5 / 0.4, 1 / 0.4);
  ASSERT_EQ(loc.size(), expect.Terms.size());
  for (std::size_t k = 0; k < loc.size(); ++k) {
    EXPECT_EQ(loc[k].Tau, expect.Terms[k].Tau);
    EXPECT_EQ(loc[k].Amplitude, expect.Terms[k].Amplitude);
  }

  const std::vector<ExpTerm> plain = EtlaComponentTerms(ctx, 4);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].Tau, 0.5);
}

TEST(EtlaComponentTerms, KindNoneWithoutLocalizingIsAllPlain) {
  TModelContext ctx = EtlaContext(4);
  ctx.Etla.LocalizingSlots = 0;
  for (int i = 1; i <= 3; ++i) {
    const std::vector<ExpTerm> t = EtlaComponentTerms(ctx, i);
    ASSERT_EQ(t.size(), 1u) << i;
    EXPECT_EQ(t[0].Tau, ctx.Sample.Tau[i]);
    EXPECT_EQ(t[0].Amplitude, 1);
  }
}

TEST(EtlaComponentTerms, DegenerateValuesStayFinite) {
  TModelContext ctx = EtlaContext(1);
  ctx.Sample.Tau[1] = 0;
  ctx.Etla.InvGamma[1] = 0;
  ctx.Etla.EInf = -1;  // etha(inf) infinite
  for (const ExpTerm& t : EtlaComponentTerms(ctx, 1)) {
    EXPECT_TRUE(std::isfinite(t.Tau));
    EXPECT_TRUE(std::isfinite(t.Amplitude));
  }
}

// Kind `kind` with Ps (slot 1, unless "None") and one localizing e+ slot, in
// the working forms: tau(inf) 2 ns, tau(0) 1.2 ns, 1/gamma 3 ns, etha(inf) 0.5.
TParamRecord EtlaRecord(int kind) {
  TParamRecord r = ZeroRecord();
  SetModelFlags(r, ModelKind::Etla);
  r.EtlaKind() = kind;
  r.StoredPsSlots() = kind == 4 ? 0 : 1;
  r.StoredLocalizingSlots() = 1;
  r.NbComp = kind == 4 ? 1 : 2;
  for (int k = 1; k <= 2; ++k) {
    r.Tau[k] = 2;
    r.CompxTau[k] = 2 / 1.2 - 1;
    r.Sigma[k] = 3;
  }
  r.EthaInf() = 2 / 0.5 - 1;
  r.Etha0() = 0.8;
  r.IoIp() = 3;
  return r;
}

TEST(ValidateEtlaRecord, RefusesWhatTheSeriesCannotStartFrom) {
  auto record = [](int kind) { return EtlaRecord(kind); };
  EXPECT_FALSE(ValidateEtlaRecord(record(0)).has_value());
  EXPECT_FALSE(ValidateEtlaRecord(record(4)).has_value());
  struct Case {
    int Kind;
    std::function<void(TParamRecord&)> Spoil;
  };
  const Case cases[] = {
      {0, [](TParamRecord& r) { r.CompxTau[1] = INFINITY; }},  // Ps tau(0) typed as 0
      {0, [](TParamRecord& r) { r.Tau[1] = 0; }},
      {0, [](TParamRecord& r) { r.EthaInf() = INFINITY; }},  // etha(inf) typed as 0
      {0, [](TParamRecord& r) { r.EthaInf() = -1.5; }},      // etha(inf) negative
      {0, [](TParamRecord& r) { r.CompxTau[2] = -2; }},     // e+ tau(0) negative
      {4, [](TParamRecord& r) { r.Tau[1] = -1; }},
      {0, [](TParamRecord& r) { r.Sigma[1] = NAN; }},
  };
  for (const Case& c : cases) {
    TParamRecord r = record(c.Kind);
    c.Spoil(r);
    const auto m = ValidateEtlaRecord(r);
    EXPECT_TRUE(m.has_value());
  }
  // Kind "None" has no Ps quantities to check.
  TParamRecord none = record(4);
  none.EthaInf() = INFINITY;
  EXPECT_FALSE(ValidateEtlaRecord(none).has_value());
}

TEST(ValidateEtlaRecord, RefusesARateItsSeriesCannotDraw) {
  struct Case {
    const char* What;
    std::function<void(TParamRecord&)> Change;
    const char* Named;  // nullptr: accepted
  };
  const Case cases[] = {
      // etha(inf) 2 above etha(0) 0.8: the para-Ps rate rises by 8/ns within 3 ns.
      {"para-Ps", [](TParamRecord& r) { r.EthaInf() = 0; }, "para-Ps"},
      // A fixed e+ lifetime that shortens from 4 to 2 ns: g = -0.25/ns x 1/gamma.
      {"e+ at the limit",
       [](TParamRecord& r) { r.CompxTau[2] = -0.5; r.FixCompxTau[2] = 1; r.Sigma[2] = 12; }, nullptr},
      {"e+ beyond it",
       [](TParamRecord& r) { r.CompxTau[2] = -0.5; r.FixCompxTau[2] = 1; r.Sigma[2] = 12.5; }, "e+ 1"},
      // Free, its working form enters the fit as 0.5: a falling rate.
      {"free e+", [](TParamRecord& r) { r.CompxTau[2] = -0.5; r.Sigma[2] = 12.5; }, nullptr},
      // A falling rate is a Poisson series of positive weights, however steep,
      // while its 100 steps hold the weights: g = 20 x 3 = 60 still does.
      {"steep fall", [](TParamRecord& r) { r.CompxTau[2] = 40; }, nullptr},
      // g = 240: the weights peak near k = 240, beyond the 100 steps.
      {"slow fall", [](TParamRecord& r) { r.CompxTau[2] = 40; r.Sigma[2] = 12; }, "e+ 1 rate falls"},
  };
  for (const Case& c : cases) {
    TParamRecord r = EtlaRecord(0);
    c.Change(r);
    const auto m = ValidateEtlaRecord(r);
    if (!c.Named) {
      EXPECT_FALSE(m.has_value()) << c.What << ": " << m.value_or("");
      continue;
    }
    ASSERT_TRUE(m.has_value()) << c.What;
    EXPECT_NE(m->find(c.Named), std::string::npos) << *m;
    EXPECT_NE(m->find("to be calculated"), std::string::npos) << *m;
  }
}

TEST(CheckEtlaResult, RefusesValuesThatRanOffWhereTheModelNoLongerCalculates) {
  struct Case {
    int Kind;
    std::function<void(TParamRecord&)> Change;
    const char* Named;  // nullptr: a result
  };
  const Case cases[] = {
      {0, [](TParamRecord&) {}, nullptr},
      {1, [](TParamRecord& r) { r.SecondPhase() = 0.5; r.SecondPhaseTau() = 1.5; }, nullptr},
      {0, [](TParamRecord& r) { r.Tau[1] = 7.3e7; r.CompxTau[1] = 7.3e7 / 1.2 - 1; }, "lifetime of slot 1 (Ps)"},
      {0, [](TParamRecord& r) { r.NbComp = 3; r.Tau[3] = 1e12; }, "lifetime of slot 3 (e+)"},
      {0, [](TParamRecord& r) { r.Ints[2] = NAN; }, "intensity of slot 2"},
      // tau(inf)/tau(0) - 1 near -1: tau(0) far beyond tau(inf).
      {0, [](TParamRecord& r) { r.CompxTau[2] = -1 + 1e-6; r.Sigma[2] = 0.01; }, "tau(0) of slot 2 (localizing e+)"},
      {1, [](TParamRecord& r) { r.SecondPhase() = 0.5; r.SecondPhaseTau() = 2e19; }, "second phase"},
      // 1/gamma 1e8 ns: g near 1e8, far beyond the 100 steps of the series.
      {0, [](TParamRecord& r) { r.Sigma[1] = 1e8; }, "ortho-Ps rate falls"},
      // What a calculation could not have started from either.
      {0, [](TParamRecord& r) { r.EthaInf() = 0; }, "para-Ps rate"},
  };
  for (const Case& c : cases) {
    TParamRecord r = EtlaRecord(c.Kind);
    c.Change(r);
    const auto m = CheckEtlaResult(r);
    if (!c.Named) {
      EXPECT_FALSE(m.has_value()) << c.Kind << ": " << m.value_or("");
      continue;
    }
    ASSERT_TRUE(m.has_value()) << c.Named;
    EXPECT_NE(m->find(c.Named), std::string::npos) << *m;
  }
}

}  // namespace
}  // namespace vor
