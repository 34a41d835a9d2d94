#include "params/editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vor {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

class Answers : public EditorQuestions {
 public:
  explicit Answers(bool yes = true) : yes_(yes) {}
  bool Confirm(const std::string& question) override {
    asked.push_back(question);
    return yes_;
  }
  std::vector<std::string> asked;

 private:
  bool yes_;
};

// A spectrum of 100 channels with every count 10, analysed over 11..90.
struct Fixture {
  TParamRecord r = ZeroRecord();
  EditorEnvironment env;
  VecType counts = VecType(120, 10.0);
  TailSwitches tails;
  Answers answers;

  explicit Fixture(ModelKind model = ModelKind::None) {
    env.model = model;
    env.summary.Background = 12.4;
    env.summary.ZeroEstimate = 40;
    env.summary.FwhmEstimate = 0.23;
    SetModelFlags(r, model);
    NewParameterSet(r, model == ModelKind::Etla);
    r.CalcMode = CalcMode::Main;
    r.FirstChan = 11;
    r.LastChan = 90;
    r.NbChan = 100;
  }
  EditorState Show() { return ShowEditor(r, env); }
  EditorOutcome Accept(EditorState& s) {
    ApplyLiveRules(s, PlaceholderTrappingFormulas());
    return AcceptEditor(s, r, counts, answers, tails);
  }
};

void SetRow(EditorState& s, int k, const char* ints, bool fix, const char* tau) {
  ComponentRow& row = s.sample.row(k);
  row.intensity = ints;
  row.fix_intensity = fix;
  row.lifetime = tau;
}

TEST(EditorShow, NewSetShowsEstimatesAndEmptyFields) {
  Fixture f;
  f.r.Tau[1] = 0.25;
  EditorState s = f.Show();
  EXPECT_EQ(s.page, EditorPage::Sample);
  EXPECT_EQ(s.sample.count, 1);
  EXPECT_EQ(s.sample.row(1).intensity, "");  // not positive
  EXPECT_EQ(s.sample.row(1).lifetime, "0.250000");
  EXPECT_EQ(s.source.count, 0);
  EXPECT_EQ(s.source.contribution.text, "0.000000");
  // Estimation: rows 1..3 of the table, fraction and shift of row 1 fixed.
  EXPECT_EQ(s.esg(1).fraction.text, "100");
  EXPECT_TRUE(s.esg(1).fraction.fixed && s.esg(1).shift.fixed && !s.esg(1).fwhm.fixed);
  EXPECT_EQ(s.esg(1).fwhm.text, "0.230000");
  EXPECT_EQ(s.esg(2).fwhm.text, "0.4");
  EXPECT_EQ(s.esg(3).tau_left.text, "0.1");
  EXPECT_EQ(s.esg(4).fraction.text, "");
  EXPECT_FALSE(s.resol_choice_enabled);
  EXPECT_EQ(s.zero.text, "40");
  EXPECT_EQ(s.background.text, "12");
  EXPECT_EQ(s.backgr_slider, -12);
  EXPECT_EQ(s.backgr_slider_min, -37);
  EXPECT_EQ(s.distortion.text, "0.000000");
  EXPECT_TRUE(s.distortion.fixed);
}

TEST(EditorShow, AutomaticSearchClearsTheSampleAndOpensTheSourcePage) {
  Fixture f;
  f.r.CalcMode = CalcMode::Auto;
  f.r.NbComp = 3;
  f.r.ComplexOn = 1;
  f.r.SigmaOn[2] = 1;
  EditorState s = f.Show();
  EXPECT_EQ(s.page, EditorPage::Source);
  EXPECT_FALSE(s.sample_enabled);
  EXPECT_EQ(f.r.NbComp, 0);
  EXPECT_EQ(f.r.ComplexOn, 0);
  EXPECT_EQ(f.r.SigmaOn[2], 0);
  EXPECT_TRUE(SampleControlsOf(s).ok);  // OK stays possible with no rows
  EXPECT_TRUE(f.Accept(s).accepted);
}

TEST(EditorAccept, FreeIntensitiesShareWhatTheFixedOnesLeave) {
  Fixture f;
  EditorState s = f.Show();
  s.sample.count = 3;
  SetRow(s, 1, "30", true, "0.15");
  SetRow(s, 2, "10", false, "0.35");
  SetRow(s, 3, "30", false, "1.5");
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_EQ(f.r.NbComp, 3);
  EXPECT_DOUBLE_EQ(f.r.Ints[1], 30);
  EXPECT_DOUBLE_EQ(f.r.Ints[2], 17.5);
  EXPECT_DOUBLE_EQ(f.r.Ints[3], 52.5);
  EXPECT_DOUBLE_EQ(f.r.Tau[3], 1.5);
  EXPECT_EQ(f.r.FixInts[1], 1);
  EXPECT_EQ(f.r.FixInts[2], 0);
}

