// vor fit with a physical model, end to end: a spectrum simulated here from the
// model's own closed forms is fitted from a parameter file; the JSON result, the
// report and the compact table of the stored set show the model's quantities.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/etla.h"
#include "model/testing/model_test_context.h"
#include "model/trapping.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace model_spectrum;

using test::FileText;

// A spectrum file of sum a_k exp(tau_k) through one Gaussian, with Poisson
// counts; keyValue is the header's key value (the grain diameter for DTM).
void WriteSpectrum(const std::string& path, const std::vector<ExpTerm>& terms, double keyValue,
                   unsigned seed) {
  const std::vector<long> counts = PoissonCounts(terms, seed);
  std::ofstream out(path, std::ios::binary);
  out << "Simulated model spectrum\r\n" << kCalibr << "\r\n" << keyValue << "\r\n0\r\n";
  for (int ch = 1; ch <= kChannels; ++ch) out << counts[ch] << (ch % 10 == 0 ? "\r\n" : " ");
  out << "\r\n";
}

// The parameter file's common part: a fixed Gaussian and zero, background free.
nlohmann::json Params(const char* model) {
  return {{"model", model},
          {"resolution", {{"components", {{{"fwhm", kFwhm}, {"fix_fwhm", true}}}}}},
          {"zero", {{"value", kZero}, {"fixed", true}}},
          {"background", {{"value", kBackground}}}};
}

// A value of the result and the truth it must be within three deviations of,
// or, where relative > 0, within that fraction of the truth.
struct Recovered {
  std::string Key;
  double Truth;
  double Relative = 0;
};

struct ModelCase {
  std::string Name;
  std::vector<ExpTerm> Truth;
  double KeyValue;
  nlohmann::json Params;
  std::string Block;  // the result's model block
  std::vector<vor::Recovered> Recovered;
  std::vector<std::string> Report;  // lines the report shows
  std::vector<std::string> Table;   // headings and cells of the compact table
};

ModelCase StmCase() {
  const double kappa1 = 1.5, tauFree = 0.16, tau1 = 0.30;
  const double free = kappa1 + 1 / tauFree, i1 = kappa1 / (free - 1 / tau1);
  nlohmann::json p = Params("stm");
  p["sample"] = {{{"lifetime", 0.33}}};
  p["trapping"] = {{"free_lifetime", 0.18}, {"kappa1", 1.0}};
  return {"stm",
          {{1 / free, 1 - i1}, {tau1, i1}},
          0,
          p,
          "trapping",
          {{"kappa1", kappa1}, {"free_lifetime", tauFree}},
          {"Free positron lifetime (ns) = ", "kappa1 (1/ns)"},
          {"kappa1(ns^-1)", "2-state trapping"}};
}

ModelCase ThreeStateCase() {
  const double kappa1 = 0.8, kappa2 = 1.6, tauFree = 0.16, tau1 = 0.28, tau2 = 0.48;
  const double free = kappa1 + kappa2 + 1 / tauFree;
  const double i1 = kappa1 / (free - 1 / tau1), i2 = kappa2 / (free - 1 / tau2);
  nlohmann::json p = Params("3stm");
  p["sample"] = {{{"lifetime", tau1}, {"fix_lifetime", true}}, {{"lifetime", tau2}, {"fix_lifetime", true}}};
  p["trapping"] = {{"free_lifetime", 0.19}, {"kappa1", 0.5}, {"kappa2", 2.2}};
  return {"3stm",
          {{1 / free, 1 - i1 - i2}, {tau1, i1}, {tau2, i2}},
          0,
          p,
          "trapping",
          {{"kappa1", kappa1}, {"kappa2", kappa2}, {"free_lifetime", tauFree}},
          {"Free positron lifetime (ns) = ", "kappa2 (1/ns)"},
          {"kappa1(ns^-1)", "kappa2_(ns^-1)", "3-state trapping"}};
}

