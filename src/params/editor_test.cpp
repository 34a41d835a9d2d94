/*
 * Exercises the parameter editor without a window. Fixture holds a record, the environment, a flat
 * spectrum and scripted answers; Show turns the record into an EditorState, a test edits its texts
 * and boxes as a user would, and Accept runs the live rules and then the OK procedure. Results are
 * read from three places: the outcome (page, field, message), the record and the tail flags. Show
 * and Accept both work on the fixture's one record, so anything the state should contain must be
 * put into R and Env before Show, and a second Accept starts from what the first one stored.
 */
#include "params/editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vor {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

// Gives the same answer to each question and keeps the question texts, so a test can check both
// that something was asked and that nothing was.
class Answers : public EditorQuestions {
 public:
  // Yes by default, so a test that doesn't care about questions isn't stopped by one.
  explicit Answers(bool yes = true) : yes_(yes) {}
  bool Confirm(const std::string& question) override {
    Asked.push_back(question);
    return yes_;
  }
  // Grows with each question and isn't cleared between two Accept calls on the same fixture.
  std::vector<std::string> Asked;

 private:
  bool yes_;
};

// A spectrum of 100 channels with every count 10, analysed over 11..90.
struct Fixture {
  // ShowEditor and AcceptEditor both take this record by reference and may change it.
  TParamRecord R = ZeroRecord();
  EditorEnvironment Env;
  // All values are alike, so the sum over channels 11..90 is 80 * 10 = 800 wherever the indexing
  // starts; the 20 spare elements keep index 100 inside the vector.
  VecType Counts = VecType(120, 10.0);
  TailSwitches Tails;
  // The type is qualified because the member has the same name; unqualified, the name would change
  // its meaning inside the class.
  vor::Answers Answers;

  // The model goes into the environment as well as the record's flags, and the two must agree.
  // Calculation mode and channel range are set after NewParameterSet, so they hold whatever that
  // call writes.
  explicit Fixture(ModelKind model = ModelKind::None) {
    Env.Model = model;
    Env.Summary.Background = 12.4;
    Env.Summary.ZeroEstimate = 40;
    Env.Summary.FwhmEstimate = 0.23;
    SetModelFlags(R, model);
    NewParameterSet(R, model == ModelKind::Etla);
    R.CalcMode = CalcMode::Main;
    R.FirstChan = 11;
    R.LastChan = 90;
    R.NbChan = 100;
  }
  // Each call builds a fresh state, but opening may already change R: the automatic search clears
  // the sample and a trapping model may replace a free lifetime of 0.
  EditorState Show() { return ShowEditor(R, Env); }
  // The live rules run first, as the window would have run them after the last change, so texts
  // they own are overwritten before OK reads them. No formulas are passed to AcceptEditor, so the
  // model's Check is not part of this path; a test that needs it calls AcceptEditor itself.
  EditorOutcome Accept(EditorState& s) {
    ApplyLiveRules(s, PlaceholderTrappingFormulas());
    return AcceptEditor(s, R, Counts, Answers, Tails);
  }
};

// Fills row k, counted from 1, without touching its dispersion or the row count. A row beyond
// Sample.Count can be filled too; raise the count separately if it is to take part.
void SetRow(EditorState& s, int k, const char* ints, bool fix, const char* tau) {
  ComponentRow& row = s.Sample.row(k);
  row.Intensity = ints;
  row.FixIntensity = fix;
  row.Lifetime = tau;
}

// Values taken from the record appear with six decimals (\"0.250000\"), while the texts of the
// estimation table appear as written there (\"0.4\", \"100\").
TEST(EditorShow, NewSetShowsEstimatesAndEmptyFields) {
  Fixture f;
  f.R.Tau[1] = 0.25;
  EditorState s = f.Show();
  EXPECT_EQ(s.Page, EditorPage::Sample);
  EXPECT_EQ(s.Sample.Count, 1);
  EXPECT_EQ(s.Sample.row(1).Intensity, "");  // not positive
  EXPECT_EQ(s.Sample.row(1).Lifetime, "0.250000");
  EXPECT_EQ(s.Source.Count, 0);
  EXPECT_EQ(s.Source.Contribution.Text, "0.000000");
  // Estimation: rows 1..3 of the table, fraction and shift of row 1 fixed.
  EXPECT_EQ(s.esg(1).Fraction.Text, "100");
  EXPECT_TRUE(s.esg(1).Fraction.Fixed && s.esg(1).Shift.Fixed && !s.esg(1).Fwhm.Fixed);
  EXPECT_EQ(s.esg(1).Fwhm.Text, "0.230000");
  EXPECT_EQ(s.esg(2).Fwhm.Text, "0.4");
  EXPECT_EQ(s.esg(3).TauLeft.Text, "0.1");
  EXPECT_EQ(s.esg(4).Fraction.Text, "");
  // Env.HasPrevious is false here; the choice between estimation and previous values opens up only
  // after a finished calculation.
  EXPECT_FALSE(s.ResolChoiceEnabled);
  EXPECT_EQ(s.Zero.Text, "40");
  EXPECT_EQ(s.Background.Text, "12");
  // The slider holds minus the background: the estimate 12.4 shows as 12 and puts it at -12. Its
  // lower end of -37 leaves room to raise the background to 37.
  EXPECT_EQ(s.BackgrSlider, -12);
  EXPECT_EQ(s.BackgrSliderMin, -37);
  EXPECT_EQ(s.Distortion.Text, "0.000000");
  EXPECT_TRUE(s.Distortion.Fixed);
}

// The record is checked straight after Show, before any OK: the sample components are cleared on
// opening, so the three values set here are gone even if the editor is never accepted.
TEST(EditorShow, AutomaticSearchClearsTheSampleAndOpensTheSourcePage) {
  Fixture f;
  f.R.CalcMode = CalcMode::Auto;
  f.R.NbComp = 3;
  f.R.ComplexOn = 1;
  f.R.SigmaOn[2] = 1;
  EditorState s = f.Show();
  EXPECT_EQ(s.Page, EditorPage::Source);
  EXPECT_FALSE(s.SampleEnabled);
  EXPECT_EQ(f.R.NbComp, 0);
  EXPECT_EQ(f.R.ComplexOn, 0);
  EXPECT_EQ(f.R.SigmaOn[2], 0);
  EXPECT_TRUE(SampleControlsOf(s).Ok);  // OK stays possible with no rows
  EXPECT_TRUE(f.Accept(s).Accepted);
}