TEST(EditorAccept, FixedSumIsRoundedHalfToEvenBeforeTheCheck) {
  struct Case {
    const char *a, *b;
    bool accepted;
  } cases[] = {{"60", "40.4", true}, {"60", "40.5", true}, {"60", "41", false}, {"0", "100.6", false}};
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    s.sample.count = 3;
    SetRow(s, 1, c.a, true, "0.2");
    SetRow(s, 2, c.b, true, "0.4");
    SetRow(s, 3, "5", false, "2");
    const EditorOutcome o = f.Accept(s);
    EXPECT_EQ(o.accepted, c.accepted) << c.a << " + " << c.b;
    if (!c.accepted) {
      EXPECT_EQ(o.message, "The Sum of the fixed intesities >100%");
    }
  }
}

TEST(EditorAccept, DispersionNotBelowItsLifetimeNamesTheRowTwice) {
  Fixture f;
  EditorState s = f.Show();
  s.sample.count = 2;
  SetRow(s, 1, "50", false, "0.2");
  SetRow(s, 2, "50", false, "0.4");
  s.sample.row(2).dispersed = true;
  s.sample.row(2).dispersion = "0.4";
  const EditorOutcome o = f.Accept(s);
  EXPECT_FALSE(o.accepted);
  EXPECT_EQ(o.message, "lifetime[2] < lifetime standard deviation[2]");
  EXPECT_EQ(o.field, "sample[2].dispersion");
}

TEST(EditorAccept, TextsThatAreNotNumbersFocusTheirField) {
  struct Case {
    void (*spoil)(EditorState&);
    EditorPage page;
    const char* field;
  } cases[] = {
      {[](EditorState& s) { s.sample.row(1).lifetime = "abc"; }, EditorPage::Sample, "sample[1].lifetime"},
      {[](EditorState& s) { s.sample.row(1).intensity = "x", s.sample.row(1).fix_intensity = true; },
       EditorPage::Sample, "sample[1].intensity"},
      {[](EditorState& s) { s.source.contribution.text = ""; }, EditorPage::Source, "source.contribution"},
      {[](EditorState& s) {
         s.source.contribution.text = "10";
         s.source.count = 1;
         s.source.row(1).lifetime = "0,38";
       },
       EditorPage::Source, "source.components[1].lifetime"},
      {[](EditorState& s) { s.esg(1).fwhm.text = "1e"; }, EditorPage::Resolution,
       "resolution.components[1].fwhm"},
      {[](EditorState& s) {
         s.esg(1).right_on = true;
         s.esg(1).tau_right.text = "";
       },
       EditorPage::Resolution, "resolution.components[1].tau_right"},
      {[](EditorState& s) { s.zero_from_prev = true, s.zero.text = "--3"; }, EditorPage::Zero, "zero.value"},
      {[](EditorState& s) { s.distortion.text = "nan"; }, EditorPage::Zero, "distortion.value"},
  };
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    SetRow(s, 1, "", false, "0.2");
    c.spoil(s);
    const EditorOutcome o = f.Accept(s);
    EXPECT_FALSE(o.accepted) << c.field;
    EXPECT_EQ(o.page, c.page) << c.field;
    EXPECT_EQ(o.field, c.field);
    EXPECT_EQ(o.message, "") << c.field;
  }
}

TEST(EditorAccept, FreeIntensitiesOfZeroAreRefusedInsteadOfDividedByZero) {
  Fixture f;
  EditorState s = f.Show();
  s.sample.count = 2;
  SetRow(s, 1, "0", false, "0.2");
  SetRow(s, 2, "0", false, "0.4");
  EXPECT_EQ(f.Accept(s).message, kSampleFreeZeroMessage);

  // Nothing left to share: the free one stays 0.
  SetRow(s, 1, "100", true, "0.2");
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_DOUBLE_EQ(f.r.Ints[2], 0);
}

TEST(EditorAccept, SourceContributionZeroAsksBeforeDroppingTheComponents) {
  for (bool yes : {true, false}) {
    Fixture f;
    f.answers = Answers(yes);
    EditorState s = f.Show();
    SetRow(s, 1, "", false, "0.2");
    s.source.count = 2;
    s.source.row(1) = {"", "0.38", false, false};
    s.source.row(2) = {"20", "1.5", true, true};
    const EditorOutcome o = f.Accept(s);
    EXPECT_THAT(f.answers.asked, ElementsAre(std::string(kSourceIgnoredQuestion)));
    EXPECT_EQ(o.accepted, yes);
    EXPECT_EQ(s.page, EditorPage::Source);
    if (yes) {
      EXPECT_EQ(f.r.NbSource, 0);
      EXPECT_DOUBLE_EQ(f.r.SourceTau[1], 0);
    } else {
      EXPECT_EQ(o.page, EditorPage::Source);
    }
  }
}

