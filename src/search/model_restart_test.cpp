#include "search/model_restart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "model/trapping.h"
#include "search/testing/trapping_test_support.h"

namespace vor {
namespace {

using testing::TrapCase;
using testing::TrapCases;
using testing::TrapFactors;
using testing::TrapSpectrum;
using testing::TrapStart;

TEST(ModelRestart, ThePlainSetsExponentialsGiveTheModelsValuesBack) {
  // Far from each other: the relations must carry the rates, not the start.
  struct Case {
    const char* Name;
    ModelKind Kind;
    double Par1, Par2, TauFree, Tau1, Tau2;
  };
  const Case cases[] = {
      {"two-state", ModelKind::Stm, 1.5, 0, 0.16, 0.30, 0},
      {"three-state", ModelKind::ThreeStm, 0.8, 1.6, 0.16, 0.28, 0.48},
      {"diffusion (alpha x 1000, L+ nm)", ModelKind::Dtm, 200, 150, 0, 0.15, 0.34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParamRecord truth = TrapStart(TrapCases()[1]);
    SetModelFlags(truth, c.Kind);
    truth.NbComp = c.Kind == ModelKind::Stm ? 1 : 2;
    truth.ModelPar1 = c.Par1;
    truth.ModelPar2 = c.Par2;
    truth.FixModelPar2 = c.Kind == ModelKind::Stm;
    truth.FreeTau = c.TauFree;
    truth.FixFreeTau() = c.Kind == ModelKind::Dtm;
    truth.Tau[1] = c.Tau1;
    truth.Tau[2] = c.Tau2;
    truth.FixTau[2] = 0;
    truth.KeyValue = 0.6;  // grain diameter, um
    if (c.Kind == ModelKind::Dtm) truth.FixModelPar2 = 1;  // alpha from the rate at the given L+

    const TParamRecord plain = PlainSetOfModel(truth);
    EXPECT_EQ(ModelKindOf(plain), ModelKind::None);
    EXPECT_EQ(plain.NbComp, c.Kind == ModelKind::ThreeStm ? 3 : 2);
    double sum = 0;
    for (int k = 1; k <= plain.NbComp; ++k) {
      EXPECT_EQ(plain.FixInts[k], 0) << k;
      sum += plain.Ints[k];
    }
    EXPECT_NEAR(sum, 100, 1e-9);
    if (c.Kind != ModelKind::Dtm) {
      // The reduced bulk component of the model's own rate comes first.
      EXPECT_NEAR(plain.Tau[1], 1 / (c.Par1 + (c.Kind == ModelKind::ThreeStm ? c.Par2 : 0) + 1 / c.TauFree), 1e-12);
    }

    TParamRecord start = truth;
    start.ModelPar1 *= 3;
    if (c.Kind == ModelKind::ThreeStm) start.ModelPar2 /= 3;
    start.Tau[1] *= 1.2;
    start.Tau[2] *= 0.85;
    if (c.Kind != ModelKind::Dtm) start.FreeTau *= 1.3;
    const auto back = ModelStartFromPlainFit(start, plain);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(back->ModelPar1, c.Par1, 1e-9 * c.Par1);
    EXPECT_NEAR(back->ModelPar2, c.Par2, 1e-9 * (c.Par2 + 1));
    EXPECT_NEAR(back->Tau[1], c.Tau1, 1e-12);
    if (c.Kind != ModelKind::Stm) {
      EXPECT_NEAR(back->Tau[2], c.Tau2, 1e-12);
    }
    if (c.Kind != ModelKind::Dtm) {
      EXPECT_NEAR(back->FreeTau, c.TauFree, 1e-12);
    }
  }
}

TEST(ModelRestart, APlainFitWithoutRatesGivesNoStart) {
  const TParamRecord start = TrapStart(TrapCases()[2]);
  TParamRecord plain = PlainSetOfModel(start);
  // The two longer components share one lifetime with the reduced bulk one: no rate.
  plain.Tau[2] = plain.Tau[3] = plain.Tau[1];
  EXPECT_FALSE(ModelStartFromPlainFit(start, plain).has_value());
  plain.NbComp = 2;  // not the model's number of exponentials
  EXPECT_FALSE(ModelStartFromPlainFit(start, plain).has_value());
}

struct Fitted {
  TParamRecord Result;
  std::vector<std::string> Lines;
  FitStatistic Statistic = FitStatistic::Neyman;  // of the fit that ended in Result
};

class Lines : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { All.emplace_back(text); }
  std::vector<std::string> All;
};

Fitted FitModel(const TParamRecord& start, SpectrumVectors spectrum, bool restart,
               FitStatistic statistic = FitStatistic::Neyman) {
  TSpectrumFit fit;
  Lines lines;
  fit.Output = &lines;
  fit.QuietFit = true;
  fit.Statistic = statistic;
  LoadModelContext(fit, start, spectrum);
  Fitted out{start, {}};
  if (restart) {
    FitTrappingModel(fit, start, spectrum, out.Result);
  } else {
    PrepareAndFit(fit);
    WriteBackResults(fit, out.Result);
  }
  out.Lines = lines.All;
  out.Statistic = fit.Statistic;
  return out;
}

TEST(ModelRestart, EveryStartOfTheBoxReachesTheMinimumOfTheTruth) {
  // Rates a factor 4 either way, defect lifetimes +-20 %: the corners and the
  // centre of the box.
  for (const TrapCase& c : TrapCases()) {
    SCOPED_TRACE(c.Name);
    const SpectrumVectors spectrum = TrapSpectrum(c, 1);
    TrapCase exact = c;
    exact.FwhmStart = 1;
    const TParamRecord best = FitModel(TrapStart(exact), spectrum, false).Result;
    std::vector<TrapFactors> box;
    for (double k1 : {0.25, 1.0, 4.0})
      for (double t1 : {0.8, 1.2}) {
        if (!c.ThreeState) {
          box.push_back({k1, 1, t1, 1});
          continue;
        }
        for (double k2 : {0.25, 1.0, 4.0})
          for (double t2 : {0.8, 1.2}) box.push_back({k1, k2, t1, t2});
      }
    int firstMissed = 0;
    for (const TrapFactors& f : box) {
      SCOPED_TRACE("kappa x " + std::to_string(f.Kappa1) + " / " + std::to_string(f.Kappa2) + ", tau x " +
                   std::to_string(f.Tau1) + " / " + std::to_string(f.Tau2));
      const TParamRecord start = TrapStart(c, f);
      const Fitted fitted = FitModel(start, spectrum, true);
      EXPECT_FALSE(RunOffReason(fitted.Result).has_value()) << *RunOffReason(fitted.Result);
      EXPECT_LE(fitted.Result.FitVariance, best.FitVariance + 0.01);
      // Three states leave a long valley of kappa1 against tau1 at one
      // variance; two states pin kappa1 down.
      if (!c.ThreeState) {
        EXPECT_NEAR(fitted.Result.ModelPar1, best.ModelPar1, 3 * best.DevModelPar1);
      }
      const Fitted alone = FitModel(start, spectrum, false);
      if (RunOffReason(alone.Result) || alone.Result.FitVariance > best.FitVariance + 0.01) {
        ++firstMissed;
        // Where the first fit missed, the lines say what was done.
        EXPECT_TRUE(std::any_of(fitted.Lines.begin(), fitted.Lines.end(), [](const std::string& l) {
          return l.find(" is kept") != std::string::npos;
        })) << ::testing::PrintToString(fitted.Lines);
      }
    }
    // The restart is not idle: without it the wide start and three states miss.
    if (c.FwhmStart > 1.5 || c.ThreeState) {
      EXPECT_GT(firstMissed, 0);
    }
  }
}

TEST(ModelRestart, TheSecondStartOfAPoissonFitIsAPoissonFit) {
  // The three-state case from rates a factor 4 off, where the second start is
  // kept: the kept fit minimises the Poisson deviance, as the first did.
  const TrapCase c = TrapCases()[3];
  const SpectrumVectors spectrum = TrapSpectrum(c, 1);
  bool kept = false;
  for (double k : {0.25, 4.0}) {
    const Fitted fitted = FitModel(TrapStart(c, {k, k, 1.2, 1.2}), spectrum, true, FitStatistic::Poisson);
    if (std::none_of(fitted.Lines.begin(), fitted.Lines.end(),
                     [](const std::string& l) { return l.find(" is kept") != std::string::npos; }))
      continue;
    kept = true;
    EXPECT_EQ(fitted.Statistic, FitStatistic::Poisson);
    const Fitted again = FitModel(fitted.Result, spectrum, false, FitStatistic::Poisson);
    EXPECT_NEAR(again.Result.FitVariance, fitted.Result.FitVariance, 1e-4);
  }
  EXPECT_TRUE(kept) << "no start of the test keeps the second fit any more";
}

}  // namespace
}  // namespace vor