// Row 1 keeps its fixed 30, which leaves 70 for the free rows. They share it in the ratio of their
// typed values, 10 to 30: 70 * 10 / 40 = 17.5 and 70 * 30 / 40 = 52.5.
TEST(EditorAccept, FreeIntensitiesShareWhatTheFixedOnesLeave) {
  Fixture f;
  EditorState s = f.Show();
  s.Sample.Count = 3;
  SetRow(s, 1, "30", true, "0.15");
  SetRow(s, 2, "10", false, "0.35");
  SetRow(s, 3, "30", false, "1.5");
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_EQ(f.R.NbComp, 3);
  EXPECT_DOUBLE_EQ(f.R.Ints[1], 30);
  EXPECT_DOUBLE_EQ(f.R.Ints[2], 17.5);
  EXPECT_DOUBLE_EQ(f.R.Ints[3], 52.5);
  EXPECT_DOUBLE_EQ(f.R.Tau[3], 1.5);
  EXPECT_EQ(f.R.FixInts[1], 1);
  EXPECT_EQ(f.R.FixInts[2], 0);
}

TEST(EditorAccept, FixedSumIsRoundedHalfToEvenBeforeTheCheck) {
  struct Case {
    const char *A, *B;
    bool Accepted;
  } cases[] = {{"60", "40.4", true}, {"60", "40.5", true}, {"60", "41", false}, {"0", "100.6", false}};
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    s.Sample.Count = 3;
    SetRow(s, 1, c.A, true, "0.2");
    SetRow(s, 2, c.B, true, "0.4");
    SetRow(s, 3, "5", false, "2");
    const EditorOutcome o = f.Accept(s);
    EXPECT_EQ(o.Accepted, c.Accepted) << c.A << " + " << c.B;
    if (!c.Accepted) {
      EXPECT_EQ(o.Text, "The Sum of the fixed intesities >100%");
    }
  }
}

// The dispersion equals the lifetime, 0.4 each, and that is already refused: it must be strictly
// smaller. The outcome points at the dispersion field, not at the lifetime.
TEST(EditorAccept, DispersionNotBelowItsLifetimeNamesTheRowTwice) {
  Fixture f;
  EditorState s = f.Show();
  s.Sample.Count = 2;
  SetRow(s, 1, "50", false, "0.2");
  SetRow(s, 2, "50", false, "0.4");
  s.Sample.row(2).Dispersed = true;
  s.Sample.row(2).Dispersion = "0.4";
  const EditorOutcome o = f.Accept(s);
  EXPECT_FALSE(o.Accepted);
  EXPECT_EQ(o.Text, "lifetime[2] < lifetime standard deviation[2]");
  EXPECT_EQ(o.Field, "sample[2].dispersion");
}

TEST(EditorAccept, TextsThatAreNotNumbersFocusTheirField) {
  // Spoil is a plain function pointer, which the lambdas without captures convert to. The zero
  // case chooses the previous value first: with the estimate chosen and the field unfocused, the
  // live rules would rewrite the text from the slider and the bad text would be lost.
  struct Case {
    void (*Spoil)(EditorState&);
    EditorPage Page;
    const char* Field;
  } cases[] = {
      {[](EditorState& s) { s.Sample.row(1).Lifetime = "abc"; }, EditorPage::Sample, "sample[1].lifetime"},
      {[](EditorState& s) { s.Sample.row(1).Intensity = "x", s.Sample.row(1).FixIntensity = true; },
       EditorPage::Sample, "sample[1].intensity"},
      {[](EditorState& s) { s.Source.Contribution.Text = ""; }, EditorPage::Source, "source.contribution"},
      {[](EditorState& s) {
         // A contribution above 0 is needed to reach the component: with 0, OK would ask whether
         // to ignore the source components.
         s.Source.Contribution.Text = "10";
         s.Source.Count = 1;
         // A single comma is read as the decimal separator, so it takes the second one to make
         // this text unreadable.
         s.Source.row(1).Lifetime = "0,3,8";
       },
       EditorPage::Source, "source.components[1].lifetime"},
      {[](EditorState& s) { s.esg(1).Fwhm.Text = "1e"; }, EditorPage::Resolution,
       "resolution.components[1].fwhm"},
      {[](EditorState& s) {
         // The tail is switched on so that its empty text counts; a tail that is off is stored as
         // 0 and fixed.
         s.esg(1).RightOn = true;
         s.esg(1).TauRight.Text = "";
       },
       EditorPage::Resolution, "resolution.components[1].tau_right"},
      {[](EditorState& s) { s.ZeroFromPrev = true, s.Zero.Text = "--3"; }, EditorPage::Zero, "zero.value"},
      {[](EditorState& s) { s.Distortion.Text = "nan"; }, EditorPage::Zero, "distortion.value"},
  };
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    // The row is made valid before Spoil runs, so the spoiled field is the one thing wrong in each
    // case. An empty free intensity is acceptable in a single row.
    SetRow(s, 1, "", false, "0.2");
    c.Spoil(s);
    const EditorOutcome o = f.Accept(s);
    EXPECT_FALSE(o.Accepted) << c.Field;
    EXPECT_EQ(o.Page, c.Page) << c.Field;
    EXPECT_EQ(o.Field, c.Field);
    // A text that isn't a number gives no message in the outcome, just page and field; values that
    // parse but break a limit do carry a text.
    EXPECT_EQ(o.Text, "") << c.Field;
  }
}