TEST(EditorAccept, SourceIntensitiesNormaliseWithTheFirstAsFree) {
  struct Case {
    const char *i2, *i3;
    bool fix2, fix3;
    double want1, want2;
    std::uint8_t fix1;
  } cases[] = {
      {"30", "20", true, true, 50, 30, 1},   // all others fixed: first is the rest
      {"10", "20", false, true, 70, 10, 0},  // 80 left for the first (70) and the second (10)
  };
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    SetRow(s, 1, "", false, "0.2");
    s.source.contribution = {"12", true};
    s.source.count = 3;
    s.source.row(1) = {"", "0.38", false, true};
    s.source.row(2) = {c.i2, "1.5", c.fix2, true};
    s.source.row(3) = {c.i3, "0.2", c.fix3, false};
    ASSERT_TRUE(f.Accept(s).accepted);
    EXPECT_DOUBLE_EQ(*ParseNumber(s.source.row(1).intensity), c.want1);  // the live rule's rest
    EXPECT_EQ(f.r.NbSource, 3);
    EXPECT_DOUBLE_EQ(f.r.SourceContr, 12);
    EXPECT_DOUBLE_EQ(f.r.SourceInts[1], c.want1);
    EXPECT_DOUBLE_EQ(f.r.SourceInts[2], c.want2);
    EXPECT_DOUBLE_EQ(f.r.SourceInts[3], 20);
    EXPECT_EQ(f.r.FixSourceInts[1], c.fix1);
  }
}

TEST(EditorAccept, SourceFixedSumAbove100IsRefused) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.source.contribution = {"12", true};
  s.source.count = 2;
  s.source.row(2) = {"101", "1.5", true, true};
  s.source.row(1) = {"", "0.38", false, true};
  EXPECT_EQ(f.Accept(s).message, "The sum of the fixed intesities >100%");
}

TEST(EditorAccept, ResolutionTailsAndFractions) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.esg_count = 2;
  s.esg(2).fraction.text = "15";
  s.esg(1).left_on = true;
  s.esg(1).tau_left = {"0", false};
  s.esg(2).right_on = true;
  s.esg(2).tau_right = {"0.07", true};
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_EQ(f.r.NbESG, 2);
  EXPECT_DOUBLE_EQ(f.r.ESGFract[1], 85);  // 100 minus the others
  EXPECT_DOUBLE_EQ(f.r.TauLeft(1), 0.001);
  EXPECT_EQ(f.r.FixTauLeft(1), 0);
  EXPECT_EQ(f.r.LeftTailOn(1), 1);
  EXPECT_DOUBLE_EQ(f.r.TauRight(1), 0);  // right tail of row 1 off: 0 and fixed
  EXPECT_EQ(f.r.FixTauRight(1), 1);
  EXPECT_DOUBLE_EQ(f.r.TauRight(2), 0.07);
  EXPECT_EQ(f.r.FixTauRight(2), 1);
  EXPECT_EQ(f.r.RightTailOn(2), 1);
  EXPECT_TRUE(f.tails.left[0]);
  EXPECT_FALSE(f.tails.right[0]);
  EXPECT_TRUE(f.tails.right[1]);
  EXPECT_EQ(f.r.FixESGFract[3], 1);  // rows beyond the count: cleared and fixed
  EXPECT_DOUBLE_EQ(f.r.FWHM[3], 0);
}

TEST(EditorAccept, ZeroPageAndTotals) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.zero.fixed = true;
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_DOUBLE_EQ(f.r.Zero, 40);
  EXPECT_DOUBLE_EQ(f.r.Backgr, 12);
  EXPECT_EQ(f.r.FixZero, 1);
  EXPECT_DOUBLE_EQ(f.r.TotalCounts, 800);  // channels 11..90 of 10 counts
  EXPECT_DOUBLE_EQ(f.r.BkgrToSignal, 79 * 12 / 800.0);
}

TEST(EditorAccept, CleanUpClearsWhatTheCountsLeaveOut) {
  Fixture f;
  f.r.NbComp = 3;
  for (int k = 1; k <= 3; ++k) f.r.Tau[k] = 0.1 * k, f.r.Ints[k] = 30, f.r.DevTau[k] = 0.01;
  f.r.SigmaOn[1] = 1;
  f.r.Sigma[1] = 0.01;
  f.r.DevSigma[1] = 0.002;
  EditorState s = f.Show();
  EXPECT_EQ(s.sample.row(1).dispersion, "0.010000");
  s.sample.row(1).dispersed = false;
  s.sample.count = 2;
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_EQ(s.sample.row(1).dispersion, "0");
  EXPECT_DOUBLE_EQ(f.r.Sigma[1], 0);
  EXPECT_DOUBLE_EQ(f.r.DevSigma[1], 0);
  EXPECT_DOUBLE_EQ(f.r.Tau[3], 0);
  EXPECT_DOUBLE_EQ(f.r.DevTau[3], 0);
  EXPECT_DOUBLE_EQ(f.r.Ints[1] + f.r.Ints[2], 100);
}

