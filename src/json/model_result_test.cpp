/*
 * Checks the JSON block of each model on records filled by hand. A test starts from ZeroRecord,
 * sets the model flags and the fields of interest, and reads the block back through AddModelResult
 * or ModelResultBlock. EtlaRecord gives each slot its own numbers, so a value in the output tells
 * which slot it was read from.
 */
#include "json/model_result.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

// The two negative checks show that a record yields one model key and not several. The free
// lifetime is stored as -0.16 and expected as 0.16, while its deviation passes through unchanged.
TEST(ModelResult, TrappingBlockCarriesValuesAndDeviations) {
  TParamRecord r = ZeroRecord();
  SetModelFlags(r, ModelKind::ThreeStm);
  r.FreeTau = -0.16;  // the sign is not part of the value
  r.DevFreeTau() = 0.002;
  r.ModelPar1 = 1.2;
  r.DevModelPar1 = 0.1;
  r.ModelPar2 = 0.4;
  r.DevModelPar2 = 0.05;
  r.TrapFract1 = 0.3;
  r.TrapFract2 = 0.1;
  nlohmann::json out = nlohmann::json::object();
  AddModelResult(out, r);
  ASSERT_TRUE(out.contains("trapping"));
  EXPECT_FALSE(out.contains("diffusion"));
  EXPECT_FALSE(out.contains("etla"));
  const nlohmann::json& t = out["trapping"];
  EXPECT_DOUBLE_EQ(t["free_lifetime"].get<double>(), 0.16);
  EXPECT_DOUBLE_EQ(t["dev_free_lifetime"].get<double>(), 0.002);
  EXPECT_DOUBLE_EQ(t["kappa1"].get<double>(), 1.2);
  EXPECT_DOUBLE_EQ(t["dev_kappa1"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(t["kappa2"].get<double>(), 0.4);
  EXPECT_DOUBLE_EQ(t["dev_kappa2"].get<double>(), 0.05);
  EXPECT_DOUBLE_EQ(t["fraction1"].get<double>(), 0.3);
  EXPECT_DOUBLE_EQ(t["fraction2"].get<double>(), 0.1);

  // The same record under the two-state flags: both trapping models share one key.
  SetModelFlags(r, ModelKind::Stm);
  EXPECT_STREQ(ModelResultKey(r), "trapping");
}

TEST(ModelResult, DiffusionBlockHasTheGrainRadius) {
  TParamRecord r = ZeroRecord();
  SetModelFlags(r, ModelKind::Dtm);
  r.ModelPar1 = 1000;
  r.DevModelPar1 = 30;
  r.ModelPar2 = 120;
  r.DevModelPar2 = 4;
  r.KeyValue = 3;  // the grain diameter
  r.TrapFract1 = 0.7;
  r.TrapFract2 = 0.3;
  nlohmann::json out = nlohmann::json::object();
  AddModelResult(out, r);
  ASSERT_TRUE(out.contains("diffusion"));
  const nlohmann::json& d = out["diffusion"];
  EXPECT_DOUBLE_EQ(d["alpha_x1000"].get<double>(), 1000);
  EXPECT_DOUBLE_EQ(d["dev_alpha_x1000"].get<double>(), 30);
  EXPECT_DOUBLE_EQ(d["l_plus_nm"].get<double>(), 120);
  EXPECT_DOUBLE_EQ(d["dev_l_plus_nm"].get<double>(), 4);
  // Half of the KeyValue of 3 set above.
  EXPECT_DOUBLE_EQ(d["grain_radius_um"].get<double>(), 1.5);
  EXPECT_DOUBLE_EQ(d["bulk_fraction"].get<double>(), 0.7);
  EXPECT_DOUBLE_EQ(d["trapped_fraction"].get<double>(), 0.3);
}

// `out` starts as an empty object, so emptiness afterwards proves that not even a null entry was
// added.
TEST(ModelResult, NoModelAddsNothing) {
  TParamRecord r = ZeroRecord();
  nlohmann::json out = nlohmann::json::object();
  AddModelResult(out, r);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ModelResultKey(r), nullptr);
}

// Slot k of a test record holds recognisable values: intensity 10k, tau(inf)
// k, tau(0) k/10, 1/gamma k/100, deviations a thousandth of each.
TParamRecord EtlaRecord(int kind, int ps, int localizing, int plain) {
  TParamRecord r = ZeroRecord();
  SetModelFlags(r, ModelKind::Etla);
  r.EtlaKind() = kind;
  r.StoredPsSlots() = ps;
  r.StoredLocalizingSlots() = localizing;
  r.StoredPlainSlots() = plain;
  // The total matches the three stored counts, as in a consistent record; the last case below
  // breaks the slot limit on purpose.
  r.NbComp = ps + localizing + plain;
  // Only slots 1 to 9 get values. Slot 3, for example, holds 30, 3, 0.3 and 0.03, with an
  // intensity deviation of 0.03. A test that reaches higher slots can count entries but not
  // recognise them.
  for (int k = 1; k <= 9; ++k) {
    r.Ints[k] = 10.0 * k;
    r.Tau[k] = k;
    r.CompxTau[k] = k / 10.0;
    r.Sigma[k] = k / 100.0;
    r.DevInts[k] = r.Ints[k] / 1000;
    r.DevTau[k] = r.Tau[k] / 1000;
    r.DevCompxTau[k] = r.CompxTau[k] / 1000;
    r.DevSigma[k] = r.Sigma[k] / 1000;
  }
  r.EthaInf() = 0.8;  // etha(inf), the user's form
  r.Etha0() = 0.9;
  r.IoIp() = 3;
  r.SecondPhase() = 20;
  r.SecondPhaseTau() = 1.7;
  return r;
}

TEST(ModelResult, EtlaBlockFollowsTheSlotsOfTheKind) {
  // Kind 3: Ps in slot 1, the e+ with the Ps tau(0) in slot 2, one localizing
  // (slot 3) and two plain (slots 4, 5).
  const nlohmann::json e = ModelResultBlock(EtlaRecord(3, 2, 1, 2));
  EXPECT_EQ(e["kind"], "2 phases tau e+ = tau Ps(0)");
  EXPECT_DOUBLE_EQ(e["ps_intensity"].get<double>(), 10);
  EXPECT_DOUBLE_EQ(e["dev_ps_intensity"].get<double>(), 0.01);
  EXPECT_DOUBLE_EQ(e["ps_tau_inf"].get<double>(), 1);
  EXPECT_DOUBLE_EQ(e["ps_tau0"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(e["ps_inv_gamma"].get<double>(), 0.01);
  EXPECT_DOUBLE_EQ(e["etha_inf"].get<double>(), 0.8);
  EXPECT_DOUBLE_EQ(e["etha0"].get<double>(), 0.9);
  EXPECT_DOUBLE_EQ(e["ratio"].get<double>(), 3);
  // This 20 is the intensity of slot 2, while the equal number on the next line comes from
  // SecondPhase(). The two agree by the choice of test values, so a mix-up of these fields would
  // not show here.
  EXPECT_DOUBLE_EQ(e["eplus_intensity"].get<double>(), 20);
  EXPECT_DOUBLE_EQ(e["second_phase_contribution"].get<double>(), 20);
  EXPECT_DOUBLE_EQ(e["second_phase_tau"].get<double>(), 1.7);
  ASSERT_EQ(e["localizing"].size(), 1u);
  // Two Ps slots come first, so the localizing entry is slot 2 + 1 = 3 and its numbers are 3, 0.3
  // and 0.03.
  EXPECT_DOUBLE_EQ(e["localizing"][0]["tau_inf"].get<double>(), 3);
  EXPECT_DOUBLE_EQ(e["localizing"][0]["tau0"].get<double>(), 0.3);
  EXPECT_DOUBLE_EQ(e["localizing"][0]["dev_inv_gamma"].get<double>(), 0.03 / 1000);
  ASSERT_EQ(e["plain"].size(), 2u);
  // Plain entries start at slot 2 + 1 + 1 = 4, hence intensity 40; the second is slot 5 with
  // lifetime 5.
  EXPECT_DOUBLE_EQ(e["plain"][0]["intensity"].get<double>(), 40);
  EXPECT_DOUBLE_EQ(e["plain"][1]["lifetime"].get<double>(), 5);
  EXPECT_DOUBLE_EQ(e["plain"][1]["dev_lifetime"].get<double>(), 0.005);
}

TEST(ModelResult, EtlaKindsWithoutPsOrSecondPhase) {
  // Kind 0 has the Ps keys but neither the e+ nor the second phase, and its single Ps slot moves
  // the localizing entry to slot 2.
  const nlohmann::json one = ModelResultBlock(EtlaRecord(0, 1, 1, 0));
  EXPECT_TRUE(one.contains("ps_tau0"));
  EXPECT_FALSE(one.contains("eplus_intensity"));
  EXPECT_FALSE(one.contains("second_phase_tau"));
  EXPECT_DOUBLE_EQ(one["localizing"][0]["intensity"].get<double>(), 20);  // slot 2

  // Kind 4 has no Ps slot at all, so the localizing entry starts at slot 1 and the plain one
  // follows at slot 2.
  const nlohmann::json none = ModelResultBlock(EtlaRecord(4, 0, 1, 1));
  EXPECT_EQ(none["kind"], "None");
  EXPECT_FALSE(none.contains("ps_intensity"));
  EXPECT_FALSE(none.contains("etha_inf"));
  EXPECT_DOUBLE_EQ(none["localizing"][0]["intensity"].get<double>(), 10);  // slot 1
  EXPECT_DOUBLE_EQ(none["plain"][0]["lifetime"].get<double>(), 2);

  // Counts beyond the record's slots (a corrupt record) stop at slot 15.
  const nlohmann::json big = ModelResultBlock(EtlaRecord(0, 1, 2, 40));
  // One Ps and two localizing slots put the first plain one at slot 4; slots 4 to 15 make 12
  // entries out of the 40 claimed.
  EXPECT_EQ(big["plain"].size(), 12u);
}

}  // namespace
}  // namespace vor