// Sharing the remainder divides by the sum of the free values, which is 0 here, so OK refuses with
// a message of its own.
TEST(EditorAccept, FreeIntensitiesOfZeroAreRefusedInsteadOfDividedByZero) {
  Fixture f;
  EditorState s = f.Show();
  s.Sample.Count = 2;
  SetRow(s, 1, "0", false, "0.2");
  SetRow(s, 2, "0", false, "0.4");
  EXPECT_EQ(f.Accept(s).Text, kSampleFreeZeroMessage);

  // Nothing left to share: the free one stays 0.
  SetRow(s, 1, "100", true, "0.2");
  // With 100 % fixed in row 1 there is no remainder to share, so the free 0 in row 2 is no longer
  // an error and is stored as it is.
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_DOUBLE_EQ(f.R.Ints[2], 0);
}

// The contribution keeps the 0 of a new set while two components are filled in, which is what
// triggers the question. Yes goes on and clears the components; no refuses and leads to the source
// page.
TEST(EditorAccept, SourceContributionZeroAsksBeforeDroppingTheComponents) {
  for (bool yes : {true, false}) {
    Fixture f;
    f.Answers = Answers(yes);
    EditorState s = f.Show();
    SetRow(s, 1, "", false, "0.2");
    s.Source.Count = 2;
    s.Source.row(1) = {"", "0.38", false, false};
    s.Source.row(2) = {"20", "1.5", true, true};
    const EditorOutcome o = f.Accept(s);
    // ElementsAre also demands that the question comes exactly once.
    EXPECT_THAT(f.Answers.Asked, ElementsAre(std::string(kSourceIgnoredQuestion)));
    EXPECT_EQ(o.Accepted, yes);
    // The state itself moves to the source page with either answer, so the question appears beside
    // the values it is about.
    EXPECT_EQ(s.Page, EditorPage::Source);
    if (yes) {
      EXPECT_EQ(f.R.NbSource, 0);
      EXPECT_DOUBLE_EQ(f.R.SourceTau[1], 0);
    } else {
      EXPECT_EQ(o.Page, EditorPage::Source);
    }
  }
}

TEST(EditorAccept, SourceIntensitiesNormaliseWithTheFirstAsFree) {
  struct Case {
    const char *I2, *I3;
    bool Fix2, Fix3;
    double Want1, Want2;
    // Expected fixed flag of the first component. It follows from the others, not from the row's
    // own box, which is unticked in both cases: with all others fixed, the first has no freedom
    // left and is stored as fixed.
    std::uint8_t Fix1;
  } cases[] = {
      {"30", "20", true, true, 50, 30, 1},   // all others fixed: first is the rest
      {"10", "20", false, true, 70, 10, 0},  // 80 left for the first (70) and the second (10)
  };
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    SetRow(s, 1, "", false, "0.2");
    s.Source.Contribution = {"12", true};
    s.Source.Count = 3;
    s.Source.row(1) = {"", "0.38", false, true};
    s.Source.row(2) = {c.I2, "1.5", c.Fix2, true};
    s.Source.row(3) = {c.I3, "0.2", c.Fix3, false};
    ASSERT_TRUE(f.Accept(s).Accepted);
    // The live rule writes 100 minus the other rows into the first row's text: 100 - 30 - 20 = 50,
    // and 100 - 10 - 20 = 70. OK then finds a sum of 100 and leaves the values as they are.
    EXPECT_DOUBLE_EQ(*ParseNumber(s.Source.row(1).Intensity), c.Want1);  // the live rule's rest
    EXPECT_EQ(f.R.NbSource, 3);
    EXPECT_DOUBLE_EQ(f.R.SourceContr, 12);
    EXPECT_DOUBLE_EQ(f.R.SourceInts[1], c.Want1);
    EXPECT_DOUBLE_EQ(f.R.SourceInts[2], c.Want2);
    EXPECT_DOUBLE_EQ(f.R.SourceInts[3], 20);
    EXPECT_EQ(f.R.FixSourceInts[1], c.Fix1);
  }
}

TEST(EditorAccept, SourceFixedSumAbove100IsRefused) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  // A contribution above 0 keeps the question about ignored components out of the way, so the
  // check of the sum is reached.
  s.Source.Contribution = {"12", true};
  s.Source.Count = 2;
  s.Source.row(2) = {"101", "1.5", true, true};
  s.Source.row(1) = {"", "0.38", false, true};
  EXPECT_EQ(f.Accept(s).Text, "The sum of the fixed intesities >100%");
}

// Covers the three states of a tail: on with a value of 0, on with a usable value, and off. The
// flags must arrive both in the record and in the fit's TailSwitches.
TEST(EditorAccept, ResolutionTailsAndFractions) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.EsgCount = 2;
  s.esg(2).Fraction.Text = "15";
  s.esg(1).LeftOn = true;
  s.esg(1).TauLeft = {"0", false};
  s.esg(2).RightOn = true;
  s.esg(2).TauRight = {"0.07", true};
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_EQ(f.R.NbESG, 2);
  EXPECT_DOUBLE_EQ(f.R.ESGFract[1], 85);  // 100 minus the others
  // A tail that is switched on is not stored as 0: the typed 0 becomes 0.001 and stays free.
  EXPECT_DOUBLE_EQ(f.R.TauLeft(1), 0.001);
  EXPECT_EQ(f.R.FixTauLeft(1), 0);
  EXPECT_EQ(f.R.LeftTailOn(1), 1);
  EXPECT_DOUBLE_EQ(f.R.TauRight(1), 0);  // right tail of row 1 off: 0 and fixed
  EXPECT_EQ(f.R.FixTauRight(1), 1);
  EXPECT_DOUBLE_EQ(f.R.TauRight(2), 0.07);
  EXPECT_EQ(f.R.FixTauRight(2), 1);
  EXPECT_EQ(f.R.RightTailOn(2), 1);
  EXPECT_TRUE(f.Tails.Left[0]);
  EXPECT_FALSE(f.Tails.Right[0]);
  EXPECT_TRUE(f.Tails.Right[1]);
  EXPECT_EQ(f.R.FixESGFract[3], 1);  // rows beyond the count: cleared and fixed
  EXPECT_DOUBLE_EQ(f.R.FWHM[3], 0);
}