TEST(EditorAccept, ComplexComponentIsTakenOnlyOnceItsWindowWasShown) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.complex_present = true;
  s.complex_contribution = {"", false};
  s.complex.count = 3;
  s.complex.item(1) = {"30", "0.2", "", false, false, false, false};
  s.complex.item(2) = {"50", "0.4", "0.05", false, true, false, true};
  s.complex.item(3) = {"", "1", "", false, false, false, false};
  ApplyComplexRules(s.complex);
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_EQ(f.r.ComplexOn, 1);
  EXPECT_EQ(f.r.NbCompx, 2);  // untouched: the window was not shown

  s.complex_shown = true;
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_EQ(f.r.NbCompx, 3);
  EXPECT_DOUBLE_EQ(f.r.CompxContr, 10);  // empty: 10
  EXPECT_DOUBLE_EQ(f.r.CompxFract[3], 20);
  EXPECT_DOUBLE_EQ(f.r.CompxSigma[2], 0.05);
  EXPECT_EQ(f.r.CompxSigmaOn[2], 1);

  s.complex.item(2).lifetime = "x";
  const EditorOutcome o = f.Accept(s);
  EXPECT_EQ(o.page, EditorPage::Complex);
  EXPECT_EQ(o.field, "complex.items[2].lifetime");
}

TEST(EditorTrapping, StmKeepsOneComponentAndStoresItsModelQuantities) {
  Fixture f(ModelKind::Stm);
  EditorState s = f.Show();
  EXPECT_DOUBLE_EQ(f.r.FreeTau, 0.1);
  EXPECT_EQ(s.model_field.text, "0.100000");
  EXPECT_STREQ(ModelCaptionsOf(s.model).field, "Free Positron Lifetime");
  s.sample.count = 3;
  s.complex_present = true;
  s.model_field.text = "0.15";
  s.model_par1.text = "1";
  s.model_par2.text = "7";
  s.sample.row(1).lifetime = "0.25";
  ApplyLiveRules(s, PlaceholderTrappingFormulas());
  EXPECT_EQ(s.sample.count, 1);
  EXPECT_FALSE(s.complex_present);
  EXPECT_TRUE(s.sample.row(1).fix_intensity);
  EXPECT_EQ(s.sample.row(1).intensity, "27.272727");  // 1/(1 + 6.6667 - 4)
  const SampleControls c = SampleControlsOf(s);
  EXPECT_FALSE(c.del || c.split || c.join || c.move);
  EXPECT_TRUE(c.model_fields && !c.model_par2);

  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_EQ(f.r.NbComp, 1);
  EXPECT_DOUBLE_EQ(f.r.Ints[1], 100);
  EXPECT_DOUBLE_EQ(f.r.FreeTau, 0.15);
  EXPECT_DOUBLE_EQ(f.r.ModelPar1, 1);
  EXPECT_DOUBLE_EQ(f.r.ModelPar2, 0);
  EXPECT_EQ(f.r.FixModelPar2, 1);
}

TEST(EditorTrapping, ModelFieldsMustBeNumbers) {
  struct Case {
    ModelKind model;
    const char *field, *par1, *par2, *focus;
  } cases[] = {
      {ModelKind::Stm, "0.15", "", "", "model.par1"},
      {ModelKind::Stm, "0.15", "1", "", nullptr},
      {ModelKind::ThreeStm, "0.15", "1", "", "model.par2"},
      {ModelKind::Dtm, "", "1", "1", "model.field"},
      {ModelKind::Dtm, "5", "3", "100", nullptr},
  };
  for (const Case& c : cases) {
    Fixture f(c.model);
    EditorState s = f.Show();
    s.model_field.text = c.field;
    s.model_par1.text = c.par1;
    s.model_par2.text = c.par2;
    SetRow(s, 1, "100", true, "0.25");
    SetRow(s, 2, "0", true, "0.4");
    const EditorOutcome o = f.Accept(s);
    EXPECT_EQ(o.accepted, c.focus == nullptr);
    if (c.focus) {
      EXPECT_EQ(o.field, c.focus);
    }
  }
}

