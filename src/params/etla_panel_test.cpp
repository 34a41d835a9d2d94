/*
 * Checks the panel's reading, filling and kind rules, first on their own and then through the
 * editor. Most cases start from one valid kind 3 panel, which is read into a zeroed record and
 * compared slot by slot, or spoiled in one way to provoke a refusal. The round trip adds the
 * conversion to the user form between reading and filling. The last test runs the whole OK path,
 * where the free intensities get their final shares.
 */
#include "params/etla_panel.h"

#include <gtest/gtest.h>

#include "params/editor.h"

namespace vor {
namespace {

ValueField V(const char* text, bool fixed = false) { return {text, fixed}; }

// Kind 3 with one localizing and two plain e+ components; Ps intensity fixed.
EtlaPanel Kind3Panel() {
  // The fixed intensities add up to 20 + 5 + 10 = 35, and the e+ component and the first plain one
  // stay free. Several tests depend on these numbers, so a change here shifts their expected
  // values.
  EtlaPanel p;
  p.Kind = 3;
  p.PsInts = V("20", true);
  p.PsTauInf = V("2.0");
  p.PsTau0 = V("0.5");
  p.PsGamma = V("3");
  p.EthaInf = V("2");
  p.Etha0 = V("0.8");
  p.Ratio = V("3", true);
  // Empty on purpose: a free intensity is not parsed, so this must not be refused.
  p.EplusInts = V("");
  p.SecondContr = V("15");
  p.SecondTau = V("1.8");
  p.LocalizingCount = 1;
  p.Localizing[0] = {V("5", true), V("0.6"), V("0.3", true), V("0.1")};
  p.PlainCount = 2;
  p.Plain[0] = {V(""), V("0.2")};
  p.Plain[1] = {V("10", true), V("0.45", true)};
  return p;
}

TEST(EtlaPanel, Kind3PutsEachGroupInItsSlot) {
  TParamRecord r = ZeroRecord();
  // Non-zero beforehand, so the check on slot 2 below proves that reading clears the deviations.
  r.DevTau[2] = r.DevSigma[2] = 0.5;
  ASSERT_TRUE(ReadEtlaPanel(Kind3Panel(), r).Accepted);
  EXPECT_EQ(r.NbComp, 5);
  EXPECT_EQ(r.EtlaKind(), 3);
  EXPECT_EQ(r.StoredPsSlots(), 2);
  EXPECT_EQ(r.StoredLocalizingSlots(), 1);
  EXPECT_EQ(r.StoredPlainSlots(), 2);
  // Ps slot 1 in the internal form.
  EXPECT_DOUBLE_EQ(r.Ints[1], 20);
  EXPECT_DOUBLE_EQ(r.CompxTau[1], 2.0 / 0.5 - 1);
  EXPECT_DOUBLE_EQ(r.Sigma[1], 3);
  EXPECT_DOUBLE_EQ(r.EthaInf(), 0);  // etha(inf) 2 -> y = 0
  EXPECT_DOUBLE_EQ(r.SecondPhase(), 15);
  EXPECT_DOUBLE_EQ(r.SecondPhaseTau(), 1.8);
  EXPECT_EQ(r.FixIoIp(), 1);
  // Slot 2: the constrained e+ component, a free intensity with everything else fixed.
  EXPECT_DOUBLE_EQ(r.Ints[2], 10);
  EXPECT_EQ(r.FixInts[2], 0);
  // Each flag is 0 or 1, so a sum of 3 means that all three are set.
  EXPECT_EQ(r.FixTau[2] + r.FixCompxTau[2] + r.FixSigma[2], 3);
  EXPECT_DOUBLE_EQ(r.DevTau[2] + r.DevSigma[2], 0);
  // Slot 3: the localizing component.
  EXPECT_DOUBLE_EQ(r.CompxTau[3], 0.6 / 0.3 - 1);
  EXPECT_EQ(r.FixCompxTau[3], 1);
  EXPECT_DOUBLE_EQ(r.Ints[3], 5);
  // Slots 4, 5: plain components.
  EXPECT_DOUBLE_EQ(r.Tau[4], 0.2);
  EXPECT_DOUBLE_EQ(r.Ints[4], 10);
  EXPECT_DOUBLE_EQ(r.Ints[5], 10);
  EXPECT_EQ(r.FixInts[5], 1);
  EXPECT_EQ(r.FixTau[5], 1);
}

TEST(EtlaPanel, KindNoneStartsWithTheLocalizingComponent) {
  EtlaPanel p;
  p.Kind = kEtlaNoneKind;
  p.PsTau0 = V("not read");  // hidden groups are not read
  p.LocalizingCount = 1;
  p.Localizing[0] = {V(""), V("0.5"), V("0.25"), V("0.1")};
  TParamRecord r = ZeroRecord();
  // A leftover value from before, to show that a hidden group does not keep its old numbers.
  r.EthaInf() = 7;
  ASSERT_TRUE(ReadEtlaPanel(p, r).Accepted);
  EXPECT_EQ(r.NbComp, 1);
  EXPECT_EQ(r.StoredPsSlots(), 0);
  EXPECT_EQ(r.StoredLocalizingSlots(), 1);
  EXPECT_DOUBLE_EQ(r.Tau[1], 0.5);
  EXPECT_DOUBLE_EQ(r.CompxTau[1], 1);
  EXPECT_DOUBLE_EQ(r.EthaInf(), 0);  // cleared with slots 1..9
}

TEST(EtlaPanel, RefusalsLeaveTheRecordAsItWas) {
  // Each case spoils a fresh panel and names the expected message and field; the field is empty
  // when the refusal concerns the panel as a whole. A Ps intensity of 95 gives 95 + 5 + 10 = 110.
  // Fixing both free intensities at 1 gives only 37, which passes the sum check and so reaches the
  // one for a free intensity.
  struct Case {
    void (*Spoil)(EtlaPanel&);
    const char* Message;
    const char* Field;
  } cases[] = {
      {[](EtlaPanel& p) { p.PsTauInf.Text = "2,0,0"; }, "2,0,0 is not a valid value", "etla.ps_tau_inf"},
      {[](EtlaPanel& p) { p.Plain[0].Tau.Text = ""; }, "'' is not a valid value", "etla.plain[1].lifetime"},
      {[](EtlaPanel& p) { p.Localizing[0].Tau0.Text = "0"; }, "0 is not a valid value",
       "etla.localizing[1].tau0"},
      {[](EtlaPanel& p) { p.EthaInf.Text = "0"; }, "0 is not a valid value", "etla.etha_inf"},
      {[](EtlaPanel& p) { p.PsInts.Text = "95"; }, "the sum of fixed intensities >100%", ""},
      {[](EtlaPanel& p) { p.EplusInts = V("1", true), p.Plain[0].Ints = V("1", true); },
       "At least one intensity has to be free", ""},
  };
  for (const Case& c : cases) {
    EtlaPanel p = Kind3Panel();
    c.Spoil(p);
    TParamRecord r = ZeroRecord();
    // Marker values that an accepted read would overwrite, so finding them unchanged shows that
    // nothing was written back.
    r.NbComp = 9;
    r.Tau[1] = 4.5;
    const EditorOutcome o = ReadEtlaPanel(p, r);
    EXPECT_FALSE(o.Accepted);
    EXPECT_EQ(o.Text, c.Message);
    EXPECT_EQ(o.Field, c.Field);
    EXPECT_EQ(r.NbComp, 9);
    EXPECT_DOUBLE_EQ(r.Tau[1], 4.5);
  }
}

TEST(EtlaPanel, FillThenReadThenBackToTheUserFormKeepsTheValues) {
  TParamRecord read = ZeroRecord();
  ASSERT_TRUE(ReadEtlaPanel(Kind3Panel(), read).Accepted);
  // Filling does no conversion itself, so this step must come first. The Ps tau(0) is stored as 3
  // and has to come back as 2.0 / (3 + 1) = 0.5.
  EtlaToUser(read);
  const EtlaPanel p = FillEtlaPanel(read);
  EXPECT_EQ(p.Kind, 3);
  EXPECT_EQ(p.PsTau0.Text, "0.500000");
  EXPECT_EQ(p.EthaInf.Text, "2.000000");
  EXPECT_EQ(p.LocalizingCount, 1);
  EXPECT_EQ(p.Localizing[0].Tau0.Text, "0.300000");
  EXPECT_TRUE(p.Localizing[0].Tau0.Fixed);
  EXPECT_EQ(p.PlainCount, 2);
  EXPECT_EQ(p.Plain[1].Tau.Text, "0.450000");
  EXPECT_EQ(p.SecondTau.Text, "1.800000");
}

TEST(EtlaPanel, KindsShowTheirGroups) {
  struct Case {
    int Kind;
    bool Ps, Constrained, Second;
    int Leading;
  } cases[] = {{0, true, false, false, 1},
               {1, true, false, true, 1},
               {2, true, true, false, 2},
               {3, true, true, true, 2},
               {4, false, false, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(EtlaShowsPs(c.Kind), c.Ps);
    EXPECT_EQ(EtlaShowsConstrained(c.Kind), c.Constrained);
    EXPECT_EQ(EtlaShowsSecondPhase(c.Kind), c.Second);
    EXPECT_EQ(EtlaLeadingSlots(c.Kind), c.Leading);
  }
  EtlaPanel p;
  p.Etha0 = V("1", true);
  p.Etha0FixEnabled = false;
  // Kind 2 leaves the tick alone, while kind 1 removes it and enables the box again.
  ChooseEtlaKind(p, 2);
  EXPECT_TRUE(p.Etha0.Fixed);
  ChooseEtlaKind(p, 1);
  EXPECT_FALSE(p.Etha0.Fixed);
  EXPECT_TRUE(p.Etha0FixEnabled);
  // Ticked again after choosing, the box stays ticked through the editor's refreshes.
  EditorState s;
  s.Model = ModelKind::Etla;
  s.Etla = p;
  s.Etla.Etha0.Fixed = true;
  ApplyLiveRules(s, PlaceholderTrappingFormulas());
  EXPECT_TRUE(s.Etla.Etha0.Fixed);
  EXPECT_FALSE(EtlaIntensityEditable(p.PsInts));
  p.PsInts.Fixed = true;
  EXPECT_TRUE(EtlaIntensityEditable(p.PsInts));
}

// Agrees to every question, so no confirmation can stop the OK path.
class Yes : public EditorQuestions {
  bool Confirm(const std::string&) override { return true; }
};

TEST(EtlaPanel, EditorOkNormalisesTheFreeSlots) {
  TParamRecord r = ZeroRecord();
  SetModelFlags(r, ModelKind::Etla);
  NewParameterSet(r, true);
  EditorEnvironment env;
  env.Model = ModelKind::Etla;
  EditorState s = ShowEditor(r, env);
  // These are the values of a new parameter set, checked before the panel is replaced by the
  // test's own.
  EXPECT_EQ(s.Etla.Kind, 3);
  EXPECT_EQ(s.Etla.Ratio.Text, "3.000000");
  EXPECT_TRUE(s.Etla.Ratio.Fixed);
  s.Etla = Kind3Panel();
  Yes yes;
  TailSwitches tails;
  // Reading gives both free slots 10; the OK path then scales them to fill what the fixed ones
  // leave, (100 - 35) / 2 = 32.5 each.
  ASSERT_TRUE(AcceptEditor(s, r, VecType(10, 1.0), yes, tails).Accepted);
  // Fixed: 20 + 5 + 10; the free slots 2 and 4 share 65.
  EXPECT_DOUBLE_EQ(r.Ints[2], 32.5);
  EXPECT_DOUBLE_EQ(r.Ints[4], 32.5);
  EXPECT_DOUBLE_EQ(r.Ints[1], 20);
  // Matches the two leading slots plus one localizing component; the two plain ones are not
  // counted.
  EXPECT_EQ(r.NbCompx, 3);
}

}  // namespace
}  // namespace vor