TEST(EditorAccept, ZeroPageAndTotals) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.Zero.Fixed = true;
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_DOUBLE_EQ(f.R.Zero, 40);
  EXPECT_DOUBLE_EQ(f.R.Backgr, 12);
  EXPECT_EQ(f.R.FixZero, 1);
  EXPECT_DOUBLE_EQ(f.R.TotalCounts, 800);  // channels 11..90 of 10 counts
  // The ratio multiplies the background by LastChan - FirstChan = 79, giving 948 / 800 = 1.185,
  // while TotalCounts takes in both end channels and so sums 80.
  EXPECT_DOUBLE_EQ(f.R.BkgrToSignal, 79 * 12 / 800.0);
}

// Two kinds of leftovers must go: the dispersion of a row that stays but has its box unticked, and
// all values of row 3, which the smaller count drops. The deviations of the last fit go with the
// values they belong to.
TEST(EditorAccept, CleanUpClearsWhatTheCountsLeaveOut) {
  Fixture f;
  f.R.NbComp = 3;
  for (int k = 1; k <= 3; ++k) f.R.Tau[k] = 0.1 * k, f.R.Ints[k] = 30, f.R.DevTau[k] = 0.01;
  f.R.SigmaOn[1] = 1;
  f.R.Sigma[1] = 0.01;
  f.R.DevSigma[1] = 0.002;
  EditorState s = f.Show();
  EXPECT_EQ(s.Sample.row(1).Dispersion, "0.010000");
  s.Sample.row(1).Dispersed = false;
  s.Sample.Count = 2;
  ASSERT_TRUE(f.Accept(s).Accepted);
  // Acceptance changes the state as well as the record: the text that read \"0.010000\" is now
  // \"0\".
  EXPECT_EQ(s.Sample.row(1).Dispersion, "0");
  EXPECT_DOUBLE_EQ(f.R.Sigma[1], 0);
  EXPECT_DOUBLE_EQ(f.R.DevSigma[1], 0);
  EXPECT_DOUBLE_EQ(f.R.Tau[3], 0);
  EXPECT_DOUBLE_EQ(f.R.DevTau[3], 0);
  // Both rows came in with 30; once row 3 is gone they are normalised to 100 together.
  EXPECT_DOUBLE_EQ(f.R.Ints[1] + f.R.Ints[2], 100);
}

// One state goes through three OKs: with the complex window not yet shown, then shown, then shown
// with a bad lifetime. The switch that a complex component is present is stored in any case; its
// contents need ComplexShown.
TEST(EditorAccept, ComplexComponentIsTakenOnlyOnceItsWindowWasShown) {
  Fixture f;
  EditorState s = f.Show();
  SetRow(s, 1, "", false, "0.2");
  s.ComplexPresent = true;
  s.ComplexContribution = {"", false};
  s.Complex.Count = 3;
  s.Complex.item(1) = {"30", "0.2", "", false, false, false, false};
  s.Complex.item(2) = {"50", "0.4", "0.05", false, true, false, true};
  s.Complex.item(3) = {"", "1", "", false, false, false, false};
  // The complex window has live rules of its own, run here once its items are filled in.
  ApplyComplexRules(s.Complex);
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_EQ(f.R.ComplexOn, 1);
  EXPECT_EQ(f.R.NbCompx, 2);  // untouched: the window was not shown

  s.ComplexShown = true;
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_EQ(f.R.NbCompx, 3);
  EXPECT_DOUBLE_EQ(f.R.CompxContr, 10);  // empty: 10
  // The third fraction was left empty and becomes the rest: 100 - 30 - 50 = 20.
  EXPECT_DOUBLE_EQ(f.R.CompxFract[3], 20);
  EXPECT_DOUBLE_EQ(f.R.CompxSigma[2], 0.05);
  EXPECT_EQ(f.R.CompxSigmaOn[2], 1);

  // ComplexShown is still true, so the items are read again and the unreadable lifetime sends the
  // user to the complex page.
  s.Complex.item(2).Lifetime = "x";
  const EditorOutcome o = f.Accept(s);
  EXPECT_EQ(o.Page, EditorPage::Complex);
  EXPECT_EQ(o.Field, "complex.items[2].lifetime");
}

TEST(EditorTrapping, StmKeepsOneComponentAndStoresItsModelQuantities) {
  Fixture f(ModelKind::Stm);
  EditorState s = f.Show();
  // Show has written this into the record: a free lifetime of 0 can't be used by the model, whose
  // formula needs 1 / lifetime.
  EXPECT_DOUBLE_EQ(f.R.FreeTau, 0.1);
  EXPECT_EQ(s.ModelField.Text, "0.100000");
  EXPECT_STREQ(ModelCaptionsOf(s.Model).Field, "Free Positron Lifetime");
  // Three rows and a complex component are asked for on purpose; this model allows neither, and
  // the live rules must take both back.
  s.Sample.Count = 3;
  s.ComplexPresent = true;
  s.ModelField.Text = "0.15";
  s.ModelPar1.Text = "1";
  s.ModelPar2.Text = "7";
  s.Sample.row(1).Lifetime = "0.25";
  ApplyLiveRules(s, PlaceholderTrappingFormulas());
  EXPECT_EQ(s.Sample.Count, 1);
  EXPECT_FALSE(s.ComplexPresent);
  EXPECT_TRUE(s.Sample.row(1).FixIntensity);
  // The rate 1 is divided by 1 + 1/0.15 - 1/0.25 = 3.6667, which gives 0.272727, shown in percent.
  EXPECT_EQ(s.Sample.row(1).Intensity, "27.272727");  // 1/(1 + 6.6667 - 4)
  const SampleControls c = SampleControlsOf(s);
  EXPECT_FALSE(c.Del || c.Split || c.Join || c.Move);
  EXPECT_TRUE(c.ModelFields && !c.ModelPar2);

  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_EQ(f.R.NbComp, 1);
  // The 27.27 % on screen is for display while typing; the record gets 100 for the single
  // component.
  EXPECT_DOUBLE_EQ(f.R.Ints[1], 100);
  EXPECT_DOUBLE_EQ(f.R.FreeTau, 0.15);
  EXPECT_DOUBLE_EQ(f.R.ModelPar1, 1);
  // This model has one trapping rate, so the 7 typed into the second parameter is dropped and
  // stored as 0 and fixed.
  EXPECT_DOUBLE_EQ(f.R.ModelPar2, 0);
  EXPECT_EQ(f.R.FixModelPar2, 1);
}