TEST(EditorTrapping, TheModelsGuardRefusesWithItsMessage) {
  Fixture f(ModelKind::Dtm);
  f.r.KeyValue = 8;
  EditorState s = f.Show();
  EXPECT_EQ(s.model_field.text, "4.000000");  // the grain radius
  s.model_par1.text = "3";
  s.model_par2.text = "100";
  SetRow(s, 1, "100", true, "0.15");
  SetRow(s, 2, "0", true, "0.3");
  TrappingFormulas guard;
  std::vector<double> seen;
  guard.check = [&](ModelKind m, double field, double p1, double p2, double t1, double t2, double d) {
    EXPECT_EQ(m, ModelKind::Dtm);
    seen = {field, p1, p2, t1, t2, d};
    return std::optional<std::string>("cannot calculate");
  };
  const EditorOutcome o = AcceptEditor(s, f.r, f.counts, f.answers, f.tails, guard);
  EXPECT_EQ(o.message, "cannot calculate");
  EXPECT_EQ(seen, (std::vector<double>{4, 3, 100, 0.15, 0.3, 8}));
}

TEST(EditorTrapping, ThreeStateIntensitiesFollowTheTypedValues) {
  Fixture f(ModelKind::ThreeStm);
  EditorState s = f.Show();
  s.model_field.text = "0.15";
  s.model_par1.text = "1";
  s.model_par2.text = "2";
  s.sample.row(1).lifetime = "0.25";
  s.sample.row(2).lifetime = "0.5";
  ApplyLiveRules(s, PlaceholderTrappingFormulas());
  // K = 1 + 6.6667 + 2; I1 = 1/(K - 4), I2 = 2/(K - 2)
  EXPECT_THAT(*ParseNumber(s.sample.row(1).intensity), DoubleNear(100 / (9.6666667 - 4), 1e-4));
  EXPECT_THAT(*ParseNumber(s.sample.row(2).intensity), DoubleNear(200 / (9.6666667 - 2), 1e-4));
  ASSERT_TRUE(f.Accept(s).accepted);
  EXPECT_DOUBLE_EQ(f.r.ModelPar2, 2);
  EXPECT_DOUBLE_EQ(f.r.Ints[2], 0);
}