ModelCase DtmCase() {
  const double alphaX1000 = 1500, lPlus = 180, tauBulk = 0.15, tauTrap = 0.34, diameter = 0.6;
  const DiffusionModesResult m = DiffusionModes(lPlus, alphaX1000, tauTrap, tauBulk, diameter);
  std::vector<ExpTerm> modes;
  for (int j = 0; j <= m.N; ++j) modes.push_back({1e9 / m.Lambda[j], m.P[j]});
  nlohmann::json p = Params("dtm");
  p["sample"] = {{{"lifetime", tauBulk}, {"fix_lifetime", true}},
                 {{"lifetime", tauTrap}, {"fix_lifetime", true}}};
  p["diffusion"] = {{"alpha_x1000", 1100}, {"l_plus_nm", 230}};
  return {"dtm",
          modes,
          diameter,
          p,
          "diffusion",
          {{"alpha_x1000", alphaX1000}, {"l_plus_nm", lPlus}},
          {"Grain Radius = 0.3000", "alfa x10^3", "L+ (nm)"},
          {"1000xalfa", "L+_(nm)", "DTM"}};
}

ModelCase EtlaCase() {
  const EtlaTruth truth;
  nlohmann::json p = Params("etla");
  p["etla"] = {{"kind", "1 phase"},
               {"ps_tau_inf", truth.TauInf}, {"fix_ps_tau_inf", true},
               {"ps_tau0", 1.4},
               {"ps_inv_gamma", 2},
               {"etha_inf", truth.EthaInf}, {"fix_etha_inf", true},
               {"etha0", truth.Etha0}, {"fix_etha0", true},
               {"ratio", truth.IoIp}, {"fix_ratio", true},
               {"plain", {{{"lifetime", 0.22}}}}};
  return {"etla",
          truth.Terms(),
          0,
          p,
          "etla",
          // tau(0), 1/gamma and the intensities correlate at about 0.9; the
          // deviations come from the covariance, so they hold the scatter.
          {{"ps_tau0", truth.Tau0},
           {"ps_inv_gamma", truth.InvGamma},
           {"ps_intensity", 100 * truth.PsShare}},
          {"Ps Ints. [%]", "etha(inf)"},
          {"Ps L-T(0)", "Ps gamma", "ETLA"}};
}

class CliModelTest : public ::testing::TestWithParam<std::function<ModelCase()>> {
 protected:
  int Vor(const std::vector<std::string>& args) {
    last_ = test::RunVor(args, dir_.path());
    return last_.Status;
  }
  const std::string& Err() const { return last_.Err; }

  test::VorRun last_;
  TestFolder dir_;
};