// A null Focus means the set is accepted. An empty second parameter passes for STM, which doesn't
// use it, but stops 3STM.
TEST(EditorTrapping, ModelFieldsMustBeNumbers) {
  struct Case {
    ModelKind Model;
    const char *Field, *Par1, *Par2, *Focus;
  } cases[] = {
      {ModelKind::Stm, "0.15", "", "", "model.par1"},
      {ModelKind::Stm, "0.15", "1", "", nullptr},
      {ModelKind::ThreeStm, "0.15", "1", "", "model.par2"},
      {ModelKind::Dtm, "", "1", "1", "model.field"},
      {ModelKind::Dtm, "5", "3", "100", nullptr},
  };
  for (const Case& c : cases) {
    Fixture f(c.Model);
    EditorState s = f.Show();
    s.ModelField.Text = c.Field;
    s.ModelPar1.Text = c.Par1;
    s.ModelPar2.Text = c.Par2;
    // The formulas used here compute no intensities for DTM, so the rows are given fixed values
    // that add up to 100 and the outcome depends on the model fields alone.
    SetRow(s, 1, "100", true, "0.25");
    SetRow(s, 2, "0", true, "0.4");
    const EditorOutcome o = f.Accept(s);
    EXPECT_EQ(o.Accepted, c.Focus == nullptr);
    if (c.Focus) {
      EXPECT_EQ(o.Field, c.Focus);
    }
  }
}

TEST(EditorTrapping, TheModelsGuardRefusesWithItsMessage) {
  Fixture f(ModelKind::Dtm);
  // The record keeps the grain diameter and the field shows the radius: 8 appears as 4, and the
  // guard below receives 4 as the field and 8 as the diameter.
  f.R.KeyValue = 8;
  EditorState s = f.Show();
  EXPECT_EQ(s.ModelField.Text, "4.000000");  // the grain radius
  s.ModelPar1.Text = "3";
  s.ModelPar2.Text = "100";
  SetRow(s, 1, "100", true, "0.15");
  SetRow(s, 2, "0", true, "0.3");
  TrappingFormulas guard;
  std::vector<double> seen;
  // Records its arguments and refuses every time. Just this one function is set, so this OK has to
  // manage without the trapping and diffusion formulas.
  guard.Check = [&](ModelKind m, double field, double p1, double p2, double t1, double t2, double d) {
    EXPECT_EQ(m, ModelKind::Dtm);
    seen = {field, p1, p2, t1, t2, d};
    return std::optional<std::string>("cannot calculate");
  };
  // Called directly because Fixture::Accept has no way to pass the guard; the live rules are
  // skipped here.
  const EditorOutcome o = AcceptEditor(s, f.R, f.Counts, f.Answers, f.Tails, guard);
  EXPECT_EQ(o.Text, "cannot calculate");
  EXPECT_EQ(seen, (std::vector<double>{4, 3, 100, 0.15, 0.3, 8}));
}

TEST(EditorTrapping, ThreeStateIntensitiesFollowTheTypedValues) {
  Fixture f(ModelKind::ThreeStm);
  EditorState s = f.Show();
  s.ModelField.Text = "0.15";
  s.ModelPar1.Text = "1";
  s.ModelPar2.Text = "2";
  s.Sample.row(1).Lifetime = "0.25";
  s.Sample.row(2).Lifetime = "0.5";
  ApplyLiveRules(s, PlaceholderTrappingFormulas());
  // K = 1 + 6.6667 + 2; I1 = 1/(K - 4), I2 = 2/(K - 2)
  EXPECT_THAT(*ParseNumber(s.Sample.row(1).Intensity), DoubleNear(100 / (9.6666667 - 4), 1e-4));
  EXPECT_THAT(*ParseNumber(s.Sample.row(2).Intensity), DoubleNear(200 / (9.6666667 - 2), 1e-4));
  ASSERT_TRUE(f.Accept(s).Accepted);
  EXPECT_DOUBLE_EQ(f.R.ModelPar2, 2);
  // As with the single trap, the percentages on screen don't go into the record: the second row is
  // stored as 0.
  EXPECT_DOUBLE_EQ(f.R.Ints[2], 0);
}

