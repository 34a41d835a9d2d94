#include "model/editor_formulas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/trapping.h"

namespace vor {
namespace {

TEST(ModelTrappingFormulas, ShowTheModelsIntensities) {
  const TrappingFormulas f = ModelTrappingFormulas();
  // STM as the editor asks for it: three-state with kappa2 = 0, tau2 = 10000 ns.
  const auto stm = f.Trapping(0.15, 0, 1, 10000, 0.25);
  EXPECT_NEAR(stm.first, 3.0 / 11, 1e-15);
  EXPECT_EQ(stm.second, 0);
  const auto three = f.Trapping(0.16, 1.7, 0.8, 0.42, 0.28);
  const TrapIntensities i = TrappingIntensities(1.7, 0.8, 0.16, 0.42, 0.28, true);
  EXPECT_EQ(three.first, i.I1);
  EXPECT_EQ(three.second, i.I2);

  const auto dtm = f.Diffusion(200, 1000, 0.35, 0.16, 0.5);
  ASSERT_TRUE(dtm.has_value());
  const DiffusionModesResult m = DiffusionModes(200, 1000, 0.35, 0.16, 0.5);
  EXPECT_EQ(dtm->first, m.SumP);
  EXPECT_EQ(dtm->second, m.It);
  // A grain of no size still shows finite intensities; OK then refuses it by name.
  const auto sizeless = f.Diffusion(200, 1000, 0.35, 0.16, 0);
  ASSERT_TRUE(sizeless.has_value());
  EXPECT_TRUE(std::isfinite(sizeless->first) && std::isfinite(sizeless->second));
}

TEST(ModelTrappingFormulas, CheckRefusesWhatTheModelCannotCalculate) {
  const TrappingFormulas f = ModelTrappingFormulas();
  ASSERT_TRUE(f.Check);
  EXPECT_FALSE(f.Check(ModelKind::Stm, 0.15, 1, 0, 0.25, 0, 0).has_value());
  EXPECT_TRUE(f.Check(ModelKind::Stm, 0, 1, 0, 0.25, 0, 0).has_value());
  EXPECT_TRUE(f.Check(ModelKind::Stm, 0.2, 3, 0, 0.125, 0, 0).has_value());  // kappa1 + 1/tau_f = 1/tau1
  // DTM: the first field is the grain radius; the diameter comes from the spectrum.
  EXPECT_FALSE(f.Check(ModelKind::Dtm, 0.25, 1000, 100, 0.16, 0.35, 0.5).has_value());
  EXPECT_TRUE(f.Check(ModelKind::Dtm, 0.25, 1000, 100, 0.16, 0.35, 0).has_value());
}

}  // namespace
}  // namespace vor