// Numbers that parse but mean nothing for the spectrum (100 channels of 0.025 ns,
// highest count 500) are refused with the value and its limit, each from a set
// that is accepted otherwise; the boundaries themselves pass.
TEST(EditorAccept, ValuesOutsideWhatTheSpectrumCanMeanAreRefused) {
  struct Case {
    const char* name;
    std::function<void(EditorState&)> edit;
    const char* field;  // nullptr: accepted
    const char* message;
  };
  const auto esg2 = [](EditorState& s, const char* fraction, const char* shift) {
    s.esg_count = 2;
    s.esg(2).fraction.text = fraction;
    s.esg(2).fraction.fixed = true;
    s.esg(2).shift.text = shift;
  };
  const std::vector<Case> cases = {
      {"free intensity below 0", [](EditorState& s) { s.sample.row(2).intensity = "-50"; }, "sample[2].intensity",
       "The intensity -50 % must be from 0 to 100 %"},
      {"free intensities that overflow", [](EditorState& s) { s.sample.row(2).intensity = "1e308"; },
       "sample[2].intensity", "The intensity 1e+308 % must be from 0 to 100 %"},
      {"fixed intensity below 0", [](EditorState& s) { SetRow(s, 1, "-50", true, "0.2"); }, "sample[1].intensity",
       "The intensity -50 % must be 0 or above"},
      {"fixed -1e308 and +1e308",
       [](EditorState& s) { SetRow(s, 1, "-1e308", true, "0.2"), SetRow(s, 2, "1e308", true, "0.4"); },
       "sample[1].intensity", "The intensity -1e+308 % must be 0 or above"},
      {"lifetime of 0", [](EditorState& s) { s.sample.row(1).lifetime = "0"; }, "sample[1].lifetime",
       "The lifetime 0 ns must be above 0"},
      {"lifetime below 0", [](EditorState& s) { s.sample.row(2).lifetime = "-0.4"; }, "sample[2].lifetime",
       "The lifetime -0.4 ns must be above 0"},
      {"dispersion below 0",
       [](EditorState& s) { s.sample.row(2).dispersed = true, s.sample.row(2).dispersion = "-0.01"; },
       "sample[2].dispersion", "The dispersion -0.01 ns must be 0 or above"},
      {"source contribution below 0", [](EditorState& s) { s.source.contribution.text = "-10"; },
       "source.contribution", "The source contribution -10 % must be from 0 to 100 %"},
      {"source contribution above 100", [](EditorState& s) { s.source.contribution.text = "150"; },
       "source.contribution", "The source contribution 150 % must be from 0 to 100 %"},
      {"source lifetime of 0", [](EditorState& s) { s.source.row(1).lifetime = "0"; },
       "source.components[1].lifetime", "The source lifetime 0 ns must be above 0"},
      {"free source intensity below 0", [](EditorState& s) { s.source.row(2).intensity = "-5"; },
       "source.components[2].intensity", "The source intensity -5 % must be from 0 to 100 %"},
      {"FWHM beyond the spectrum", [](EditorState& s) { s.esg(1).fwhm.text = "1e5"; },
       "resolution.components[1].fwhm", "The FWHM 100000 ns must be from 0 to 2.5 ns, the time the spectrum spans"},
      {"FWHM below 0", [](EditorState& s) { s.esg(1).fwhm.text = "-0.1"; }, "resolution.components[1].fwhm",
       "The FWHM -0.1 ns must be from 0 to 2.5 ns"},
      {"negative tail", [](EditorState& s) { s.esg(1).left_on = true, s.esg(1).tau_left.text = "-0.05"; },
       "resolution.components[1].tau_left", "The left tail -0.05 ns must be from 0 to 2.5 ns"},
      {"shift of 1e7 channels", [&](EditorState& s) { esg2(s, "10", "1e7"); }, "resolution.components[2].shift",
       "The shift 1e+07 channels must be from -100 to 100 channels, the spectrum's channel count"},
      {"fixed second fraction of 200 %", [&](EditorState& s) { esg2(s, "200", "0"); },
       "resolution.components[2].fraction", "The resolution fraction 200 % must be from 0 to 100 %"},
      {"fractions above 100 % in all",
       [&](EditorState& s) {
         esg2(s, "60", "0");
         s.esg_count = 3;
         s.esg(3).fraction.text = "50";
       },
       "resolution.components[2].fraction",
       "The resolution fractions of components 2 to 3 add up to 110 %; the first one, the rest of 100 %, would be "
       "below 0"},
      {"zero channel beyond the spectrum", [](EditorState& s) { ChooseZeroSource(s, true), s.zero.text = "5000"; }, "zero.value",
       "The zero channel 5000 must be from 0 to 100, the spectrum's channels"},
      {"zero channel below 0", [](EditorState& s) { ChooseZeroSource(s, true), s.zero.text = "-500"; }, "zero.value",
       "The zero channel -500 must be from 0 to 100"},
      {"background below 0", [](EditorState& s) { ChooseBackgrSource(s, true), s.background.text = "-1e9", s.background.fixed = true; },
       "background.value",
       "The background -1e+09 counts must be from 0 to 500 counts, the spectrum's highest count"},
      {"the boundaries",
       [&](EditorState& s) {
         esg2(s, "100", "-100");
         s.esg(1).fwhm.text = "2.5";
         ChooseZeroSource(s, true), s.zero.text = "0";
         ChooseBackgrSource(s, true), s.background.text = "500";
         s.source.contribution.text = "100";
       },
       nullptr, nullptr},
      {"the other boundaries",
       [](EditorState& s) {
         s.esg(1).fwhm.text = "0";
         ChooseZeroSource(s, true), s.zero.text = "100";
         ChooseBackgrSource(s, true), s.background.text = "0";
         s.sample.row(2).intensity = "100";
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.r.Calibr = 0.025;
    f.env.summary.PeakCount = 500;
    EditorState s = f.Show();
    s.sample.count = 2;
    SetRow(s, 1, "60", false, "0.2");
    SetRow(s, 2, "40", false, "0.4");
    s.source.contribution.text = "10";
    s.source.count = 2;
    s.source.row(1).lifetime = "0.38";
    s.source.row(2) = {"20", "1.5", false, false};
    c.edit(s);
    const EditorOutcome o = f.Accept(s);
    EXPECT_EQ(o.accepted, c.field == nullptr) << o.field << ": " << o.message;
    if (c.field) {
      EXPECT_EQ(o.field, c.field);
      EXPECT_THAT(o.message, ::testing::HasSubstr(c.message));
      EXPECT_TRUE(f.answers.asked.empty()) << "refused before any question";
    }
  }
}

// The rates and lengths of the models: a negative one names itself, not the sum
// of the intensities it gives.
TEST(EditorTrapping, NegativeRatesAndLengthsNameThemselves) {
  struct Case {
    ModelKind model;
    const char *par1, *par2;
    const char *field, *message;
  } cases[] = {
      {ModelKind::Stm, "-5", "", "model.par1", "The trapping rate kappa1 -5 1/ns must be 0 or above"},
      {ModelKind::ThreeStm, "1", "-2", "model.par2", "The trapping rate kappa2 -2 1/ns must be 0 or above"},
      {ModelKind::Dtm, "-3", "100", "model.par1", "The alpha -3 must be 0 or above"},
      {ModelKind::Dtm, "3", "-100", "model.par2", "The diffusion length L+ -100 nm must be 0 or above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Fixture f(c.model);
    f.r.KeyValue = 8;
    EditorState s = f.Show();
    s.model_field.text = c.model == ModelKind::Dtm ? "4" : "0.15";
    s.model_par1.text = c.par1;
    s.model_par2.text = c.par2;
    SetRow(s, 1, "100", true, "0.25");
    SetRow(s, 2, "0", true, "0.4");
    const EditorOutcome o = f.Accept(s);
    EXPECT_FALSE(o.accepted);
    EXPECT_EQ(o.field, c.field);
    EXPECT_EQ(o.message, c.message);
  }
}

TEST(EditorLiveRules, SampleControlsFollowTheCount) {
  struct Case {
    int count;
    bool del, split, ok;
  } cases[] = {{0, false, false, false}, {1, true, true, true}, {8, true, false, true}};
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    s.sample.count = c.count;
    const SampleControls k = SampleControlsOf(s);
    EXPECT_EQ(k.del, c.del) << c.count;
    EXPECT_EQ(k.split, c.split) << c.count;
    EXPECT_EQ(k.ok, c.ok) << c.count;
  }
}

TEST(EditorLiveRules, RowControlsLetOnlyFixedIntensitiesBeTyped) {
  Fixture f;
  EditorState s = f.Show();
  s.sample.count = 3;
  SetRow(s, 1, "30", true, "0.2");
  SetRow(s, 2, "", false, "0.4");
  SetRow(s, 3, "", false, "2");
  s.sample.row(3).dispersed = true;
  const struct {
    int row;
    bool shown, editable, dispersion;
  } cases[] = {{1, true, true, false}, {2, true, false, false}, {3, true, false, true}, {4, false, false, false}};
  for (const auto& c : cases) {
    const RowControls k = SampleRowControlsOf(s, c.row);
    EXPECT_EQ(k.shown, c.shown) << c.row;
    EXPECT_EQ(k.intensity_editable, c.editable) << c.row;
    EXPECT_TRUE(k.fix_intensity_enabled) << c.row;
    EXPECT_EQ(k.dispersion_shown, c.dispersion) << c.row;
  }
  EXPECT_FALSE(ComplexRowControlsOf(s).shown);
  s.complex_present = true;
  EXPECT_TRUE(ComplexRowControlsOf(s).shown);
  EXPECT_FALSE(ComplexRowControlsOf(s).intensity_editable);
  s.complex_contribution.fixed = true;
  EXPECT_TRUE(ComplexRowControlsOf(s).intensity_editable);

  // A trapping model computes both intensities: neither they nor their boxes can be changed.
  Fixture t(ModelKind::ThreeStm);
  EditorState m = t.Show();
  ApplyLiveRules(m, PlaceholderTrappingFormulas());
  for (int row : {1, 2}) {
    const RowControls k = SampleRowControlsOf(m, row);
    EXPECT_TRUE(k.shown);
    EXPECT_FALSE(k.intensity_editable);
    EXPECT_FALSE(k.fix_intensity_enabled);
  }
  m.complex_present = true;
  EXPECT_FALSE(ComplexRowControlsOf(m).shown);
}

TEST(EditorLiveRules, FirstSourceAndResolutionRowsHoldTheRest) {
  Fixture f;
  EditorState s = f.Show();
  s.source.count = 3;
  s.source.row(1).fix_intensity = true;
  s.source.row(2).fix_intensity = true;
  EXPECT_FALSE(SourceRowControlsOf(s, 1).intensity_editable);
  EXPECT_FALSE(SourceRowControlsOf(s, 1).fix_intensity_enabled);
  EXPECT_TRUE(SourceRowControlsOf(s, 2).intensity_editable);
  EXPECT_FALSE(SourceRowControlsOf(s, 3).intensity_editable);
  EXPECT_FALSE(SourceRowControlsOf(s, 4).shown);

  s.esg_count = 2;
  s.esg(2).left_on = true;
  const ResolutionRowControls first = ResolutionRowControlsOf(s, 1);
  EXPECT_FALSE(first.fraction_editable || first.fix_fraction_enabled || first.shift_editable ||
               first.fix_shift_enabled);
  const ResolutionRowControls second = ResolutionRowControlsOf(s, 2);
  EXPECT_TRUE(second.fraction_editable && second.shift_editable && second.left_shown);
  EXPECT_FALSE(second.right_shown);
  EXPECT_FALSE(ResolutionRowControlsOf(s, 3).shown);

  EXPECT_TRUE(ZeroControlsOf(s).zero_slider);
  ChooseZeroSource(s, true);
  EXPECT_FALSE(ZeroControlsOf(s).zero_slider);
  EXPECT_TRUE(ZeroControlsOf(s).backgr_slider);
}

TEST(EditorLiveRules, SourceCountOutsideItsRangeGoesBackToTheLastOne) {
  Fixture f;
  EditorState s = f.Show();
  for (const auto& [typed, kept] : {std::pair{3, 3}, {7, 3}, {-1, 3}, {5, 5}, {6, 5}, {0, 0}, {9, 0}}) {
    s.source.count = typed;
    ApplySourceRules(s);
    EXPECT_EQ(s.source.count, kept) << typed;
  }
}

TEST(EditorLiveRules, ResolutionChoiceRefillsTheRows) {
  Fixture f;
  f.env.has_previous = true;
  f.r.NbESG = 2;
  f.r.FWHM[1] = -0.3;
  f.r.RightTailOn(2) = 1;
  f.r.TauRight(2) = 0.09;
  EditorState s = f.Show();
  EXPECT_TRUE(s.resol_choice_enabled);
  EXPECT_EQ(s.esg_count, 2);
  ChooseResolutionSource(s, true, f.r);
  EXPECT_EQ(s.esg(1).fwhm.text, "0.300000");
  EXPECT_TRUE(s.esg(2).right_on);
  EXPECT_EQ(s.esg(2).tau_right.text, "0.090000");
  EXPECT_EQ(s.esg(1).fraction.text, "90.000000");  // 100 - the 10 of row 2
  ChooseResolutionSource(s, false, f.r);
  EXPECT_EQ(s.esg_count, 1);
  EXPECT_FALSE(s.esg(2).right_on);
  EXPECT_EQ(s.esg(1).fwhm.text, "0.230000");
}

TEST(EditorLiveRules, ZeroFieldAndSliderFollowEachOther) {
  Fixture f;
  f.r.Zero = 37.25;
  EditorState s = f.Show();
  s.zero_focused = true;
  s.zero.text = "52.6";
  ApplyZeroRules(s);
  EXPECT_EQ(s.zero_slider, 53);
  s.zero_focused = false;
  ApplyZeroRules(s);
  EXPECT_EQ(s.zero.text, "53");
  ChooseZeroSource(s, true);
  EXPECT_EQ(s.zero.text, "37.250000");
  EXPECT_EQ(s.zero_slider, 37);
  ChooseZeroSource(s, false);
  EXPECT_EQ(s.zero.text, "53");  // the estimate text kept from before
}

TEST(EditorShow, HelpPageFollowsThePageAndTheModel) {
  struct Case {
    ModelKind model;
    CalcMode calc_mode;
    EditorPage page;
    const char* help;
  } cases[] = {{ModelKind::None, CalcMode::Main, EditorPage::Sample, "Sample1.rtf"},
               {ModelKind::None, CalcMode::Auto, EditorPage::Sample, "Sample2.rtf"},
               {ModelKind::Stm, CalcMode::Main, EditorPage::Sample, "Sample3.rtf"},
               {ModelKind::Dtm, CalcMode::Main, EditorPage::Sample, "Sample4.rtf"},
               {ModelKind::ThreeStm, CalcMode::Main, EditorPage::Sample, "Sample5.rtf"},
               {ModelKind::Etla, CalcMode::Main, EditorPage::Sample, "Sample6.rtf"},
               {ModelKind::Etla, CalcMode::Main, EditorPage::Source, "Source.rtf"},
               {ModelKind::None, CalcMode::Auto, EditorPage::Resolution, "Resolut.rtf"},
               {ModelKind::Stm, CalcMode::Main, EditorPage::Zero, "ZeroBack.rtf"}};
  for (const Case& c : cases) {
    EditorState s;
    s.model = c.model;
    s.calc_mode = c.calc_mode;
    s.page = c.page;
    EXPECT_STREQ(EditorHelpPage(s), c.help);
  }
}

TEST(EditFields, NumbersAreReadAsAnEditFieldReadsThem) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {{"0.4", 0.4},  {" 36.6025", 36.6025}, {"-2", -2.0},      {"+1e-3", 0.001}, {".5", 0.5},
               {"", {}},      {"abc", {}},          {"1,5", {}},       {"inf", {}},      {"--1", {}},
               {"1.2.3", {}}, {"nan", {}},          {"100 ", 100.0}};
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.want) << '"' << c.text << '"';
  EXPECT_EQ(NumberText(0.4), "0.400000");
  EXPECT_EQ(PositiveText(0), "");
  EXPECT_EQ(RoundHalfEven(100.5), 100);
  EXPECT_EQ(RoundHalfEven(101.5), 102);
  EXPECT_EQ(RoundHalfEven(100.4), 100);
}

}  // namespace
}  // namespace vor