// Numbers that parse but mean nothing for the spectrum (100 channels of 0.025 ns,
// highest count 500) are refused with the value and its limit, each from a set
// that is accepted otherwise; the boundaries themselves pass.
TEST(EditorAccept, ValuesOutsideWhatTheSpectrumCanMeanAreRefused) {
  struct Case {
    const char* Name;
    // A std::function and not a function pointer, because some of the lambdas capture esg2.
    std::function<void(EditorState&)> Edit;
    const char* Field;  // nullptr: accepted
    // Compared as a part of the text, so a case may leave out the end of the message once another
    // case has covered it.
    const char* Message;
  };
  // Switches on a second resolution component with a fixed fraction. It sets the count to 2, so a
  // case that wants three must raise the count after calling it.
  const auto esg2 = [](EditorState& s, const char* fraction, const char* shift) {
    s.EsgCount = 2;
    s.esg(2).Fraction.Text = fraction;
    s.esg(2).Fraction.Fixed = true;
    s.esg(2).Shift.Text = shift;
  };
  const std::vector<Case> cases = {
      {"free intensity below 0", [](EditorState& s) { s.Sample.row(2).Intensity = "-50"; }, "sample[2].intensity",
       "The intensity -50 % must be from 0 to 100 %"},
      {"free intensities that overflow", [](EditorState& s) { s.Sample.row(2).Intensity = "1e308"; },
       "sample[2].intensity", "The intensity 1e+308 % must be from 0 to 100 %"},
      {"fixed intensity below 0", [](EditorState& s) { SetRow(s, 1, "-50", true, "0.2"); }, "sample[1].intensity",
       "The intensity -50 % must be 0 or above"},
      {"fixed -1e308 and +1e308",
       [](EditorState& s) { SetRow(s, 1, "-1e308", true, "0.2"), SetRow(s, 2, "1e308", true, "0.4"); },
       "sample[1].intensity", "The intensity -1e+308 % must be 0 or above"},
      {"lifetime of 0", [](EditorState& s) { s.Sample.row(1).Lifetime = "0"; }, "sample[1].lifetime",
       "The lifetime 0 ns must be above 0"},
      {"lifetime below 0", [](EditorState& s) { s.Sample.row(2).Lifetime = "-0.4"; }, "sample[2].lifetime",
       "The lifetime -0.4 ns must be above 0"},
      {"dispersion below 0",
       [](EditorState& s) { s.Sample.row(2).Dispersed = true, s.Sample.row(2).Dispersion = "-0.01"; },
       "sample[2].dispersion", "The dispersion -0.01 ns must be 0 or above"},
      {"source contribution below 0", [](EditorState& s) { s.Source.Contribution.Text = "-10"; },
       "source.contribution", "The source contribution -10 % must be from 0 to 100 %"},
      {"source contribution above 100", [](EditorState& s) { s.Source.Contribution.Text = "150"; },
       "source.contribution", "The source contribution 150 % must be from 0 to 100 %"},
      {"source lifetime of 0", [](EditorState& s) { s.Source.row(1).Lifetime = "0"; },
       "source.components[1].lifetime", "The source lifetime 0 ns must be above 0"},
      {"free source intensity below 0", [](EditorState& s) { s.Source.row(2).Intensity = "-5"; },
       "source.components[2].intensity", "The source intensity -5 % must be from 0 to 100 %"},
      {"FWHM beyond the spectrum", [](EditorState& s) { s.esg(1).Fwhm.Text = "1e5"; },
       "resolution.components[1].fwhm", "The FWHM 100000 ns must be from 0 to 2.5 ns, the time the spectrum spans"},
      {"FWHM below 0", [](EditorState& s) { s.esg(1).Fwhm.Text = "-0.1"; }, "resolution.components[1].fwhm",
       "The FWHM -0.1 ns must be from 0 to 2.5 ns"},
      {"negative tail", [](EditorState& s) { s.esg(1).LeftOn = true, s.esg(1).TauLeft.Text = "-0.05"; },
       "resolution.components[1].tau_left", "The left tail -0.05 ns must be from 0 to 2.5 ns"},
      {"shift of 1e7 channels", [&](EditorState& s) { esg2(s, "10", "1e7"); }, "resolution.components[2].shift",
       "The shift 1e+07 channels must be from -100 to 100 channels, the spectrum's channel count"},
      {"fixed second fraction of 200 %", [&](EditorState& s) { esg2(s, "200", "0"); },
       "resolution.components[2].fraction", "The resolution fraction 200 % must be from 0 to 100 %"},
      {"fractions above 100 % in all",
       [&](EditorState& s) {
         esg2(s, "60", "0");
         // The fixed 60 and the 50 of row 3 make 110, so the first fraction would be -10. The
         // outcome points at row 2, the first one whose fraction the user can type.
         s.EsgCount = 3;
         s.esg(3).Fraction.Text = "50";
       },
       "resolution.components[2].fraction",
       "The resolution fractions of components 2 to 3 add up to 110 %; the first one, the rest of 100 %, would be "
       "below 0"},
      {"zero channel beyond the spectrum", [](EditorState& s) { ChooseZeroSource(s, true), s.Zero.Text = "5000"; }, "zero.value",
       "The zero channel 5000 must be from 0 to 100, the spectrum's channels"},
      {"zero channel below 0", [](EditorState& s) { ChooseZeroSource(s, true), s.Zero.Text = "-500"; }, "zero.value",
       "The zero channel -500 must be from 0 to 100"},
      {"background below 0", [](EditorState& s) { ChooseBackgrSource(s, true), s.Background.Text = "-1e9", s.Background.Fixed = true; },
       "background.value",
       "The background -1e+09 counts must be from 0 to 500 counts, the spectrum's highest count"},
      {"the boundaries",
       [&](EditorState& s) {
         // A second fraction of 100 leaves 0 for the first, which is still allowed, and a shift
         // may equal the channel count in either direction.
         esg2(s, "100", "-100");
         // The spectrum spans 100 channels * 0.025 ns = 2.5 ns, so this is exactly the limit.
         s.esg(1).Fwhm.Text = "2.5";
         // The choice must come before the text: switching replaces the field's text with the
         // other choice's kept one, and with the estimate chosen the slider would overwrite what
         // is typed.
         ChooseZeroSource(s, true), s.Zero.Text = "0";
         ChooseBackgrSource(s, true), s.Background.Text = "500";
         s.Source.Contribution.Text = "100";
       },
       nullptr, nullptr},
      {"the other boundaries",
       [](EditorState& s) {
         s.esg(1).Fwhm.Text = "0";
         ChooseZeroSource(s, true), s.Zero.Text = "100";
         ChooseBackgrSource(s, true), s.Background.Text = "0";
         // Free intensities are weights, and the limit applies to each one alone: 60 and 100 add
         // up to 160 and pass, to be shared out as 37.5 and 62.5.
         s.Sample.row(2).Intensity = "100";
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    f.R.Calibr = 0.025;
    // The background's limit comes from this summary, not from Counts, whose values are all 10. It
    // must be set before Show, which builds the state from the environment.
    f.Env.Summary.PeakCount = 500;
    EditorState s = f.Show();
    s.Sample.Count = 2;
    SetRow(s, 1, "60", false, "0.2");
    SetRow(s, 2, "40", false, "0.4");
    // Above 0, so that OK has no reason to ask anything; the last check of the loop relies on it.
    s.Source.Contribution.Text = "10";
    s.Source.Count = 2;
    s.Source.row(1).Lifetime = "0.38";
    s.Source.row(2) = {"20", "1.5", false, false};
    c.Edit(s);
    const EditorOutcome o = f.Accept(s);
    EXPECT_EQ(o.Accepted, c.Field == nullptr) << o.Field << ": " << o.Text;
    if (c.Field) {
      EXPECT_EQ(o.Field, c.Field);
      EXPECT_THAT(o.Text, ::testing::HasSubstr(c.Message));
      EXPECT_TRUE(f.Answers.Asked.empty()) << "refused before any question";
    }
  }
}

// The rates and lengths of the models: a negative one names itself, not the sum
// of the intensities it gives.
TEST(EditorTrapping, NegativeRatesAndLengthsNameThemselves) {
  struct Case {
    ModelKind Model;
    const char *Par1, *Par2;
    const char *Field, *Message;
  } cases[] = {
      {ModelKind::Stm, "-5", "", "model.par1", "The trapping rate kappa1 -5 1/ns must be 0 or above"},
      {ModelKind::ThreeStm, "1", "-2", "model.par2", "The trapping rate kappa2 -2 1/ns must be 0 or above"},
      {ModelKind::Dtm, "-3", "100", "model.par1", "The alpha -3 must be 0 or above"},
      {ModelKind::Dtm, "3", "-100", "model.par2", "The diffusion length L+ -100 nm must be 0 or above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    Fixture f(c.Model);
    f.R.KeyValue = 8;
    EditorState s = f.Show();
    s.ModelField.Text = c.Model == ModelKind::Dtm ? "4" : "0.15";
    // For STM with -5 the intensity would be -5 / (-5 + 6.6667 - 4) = 2.14, or 214 %. The sum of
    // the intensities would be refused as well, so the rates have to be checked before it.
    s.ModelPar1.Text = c.Par1;
    s.ModelPar2.Text = c.Par2;
    SetRow(s, 1, "100", true, "0.25");
    SetRow(s, 2, "0", true, "0.4");
    const EditorOutcome o = f.Accept(s);
    EXPECT_FALSE(o.Accepted);
    EXPECT_EQ(o.Field, c.Field);
    EXPECT_EQ(o.Text, c.Message);
  }
}

// The controls are derived from the state on each call, without running the live rules. With no
// rows OK is off in this mode, unlike in the automatic search, and at 8 rows Split is off although
// the grid has rows up to 10.
TEST(EditorLiveRules, SampleControlsFollowTheCount) {
  struct Case {
    int Count;
    bool Del, Split, Ok;
  } cases[] = {{0, false, false, false}, {1, true, true, true}, {8, true, false, true}};
  for (const Case& c : cases) {
    Fixture f;
    EditorState s = f.Show();
    s.Sample.Count = c.Count;
    const SampleControls k = SampleControlsOf(s);
    EXPECT_EQ(k.Del, c.Del) << c.Count;
    EXPECT_EQ(k.Split, c.Split) << c.Count;
    EXPECT_EQ(k.Ok, c.Ok) << c.Count;
  }
}

// A free intensity is computed on OK, so its field is locked, while the box stays enabled: ticking
// it is how the user unlocks the field.
TEST(EditorLiveRules, RowControlsLetOnlyFixedIntensitiesBeTyped) {
  Fixture f;
  EditorState s = f.Show();
  s.Sample.Count = 3;
  SetRow(s, 1, "30", true, "0.2");
  SetRow(s, 2, "", false, "0.4");
  SetRow(s, 3, "", false, "2");
  s.Sample.row(3).Dispersed = true;
  const struct {
    int Row;
    bool Shown, Editable, Dispersion;
  } cases[] = {{1, true, true, false}, {2, true, false, false}, {3, true, false, true}, {4, false, false, false}};
  for (const auto& c : cases) {
    const RowControls k = SampleRowControlsOf(s, c.Row);
    EXPECT_EQ(k.Shown, c.Shown) << c.Row;
    EXPECT_EQ(k.IntensityEditable, c.Editable) << c.Row;
    EXPECT_TRUE(k.FixIntensityEnabled) << c.Row;
    EXPECT_EQ(k.DispersionShown, c.Dispersion) << c.Row;
  }
  EXPECT_FALSE(ComplexRowControlsOf(s).Shown);
  s.ComplexPresent = true;
  EXPECT_TRUE(ComplexRowControlsOf(s).Shown);
  EXPECT_FALSE(ComplexRowControlsOf(s).IntensityEditable);
  s.ComplexContribution.Fixed = true;
  EXPECT_TRUE(ComplexRowControlsOf(s).IntensityEditable);

  // A trapping model computes both intensities: neither they nor their boxes can be changed.
  Fixture t(ModelKind::ThreeStm);
  EditorState m = t.Show();
  ApplyLiveRules(m, PlaceholderTrappingFormulas());
  for (int row : {1, 2}) {
    const RowControls k = SampleRowControlsOf(m, row);
    EXPECT_TRUE(k.Shown);
    EXPECT_FALSE(k.IntensityEditable);
    EXPECT_FALSE(k.FixIntensityEnabled);
  }
  // Set after the live rules, which would have cleared it: the row must stay hidden because of the
  // model itself, not just because the switch was reset.
  m.ComplexPresent = true;
  EXPECT_FALSE(ComplexRowControlsOf(m).Shown);
}

TEST(EditorLiveRules, FirstSourceAndResolutionRowsHoldTheRest) {
  Fixture f;
  EditorState s = f.Show();
  s.Source.Count = 3;
  // Ticked on purpose: row 1 is the rest of 100 %, so the box must neither unlock its field nor be
  // enabled.
  s.Source.row(1).FixIntensity = true;
  s.Source.row(2).FixIntensity = true;
  EXPECT_FALSE(SourceRowControlsOf(s, 1).IntensityEditable);
  EXPECT_FALSE(SourceRowControlsOf(s, 1).FixIntensityEnabled);
  EXPECT_TRUE(SourceRowControlsOf(s, 2).IntensityEditable);
  EXPECT_FALSE(SourceRowControlsOf(s, 3).IntensityEditable);
  EXPECT_FALSE(SourceRowControlsOf(s, 4).Shown);

  s.EsgCount = 2;
  s.esg(2).LeftOn = true;
  const ResolutionRowControls first = ResolutionRowControlsOf(s, 1);
  EXPECT_FALSE(first.FractionEditable || first.FixFractionEnabled || first.ShiftEditable ||
               first.FixShiftEnabled);
  const ResolutionRowControls second = ResolutionRowControlsOf(s, 2);
  EXPECT_TRUE(second.FractionEditable && second.ShiftEditable && second.LeftShown);
  EXPECT_FALSE(second.RightShown);
  EXPECT_FALSE(ResolutionRowControlsOf(s, 3).Shown);

  EXPECT_TRUE(ZeroControlsOf(s).ZeroSlider);
  ChooseZeroSource(s, true);
  EXPECT_FALSE(ZeroControlsOf(s).ZeroSlider);
  // The two choices are independent: taking the previous zero leaves the background slider
  // working.
  EXPECT_TRUE(ZeroControlsOf(s).BackgrSlider);
}

TEST(EditorLiveRules, SourceCountOutsideItsRangeGoesBackToTheLastOne) {
  Fixture f;
  EditorState s = f.Show();
  // All steps share one state, so each result depends on the steps before it. The range is 0..5: 7
  // and -1 fall back to 3, 6 falls back to 5, and 9 falls back to the 0 accepted just before. The
  // first pair names its type so that the others can be plain braces.
  for (const auto& [typed, kept] : {std::pair{3, 3}, {7, 3}, {-1, 3}, {5, 5}, {6, 5}, {0, 0}, {9, 0}}) {
    s.Source.Count = typed;
    ApplySourceRules(s);
    EXPECT_EQ(s.Source.Count, kept) << typed;
  }
}

TEST(EditorLiveRules, ResolutionChoiceRefillsTheRows) {
  Fixture f;
  f.Env.HasPrevious = true;
  f.R.NbESG = 2;
  // A negative width in the record is shown by its size, as 0.300000.
  f.R.FWHM[1] = -0.3;
  f.R.RightTailOn(2) = 1;
  f.R.TauRight(2) = 0.09;
  EditorState s = f.Show();
  EXPECT_TRUE(s.ResolChoiceEnabled);
  EXPECT_EQ(s.EsgCount, 2);
  ChooseResolutionSource(s, true, f.R);
  EXPECT_EQ(s.esg(1).Fwhm.Text, "0.300000");
  EXPECT_TRUE(s.esg(2).RightOn);
  EXPECT_EQ(s.esg(2).TauRight.Text, "0.090000");
  EXPECT_EQ(s.esg(1).Fraction.Text, "90.000000");  // 100 - the 10 of row 2
  // Going back to estimation refills all rows from the table: one component, tails off and the
  // width from the spectrum's estimate. Edits made under the other choice are not kept.
  ChooseResolutionSource(s, false, f.R);
  EXPECT_EQ(s.EsgCount, 1);
  EXPECT_FALSE(s.esg(2).RightOn);
  EXPECT_EQ(s.esg(1).Fwhm.Text, "0.230000");
}

// While the field has focus it leads and the slider rounds it (52.6 to 53); once focus is gone the
// slider leads and the field takes over the rounded number. Switching to the previous value and
// back keeps the edited 53, not the original estimate of 40.
TEST(EditorLiveRules, ZeroFieldAndSliderFollowEachOther) {
  Fixture f;
  f.R.Zero = 37.25;
  EditorState s = f.Show();
  s.ZeroFocused = true;
  s.Zero.Text = "52.6";
  ApplyZeroRules(s);
  EXPECT_EQ(s.ZeroSlider, 53);
  s.ZeroFocused = false;
  ApplyZeroRules(s);
  EXPECT_EQ(s.Zero.Text, "53");
  ChooseZeroSource(s, true);
  EXPECT_EQ(s.Zero.Text, "37.250000");
  EXPECT_EQ(s.ZeroSlider, 37);
  ChooseZeroSource(s, false);
  EXPECT_EQ(s.Zero.Text, "53");  // the estimate text kept from before
}

TEST(EditorShow, HelpPageFollowsThePageAndTheModel) {
  struct Case {
    ModelKind Model;
    // Qualified because the member takes the type's own name.
    vor::CalcMode CalcMode;
    EditorPage Page;
    const char* Help;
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
    // A default state is enough: the help page depends on page, model and calculation mode, and
    // the last two matter on the sample page alone.
    EditorState s;
    s.Model = c.Model;
    s.CalcMode = c.CalcMode;
    s.Page = c.Page;
    EXPECT_STREQ(EditorHelpPage(s), c.Help);
  }
}

TEST(EditFields, NumbersAreReadAsAnEditFieldReadsThem) {
  // An empty Want means the text is refused. One comma or one point may separate the decimals, but
  // not both; blanks around the number are ignored. Infinity and nan are refused, and so is 1e400,
  // which lies beyond the range of a double.
  struct Case {
    const char* Text;
    std::optional<double> Want;
  } cases[] = {{"0.4", 0.4},  {" 36.6025", 36.6025}, {"-2", -2.0},      {"+1e-3", 0.001}, {".5", 0.5},
               {"", {}},      {"abc", {}},          {"1,5", 1.5},      {"inf", {}},      {"--1", {}},
               {"1.2.3", {}}, {"nan", {}},          {"100 ", 100.0},   {" -0,11 ", -0.11}, {"1,2,3", {}},
               {"1.5,0", {}}, {"1,5e3", 1500.0},    {",", {}},         {"-inf", {}},     {"1e400", {}}};
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.Text), c.Want) << '"' << c.Text << '"';
  // The message quotes the text without its surrounding blanks; an empty field gets its own
  // wording.
  EXPECT_EQ(NotANumberMessage("sample[2].lifetime", " abc "),
            "The field sample[2].lifetime holds \"abc\": it wants a finite decimal number, such as 0.125 or 0,125");
  EXPECT_EQ(NotANumberMessage("zero.value", ""),
            "The field zero.value is empty: it wants a finite decimal number, such as 0.125 or 0,125");
  EXPECT_EQ(NumberText(0.4), "0.400000");
  EXPECT_EQ(PositiveText(0), "");
  // This rounding lets a fixed sum of 100.5 pass OK, while 101.5 would go up to 102.
  EXPECT_EQ(RoundHalfEven(100.5), 100);
  EXPECT_EQ(RoundHalfEven(101.5), 102);
  EXPECT_EQ(RoundHalfEven(100.4), 100);
}

}  // namespace
}  // namespace vor