TEST_P(CliModelTest, FitRecoversTheModelAndShowsIt) {
  const ModelCase c = GetParam()();
  WriteSpectrum(dir_ / "spectrum.dat", c.Truth, c.KeyValue, 7);
  std::ofstream(dir_ / "p.json") << c.Params.dump(2);

  ASSERT_EQ(Vor({"fit", "spectrum.dat", "--params", "p.json", "--quiet", "--json", "result.json", "--report", "report.txt",
                 "--save", "base.PDB"}),
            0)
      << Err();
  const nlohmann::json result = nlohmann::json::parse(FileText(dir_ / "result.json"));
  ASSERT_TRUE(result.contains(c.Block)) << result.dump(2);
  for (const char* other : {"trapping", "diffusion", "etla"}) {
    if (c.Block != other) {
      EXPECT_FALSE(result.contains(other)) << other;
    }
  }
  const nlohmann::json& block = result[c.Block];
  for (const Recovered& r : c.Recovered) {
    ASSERT_TRUE(block.contains(r.Key) && block.contains("dev_" + r.Key)) << r.Key;
    const double v = block[r.Key].get<double>(), d = block["dev_" + r.Key].get<double>();
    EXPECT_GT(d, 0) << r.Key;
    const double allowed = r.Relative > 0 ? r.Relative * r.Truth : 3 * d;
    EXPECT_LE(std::fabs(v - r.Truth), allowed) << c.Name << " " << r.Key << ": " << v << " +- " << d;
  }

  const std::string report = FileText(dir_ / "report.txt");
  for (const std::string& line : c.Report) EXPECT_THAT(report, HasSubstr(line)) << c.Name;
  EXPECT_THAT(report, Not(HasSubstr("nan")));

  // The stored set is a primary-spectrum fit: CalcMode (byte 0) 3.
  EXPECT_EQ(FileText(dir_ / "base.PDB").at(0), 3) << c.Name;

  ASSERT_EQ(Vor({"table", "base.PDB", "-o", "table.txt"}), 0) << Err();
  const std::string table = FileText(dir_ / "table.txt");
  for (const std::string& cell : c.Table) EXPECT_THAT(table, HasSubstr(cell)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Models, CliModelTest, ::testing::Values(StmCase, ThreeStateCase, DtmCase, EtlaCase),
                         [](const auto& param) { return param.param().Name; });

TEST_F(CliModelTest, GrainWithoutSizeIsRefusedAtOk) {
  WriteSpectrum(dir_ / "spectrum.dat", {{0.2, 1}}, 0, 1);
  nlohmann::json p = DtmCase().Params;
  std::ofstream(dir_ / "p.json") << p.dump(2);
  EXPECT_EQ(Vor({"fit", "spectrum.dat", "--params", "p.json", "--dry-run"}), 1);
  EXPECT_THAT(Err(), HasSubstr("grain diameter"));
}

// An ETLA set of kind "2 phases tau e+ = tau Ps(0)" in which every relaxing
// population is identifiable: Ps 25 % (tau(inf) 2.5 ns, tau(0) 1.2 ns,
// 1/gamma 3 ns), the tied e+ 10 %, one localizing e+ (0.40 ns from 0.25 ns)
// and one plain e+ of 0.15 ns sharing the free 65 %.
nlohmann::json IdentifiableEtlaParams() {
  nlohmann::json p = Params("etla");
  p["etla"] = {{"kind", "2 phases tau e+ = tau Ps(0)"},
               {"ps_intensity", 25}, {"fix_ps_intensity", true},
               {"ps_tau_inf", 2.5}, {"ps_tau0", 1.2}, {"ps_inv_gamma", 3},
               {"etha_inf", 0.5}, {"fix_etha_inf", true},
               {"etha0", 0.8}, {"fix_etha0", true},
               {"ratio", 3}, {"fix_ratio", true},
               {"eplus_intensity", 10}, {"fix_eplus_intensity", true},
               {"second_phase_contribution", 0.5}, {"fix_second_phase_contribution", true},
               {"second_phase_tau", 1.6}, {"fix_second_phase_tau", true},
               {"localizing", {{{"tau_inf", 0.40}, {"tau0", 0.25}, {"inv_gamma", 0.3}, {"fix_inv_gamma", true}}}},
               {"plain", {{{"lifetime", 0.15}}}}};
  return p;
}

std::vector<std::string> SimulateArgs(const std::string& params, const std::string& out, unsigned seed) {
  return {"simulate", "--params", params, "--channels", std::to_string(kChannels), "--calibration", "0.025",
          "--zero", "120.4", "--counts", "3e6", "--background", "15", "--seed", std::to_string(seed), "-o", out};
}

TEST_F(CliModelTest, EtlaSpectrumSimulatedFromAFileIsFittedBackWithIt) {
  std::ofstream(dir_ / "p.json") << IdentifiableEtlaParams().dump(2);
  for (unsigned seed : {3u, 5u}) {
    ASSERT_EQ(Vor(SimulateArgs("p.json", "etla.dat", seed)), 0) << Err();
    ASSERT_EQ(Vor({"fit", "etla.dat", "--params", "p.json", "--quiet", "--json", "result.json"}), 0) << Err();
    const nlohmann::json e = nlohmann::json::parse(FileText(dir_ / "result.json"))["etla"];
    const struct {
      const nlohmann::json& Block;
      const char* Key;
      double Truth;
    } checks[] = {{e, "ps_tau_inf", 2.5},
                  {e, "ps_tau0", 1.2},
                  {e, "ps_inv_gamma", 3},
                  {e["localizing"][0], "intensity", 32.5},
                  {e["localizing"][0], "tau_inf", 0.40},
                  {e["localizing"][0], "tau0", 0.25},
                  {e["plain"][0], "intensity", 32.5},
                  {e["plain"][0], "lifetime", 0.15}};
    for (const auto& c : checks) {
      const double v = c.Block[c.Key].get<double>();
      const double d = c.Block[std::string("dev_") + c.Key].get<double>();
      EXPECT_GT(d, 0) << c.Key;
      EXPECT_LE(std::fabs(v - c.Truth), 3 * d) << "seed " << seed << " " << c.Key << ": " << v << " +- " << d;
    }
  }
}

TEST_F(CliModelTest, EtlaSeriesRunsFromTheSetTheCalculableCheckAccepted) {
  // The series run starts from the user form of the primary fit's result; read
  // as working forms, its etha(inf) 0.5 would be 1.33 and the para-Ps rate rise.
  std::ofstream(dir_ / "p.json") << IdentifiableEtlaParams().dump(2);
  ASSERT_EQ(Vor(SimulateArgs("p.json", "a.dat", 3)), 0) << Err();
  ASSERT_EQ(Vor(SimulateArgs("p.json", "b.dat", 5)), 0) << Err();
  EXPECT_EQ(Vor({"series", "a.dat", "b.dat", "--params", "p.json", "--base", "series.PDB", "--quiet"}), 0) << Err();
  EXPECT_THAT(Err(), Not(HasSubstr("too fast")));
}

TEST_F(CliModelTest, EtlaSetWhoseRateRisesTooFastIsNeitherSimulatedNorFitted) {
  // etha(inf) 2 above etha(0) 0.8: the para-Ps rate rises by 9/ns within
  // 1/gamma = 3 ns, a series of g = -28 whose alternating weights reach 1e23.
  nlohmann::json p = IdentifiableEtlaParams();
  p["etla"]["etha_inf"] = 2;
  std::ofstream(dir_ / "p.json") << p.dump(2);
  EXPECT_EQ(Vor(SimulateArgs("p.json", "etla.dat", 1)), 1);
  EXPECT_THAT(Err(), HasSubstr("para-Ps rate rises"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "etla.dat"));

  WriteSpectrum(dir_ / "spectrum.dat", EtlaTruth().Terms(), 0, 1);
  EXPECT_EQ(Vor({"fit", "spectrum.dat", "--params", "p.json", "--quiet", "--json", "result.json"}), 1);
  EXPECT_THAT(Err(), HasSubstr("para-Ps rate rises from 7.285 to 16.53 1/ns too fast to be calculated"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "result.json"));
  EXPECT_THAT(last_.Out, Not(HasSubstr("SAMPLE")));
}

TEST_F(CliModelTest, EtlaFitWhoseParametersRunOffIsNoResult) {
  // Ps holds 10 %, split 1 : 10 with a 1.8 ns second phase, beside four free
  // positron components: nothing holds the relaxed Ps lifetime, which the
  // search carries off far beyond anything the kernel computes.
  nlohmann::json p = Params("etla");
  p["zero"] = {{"value", "estimate"}};
  p["resolution"] = {{"components", {{{"fwhm", 0.25}}}}};
  p["etla"] = {{"kind", "2 phases tau e+ = tau Ps(0)"},
               {"ps_intensity", 10}, {"fix_ps_intensity", true},
               {"ps_tau_inf", 2.5}, {"ps_tau0", 0.5}, {"ps_inv_gamma", 3},
               {"etha_inf", 0.5}, {"etha0", 0.8}, {"fix_etha0", true},
               {"ratio", 3}, {"fix_ratio", true},
               {"second_phase_contribution", 10}, {"second_phase_tau", 1.8},
               {"localizing", {{{"tau_inf", 0.45}, {"tau0", 0.3}, {"inv_gamma", 0.1}}}},
               {"plain", {{{"lifetime", 0.16}}, {{"lifetime", 0.40}}}}};
  std::ofstream(dir_ / "p.json") << p.dump(2);
  ASSERT_EQ(Vor({"simulate", "--params", "p.json", "--channels", "1024", "--calibration", "0.025", "--zero", "100.3",
                 "--counts", "1e6", "--background", "25", "--seed", "7", "-o", "etla.dat"}),
            0)
      << Err();
  EXPECT_EQ(Vor({"fit", "etla.dat", "--params", "p.json", "--quiet", "--json", "result.json", "--save", "base.PDB"}), 1);
  EXPECT_THAT(Err(), HasSubstr("the fit ran off: the lifetime of slot 1 (Ps) = "));
  EXPECT_THAT(Err(), HasSubstr("beyond the longest lifetime calculated (1000 ns)"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "result.json"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "base.PDB"));
}

}  // namespace
}  // namespace vor
