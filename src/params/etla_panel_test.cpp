#include "params/etla_panel.h"

#include <gtest/gtest.h>

#include "params/editor.h"

namespace vor {
namespace {

ValueField V(const char* text, bool fixed = false) { return {text, fixed}; }

// Kind 3 with one localizing and two plain e+ components; Ps intensity fixed.
EtlaPanel Kind3Panel() {
  EtlaPanel p;
  p.kind = 3;
  p.ps_ints = V("20", true);
  p.ps_tau_inf = V("2.0");
  p.ps_tau0 = V("0.5");
  p.ps_gamma = V("3");
  p.etha_inf = V("2");
  p.etha0 = V("0.8");
  p.ratio = V("3", true);
  p.eplus_ints = V("");
  p.second_contr = V("15");
  p.second_tau = V("1.8");
  p.localizing_count = 1;
  p.localizing[0] = {V("5", true), V("0.6"), V("0.3", true), V("0.1")};
  p.plain_count = 2;
  p.plain[0] = {V(""), V("0.2")};
  p.plain[1] = {V("10", true), V("0.45", true)};
  return p;
}

TEST(EtlaPanel, Kind3PutsEachGroupInItsSlot) {
  TParamRecord r = ZeroRecord();
  r.DevTau[2] = r.DevSigma[2] = 0.5;
  ASSERT_TRUE(ReadEtlaPanel(Kind3Panel(), r).accepted);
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
  p.kind = kEtlaNoneKind;
  p.ps_tau0 = V("not read");  // hidden groups are not read
  p.localizing_count = 1;
  p.localizing[0] = {V(""), V("0.5"), V("0.25"), V("0.1")};
  TParamRecord r = ZeroRecord();
  r.EthaInf() = 7;
  ASSERT_TRUE(ReadEtlaPanel(p, r).accepted);
  EXPECT_EQ(r.NbComp, 1);
  EXPECT_EQ(r.StoredPsSlots(), 0);
  EXPECT_EQ(r.StoredLocalizingSlots(), 1);
  EXPECT_DOUBLE_EQ(r.Tau[1], 0.5);
  EXPECT_DOUBLE_EQ(r.CompxTau[1], 1);
  EXPECT_DOUBLE_EQ(r.EthaInf(), 0);  // cleared with slots 1..9
}

TEST(EtlaPanel, RefusalsLeaveTheRecordAsItWas) {
  struct Case {
    void (*spoil)(EtlaPanel&);
    const char* message;
    const char* field;
  } cases[] = {
      {[](EtlaPanel& p) { p.ps_tau_inf.text = "2,0"; }, "2,0 is not a valid value", "etla.ps_tau_inf"},
      {[](EtlaPanel& p) { p.plain[0].tau.text = ""; }, "'' is not a valid value", "etla.plain[1].lifetime"},
      {[](EtlaPanel& p) { p.localizing[0].tau0.text = "0"; }, "0 is not a valid value",
       "etla.localizing[1].tau0"},
      {[](EtlaPanel& p) { p.etha_inf.text = "0"; }, "0 is not a valid value", "etla.etha_inf"},
      {[](EtlaPanel& p) { p.ps_ints.text = "95"; }, "the sum of fixed intensities >100%", ""},
      {[](EtlaPanel& p) { p.eplus_ints = V("1", true), p.plain[0].ints = V("1", true); },
       "At least one intensity has to be free", ""},
  };
  for (const Case& c : cases) {
    EtlaPanel p = Kind3Panel();
    c.spoil(p);
    TParamRecord r = ZeroRecord();
    r.NbComp = 9;
    r.Tau[1] = 4.5;
    const EditorOutcome o = ReadEtlaPanel(p, r);
    EXPECT_FALSE(o.accepted);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(o.field, c.field);
    EXPECT_EQ(r.NbComp, 9);
    EXPECT_DOUBLE_EQ(r.Tau[1], 4.5);
  }
}

TEST(EtlaPanel, FillThenReadThenBackToTheUserFormKeepsTheValues) {
  TParamRecord read = ZeroRecord();
  ASSERT_TRUE(ReadEtlaPanel(Kind3Panel(), read).accepted);
  EtlaToUser(read);
  const EtlaPanel p = FillEtlaPanel(read);
  EXPECT_EQ(p.kind, 3);
  EXPECT_EQ(p.ps_tau0.text, "0.500000");
  EXPECT_EQ(p.etha_inf.text, "2.000000");
  EXPECT_EQ(p.localizing_count, 1);
  EXPECT_EQ(p.localizing[0].tau0.text, "0.300000");
  EXPECT_TRUE(p.localizing[0].tau0.fixed);
  EXPECT_EQ(p.plain_count, 2);
  EXPECT_EQ(p.plain[1].tau.text, "0.450000");
  EXPECT_EQ(p.second_tau.text, "1.800000");
}

TEST(EtlaPanel, KindsShowTheirGroups) {
  struct Case {
    int kind;
    bool ps, constrained, second;
    int leading;
  } cases[] = {{0, true, false, false, 1},
               {1, true, false, true, 1},
               {2, true, true, false, 2},
               {3, true, true, true, 2},
               {4, false, false, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(EtlaShowsPs(c.kind), c.ps);
    EXPECT_EQ(EtlaShowsConstrained(c.kind), c.constrained);
    EXPECT_EQ(EtlaShowsSecondPhase(c.kind), c.second);
    EXPECT_EQ(EtlaLeadingSlots(c.kind), c.leading);
  }
  EtlaPanel p;
  p.etha0 = V("1", true);
  p.etha0_fix_enabled = false;
  ChooseEtlaKind(p, 2);
  EXPECT_TRUE(p.etha0.fixed);
  ChooseEtlaKind(p, 1);
  EXPECT_FALSE(p.etha0.fixed);
  EXPECT_TRUE(p.etha0_fix_enabled);
  // Ticked again after choosing, the box stays ticked through the editor's refreshes.
  EditorState s;
  s.model = ModelKind::Etla;
  s.etla = p;
  s.etla.etha0.fixed = true;
  ApplyLiveRules(s, PlaceholderTrappingFormulas());
  EXPECT_TRUE(s.etla.etha0.fixed);
  EXPECT_FALSE(EtlaIntensityEditable(p.ps_ints));
  p.ps_ints.fixed = true;
  EXPECT_TRUE(EtlaIntensityEditable(p.ps_ints));
}

class Yes : public EditorQuestions {
  bool Confirm(const std::string&) override { return true; }
};

TEST(EtlaPanel, EditorOkNormalisesTheFreeSlots) {
  TParamRecord r = ZeroRecord();
  SetModelFlags(r, ModelKind::Etla);
  NewParameterSet(r, true);
  EditorEnvironment env;
  env.model = ModelKind::Etla;
  EditorState s = ShowEditor(r, env);
  EXPECT_EQ(s.etla.kind, 3);
  EXPECT_EQ(s.etla.ratio.text, "3.000000");
  EXPECT_TRUE(s.etla.ratio.fixed);
  s.etla = Kind3Panel();
  Yes yes;
  TailSwitches tails;
  ASSERT_TRUE(AcceptEditor(s, r, VecType(10, 1.0), yes, tails).accepted);
  // Fixed: 20 + 5 + 10; the free slots 2 and 4 share 65.
  EXPECT_DOUBLE_EQ(r.Ints[2], 32.5);
  EXPECT_DOUBLE_EQ(r.Ints[4], 32.5);
  EXPECT_DOUBLE_EQ(r.Ints[1], 20);
  EXPECT_EQ(r.NbCompx, 3);
}

}  // namespace
}  // namespace vor
