/*
 * Runs JSON parameter texts through parsing and the editor's OK on a small made-up spectrum, then
 * compares the resulting working record or the message. Texts go in through Apply, which needs a
 * workspace that already holds a spectrum and its estimates. Two ways of failing are kept apart: a
 * fault of the file comes as a ParamsFileError exception, while a set the editor's OK declines
 * comes back as an outcome that is not accepted. In both cases the tests expect the working record
 * to stay the same byte for byte. Workspaces are built afresh by SpectrumWorkspace, so cases do
 * not influence one another.
 */
#include "json/params_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace vor {
namespace {

using ::testing::HasSubstr;

// A workspace as after reading a spectrum of 200 channels of 10 counts.
Workspace SpectrumWorkspace() {
  // The values set here reappear as expected numbers further down: background 11, FWHM 0.25 and
  // KeyValue 6 are what a test finds when its text leaves those fields to the estimate or the
  // spectrum.
  Workspace ws;
  ws.Spectrum.Counts = VecType(220, 11.0);
  // The vector holds 220 entries but only 200 channels are declared, so a total of 2200 (200 x 11)
  // rather than 2420 shows that the entries beyond the channels are not summed.
  ws.Spectrum.NbChannels = 200;
  ws.Summary.Background = 11;
  ws.Summary.ZeroEstimate = 48;
  ws.Summary.FwhmEstimate = 0.25;
  NewParameterSet(ws.Working, false);
  // These fields are written after NewParameterSet, so they hold whatever that call put into the
  // record.
  ws.Working.CalcMode = CalcMode::Main;
  ws.Working.NbChan = 200;
  ws.Working.FirstChan = 1;
  ws.Working.LastChan = 200;
  ws.Working.Calibr = 0.025;
  // The diffusion model reads this as its grain diameter when the file gives none; tests set it to
  // 0 to provoke the model's guard.
  ws.Working.KeyValue = 6;
  return ws;
}

// Parsing comes first, so a text that is not JSON throws before the workspace is handed over. The
// same name goes to both calls, which is why expected messages start with "p.json".
ParamsFileResult Apply(Workspace& ws, const std::string& text) {
  return ApplyParamsFile(ws, ParseParamsText(text, "p.json"), "p.json");
}

// Returns the message of the ParamsFileError that the text raises, and checks on the way that the
// working record was not half changed.
std::string ErrorOf(const std::string& text) {
  Workspace ws = SpectrumWorkspace();
  // A full copy compared as raw bytes catches a change in any field, with no list of fields to
  // keep up to date.
  const TParamRecord before = ws.Working;
  try {
    Apply(ws, text);
  } catch (const ParamsFileError& e) {
    EXPECT_EQ(std::memcmp(&before, &ws.Working, sizeof before), 0) << "half applied: " << text;
    return e.what();
  }
  // Reached whenever no ParamsFileError came, even if the editor's OK declined the set. No
  // expected message is part of this word, so such a case fails and prints it.
  return "accepted";
}

TEST(ParamsFile, FaultsOfTheFileNameItAndTheKeyPath) {
  struct Case {
    const char* Text;
    // Only a part of the full message, so the parser library's own wording after "parse error"
    // does not matter.
    const char* Error;
  } cases[] = {
      {R"({"sample": [)", "p.json: not valid JSON: parse error"},
      {R"({"sample": [{"lifetime": 1e400}]})", "p.json: not valid JSON: number overflow"},
      {R"({"sample": [{"lifetime": 0.2, "fix_lifetime": true, "fix_lifetime": false}]})",
       "p.json: not valid JSON: the key \"fix_lifetime\" appears twice in one object"},
      {R"([1, 2])", "p.json: (top level): an object {...} is expected"},
      {R"({"modle": "stm"})", "p.json: modle: unknown key"},
      {R"({"model": "4stm"})", "p.json: model: one of \"none\""},
      {R"({"sample": [{"lifetime": 0.2}, {"lifetim": 0.4}]})", "p.json: sample[2].lifetim: unknown key"},
      {R"({"sample": [{"lifetime": "0.2"}]})", "p.json: sample[1].lifetime: a number is expected"},
      {R"({"sample": [{"lifetime": 0.2, "fix_lifetime": 1}]})", "p.json: sample[1].fix_lifetime: true or false"},
      {R"({"sample": {}})", "p.json: sample: a list [...] is expected"},
      {R"({"source": {"components": [{"lifetime": 0.4, "intensity": 5}]}})",
       "p.json: source.components[1].intensity: the first source intensity is the rest of 100 % (100)"},
      {R"({"zero": {"value": "auto"}})", "p.json: zero.value: a number or \"estimate\""},
      {R"({"resolution": {"from": "previous"}})", "p.json: resolution.from: \"estimate\" or \"given\""},
      {R"({"resolution": {"components": [{"fwhm": 0.3, "fix_fraction": false}]}})",
       "p.json: resolution.components[1].fix_fraction: the first fraction's fixed box"},
      {R"({"resolution": {"components": [{"fwhm": 0.3}, {}, {}, {}, {}, {}, {}]}})",
       "p.json: resolution.components: from 1 to 6 entries"},
      {R"({"trapping": {"kappa1": 1}})", "p.json: trapping: only with the model \"stm\" or \"3stm\""},
      {R"({"model": "stm", "sample": [{"lifetime": 0.3}, {"lifetime": 0.5}]})",
       "p.json: sample: the model \"stm\" takes exactly 1 component"},
      {R"({"model": "stm", "sample": [{"lifetime": 0.3, "intensity": 50}]})",
       "p.json: sample[1].intensity: the model gives the intensities"},
      {R"({"model": "stm", "trapping": {"kappa2": 1}})", "p.json: trapping.kappa2: unknown key"},
      {R"({"model": "etla", "etla": {"kind": "3 phases"}})", "p.json: etla.kind: one of the list's texts"},
      {R"({"model": "etla", "etla": {"kind": 4294967296}})", "p.json: etla.kind: one of the list's texts"},
      {R"({"model": "etla", "etla": {"kind": -4294967293}})", "p.json: etla.kind: one of the list's texts"},
      {R"({"model": "etla", "etla": {"kind": 18446744073709551615}})", "p.json: etla.kind: one of the list's texts"},
      {R"({"model": "etla", "etla": {"plain": [{}, {}, {}, {}, {}]}})", "p.json: etla.plain: from 0 to 4"},
      {R"({"model": "etla", "etla": {"plain": [{"intensity": 30, "lifetime": 0.2}]}})",
       "p.json: etla.plain[1].intensity: a free intensity is set by OK"},
      {R"({"complex": {"items": [{"fraction": 40, "lifetime": 0.3}, {"fraction": 50, "lifetime": 1}]}})",
       "p.json: complex.items[2].fraction: the last fraction is the rest of 100 % (60.000)"},
      {R"({"complex": {"items": [{"fraction": 40, "lifetime": 0.3}, {"fix_fraction": true, "lifetime": 1}]}})",
       "p.json: complex.items[2].fix_fraction: the last fraction's fixed box cannot be changed"},
      // Control characters of a key are shown escaped, so the message is not cut at a NUL.
      {"{\"life\\u0000time\": 1}", "p.json: life\\u0000time: unknown key"},
      {"{\"sample\": [{\"a\\nb\": 1}]}", "p.json: sample[1].a\\u000ab: unknown key"},
      {"{\"x\\u0001\": 1, \"x\\u0001\": 2}", "the key \"x\\u0001\" appears twice"},
      // Rows past the estimate's three have a shift of 0 as rows 2 and 3; the rest is asked for.
      {R"({"resolution": {"components": [{"fwhm": 0.3}, {}, {}, {"fwhm": 0.5}]}})",
       "p.json: resolution.components[4].fraction: a number is needed: the estimate gives none for component 4"},
      {R"({"resolution": {"components": [{"fwhm": 0.3}, {}, {}, {"fraction": 1}]}})",
       "p.json: resolution.components[4].fwhm: a number is needed: the estimate gives none for component 4"},
  };
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.Text), HasSubstr(c.Error)) << c.Text;
}

// The statistic is the fit's: read beside the set, which it leaves as it is,
// and a value other than the two names is refused with its key.
TEST(ParamsFile, StatisticIsReadBesideTheSet) {
  // An empty Statistic means the file has no such key, which is different from naming "neyman",
  // even though a run would end up with neyman in both cases.
  const struct {
    const char* Text;
    std::optional<FitStatistic> Statistic;
  } cases[] = {{R"({"statistic": "poisson", "sample": [{"lifetime": 0.3}]})", FitStatistic::Poisson},
               {R"({"statistic": "neyman", "sample": [{"lifetime": 0.3}]})", FitStatistic::Neyman},
               {R"({"sample": [{"lifetime": 0.3}]})", std::nullopt}};
  // Reference record made from the text without a statistic. It is taken by position, so the third
  // entry of the table must stay the one that lacks the key.
  Workspace plain = SpectrumWorkspace();
  ASSERT_TRUE(Apply(plain, cases[2].Text).Outcome.Accepted);
  for (const auto& c : cases) {
    EXPECT_EQ(ParamsStatistic(ParseParamsText(c.Text, "p.json"), "p.json"), c.Statistic) << c.Text;
    Workspace ws = SpectrumWorkspace();
    ASSERT_TRUE(Apply(ws, c.Text).Outcome.Accepted) << c.Text;
    // Equal bytes show that the statistic key is accepted as known but leaves no trace in the
    // record.
    EXPECT_EQ(std::memcmp(&ws.Working, &plain.Working, sizeof ws.Working), 0) << c.Text;
  }
  // One unknown name and two wrong types; the list shows that a valid name wrapped in an array is
  // not unwrapped.
  for (const char* bad : {R"({"statistic": "chi2"})", R"({"statistic": 1})", R"({"statistic": ["poisson"]})"}) {
    EXPECT_THAT([&] { ParamsStatistic(ParseParamsText(bad, "p.json"), "p.json"); },
                ::testing::ThrowsMessage<ParamsFileError>(HasSubstr("p.json: statistic: ")))
        << bad;
  }
}

// Front ends that report the key apart from the message (the Python module) read it here.
TEST(ParamsFile, ErrorsCarryTheKeyPathTheyName) {
  // A text that is not JSON has no key to name, hence the empty string, while valid JSON that is
  // not an object gets the placeholder "(top level)".
  const struct {
    const char* Text;
    const char* Key;
  } cases[] = {
      {R"({"sample": [)", ""},
      {R"({"modle": "stm"})", "modle"},
      {R"({"sample": [{"lifetime": 0.2}, {"lifetim": 0.4}]})", "sample[2].lifetim"},
      {R"([1])", "(top level)"},
  };
  for (const auto& c : cases) {
    Workspace ws = SpectrumWorkspace();
    try {
      Apply(ws, c.Text);
      // Without this a text that raises nothing would pass unnoticed, since the check on the key
      // sits in the catch block.
      ADD_FAILURE() << c.Text << " was accepted";
    } catch (const ParamsFileError& e) {
      EXPECT_EQ(e.key(), c.Key) << c.Text;
    }
  }
  Workspace ws = SpectrumWorkspace();
  // The dispersion equals the lifetime, 0.4 and 0.4, and that is already refused. Apply returns
  // normally here; the exception comes only from ThrowIfRefused.
  const auto refused = Apply(ws, R"({"sample": [{"lifetime": 0.2}, {"lifetime": 0.4, "dispersion": 0.4}]})");
  try {
    ThrowIfRefused(refused, "p.json");
    ADD_FAILURE() << "no refusal raised";
  } catch (const ParamsRefusedError& e) {
    EXPECT_EQ(std::string(e.what()), "p.json: refused: " + RefusalText(refused.Outcome));
    // The field is the file's key path with rows counted from 1, so the second sample entry is
    // sample[2].
    EXPECT_EQ(e.field(), "sample[2].dispersion");
  }
}

TEST(ParamsFile, AFileThatCannotBeReadIsAnInputOutputError) {
  // The folder itself serves as a path that exists but cannot be read as a file; the second path
  // relies on no file of that name being there.
  const std::string folder = ::testing::TempDir();
  const struct {
    std::string Path;
    const char* Reason;
  } cases[] = {{folder, "Is a directory"}, {folder + "/no_such_params.json", "File not found"}};
  for (const auto& c : cases) {
    try {
      ReadParamsFile(c.Path);
      ADD_FAILURE() << c.Path << " was read";
    } catch (const IoError& e) {
      // Path and reason are carried separately, and the path comes back exactly as it was passed
      // in.
      EXPECT_EQ(e.path(), c.Path);
      EXPECT_EQ(e.reason(), c.Reason);
    }
  }
}

// The fixed 30 % is kept and the free intensities share the remaining 70 % in proportion to what
// was typed. With 10 and 30 typed, that is 70 x 10/40 = 17.5 and 70 x 30/40 = 52.5.
TEST(ParamsFile, FreeIntensitiesAreNormalisedAsTheEditorDoes) {
  Workspace ws = SpectrumWorkspace();
  const auto r = Apply(ws, R"({
    "model": "none",
    "sample": [{"intensity": 30, "fix_intensity": true, "lifetime": 0.16},
               {"intensity": 10, "lifetime": 0.4},
               {"intensity": 30, "lifetime": 2.5, "dispersion": 0.1, "fix_dispersion": true}],
    "zero": {"value": 47.5, "fixed": true},
    "background": {"value": "estimate"}
  })");
  ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
  const TParamRecord& w = ws.Working;
  EXPECT_EQ(w.NbComp, 3);
  EXPECT_DOUBLE_EQ(w.Ints[2], 17.5);
  EXPECT_DOUBLE_EQ(w.Ints[3], 52.5);
  // Giving a dispersion is enough to switch it on; the file has no separate key for the switch
  // here.
  EXPECT_EQ(w.SigmaOn[3], 1);
  EXPECT_DOUBLE_EQ(w.Sigma[3], 0.1);
  EXPECT_EQ(w.FixSigma[3], 1);
  EXPECT_DOUBLE_EQ(w.Zero, 47.5);
  EXPECT_EQ(w.FixZero, 1);
  // The word "estimate" resolves to the background in the spectrum's summary.
  EXPECT_DOUBLE_EQ(w.Backgr, 11);
  EXPECT_DOUBLE_EQ(w.FWHM[1], 0.25);  // the estimate
  // Derived from the spectrum and not from the file: 200 channels x 11 counts.
  EXPECT_DOUBLE_EQ(w.TotalCounts, 2200);
}

// These texts are well formed, so the refusals come from the editor's own checks. Fixed
// intensities of 60 and 41 make 101 %, and a single free intensity of 0 cannot be scaled up to 100
// %. A source contribution of 0 with components listed raises a question, which is answered No
// because the file lacks ignore_components.
TEST(ParamsFile, RefusalsLeaveTheWorkspaceAsItWas) {
  struct Case {
    const char* Text;
    const char* Refusal;
  } cases[] = {
      {R"({"sample": [{"intensity": 60, "fix_intensity": true, "lifetime": 0.2},
                      {"intensity": 41, "fix_intensity": true, "lifetime": 0.4}]})",
       "The Sum of the fixed intesities >100%"},
      {R"({"sample": [{"lifetime": 0.2}, {"lifetime": 0.4, "dispersion": 0.4}]})",
       "lifetime[2] < lifetime standard deviation[2] (sample[2].dispersion)"},
      {R"({"sample": [{"lifetime": 0.2}], "source": {"contribution": 0, "components": [{"lifetime": 0.4}]}})",
       "Because Source Contribution = 0 the Parameters of Source Components will be ignored.   OK? No"},
      {R"({"sample": [{"intensity": 0, "lifetime": 0.2}]})", "The free intensities add up to 0"},
      {R"({"sample": []})", "At least one sample component is needed (sample)"},
  };
  for (const Case& c : cases) {
    Workspace ws = SpectrumWorkspace();
    const TParamRecord before = ws.Working;
    const auto r = Apply(ws, c.Text);
    EXPECT_FALSE(r.Outcome.Accepted) << c.Text;
    EXPECT_THAT(RefusalText(r.Outcome), HasSubstr(c.Refusal));
    EXPECT_EQ(std::memcmp(&before, &ws.Working, sizeof before), 0) << c.Text;
  }
}

// The same contradiction as in the refusal table, but ignore_components now answers Yes, so OK
// goes through and the source component is dropped.
TEST(ParamsFile, SourceQuestionIsAnsweredByTheFile) {
  Workspace ws = SpectrumWorkspace();
  const auto r = Apply(ws, R"({"sample": [{"lifetime": 0.2}],
      "source": {"contribution": 0, "ignore_components": true, "components": [{"lifetime": 0.4}]}})");
  ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
  EXPECT_EQ(ws.Working.NbSource, 0);
}

TEST(ParamsFile, SourceAndResolutionComponents) {
  Workspace ws = SpectrumWorkspace();
  const auto r = Apply(ws, R"({"sample": [{"lifetime": 0.2}],
      "source": {"contribution": 11, "fix_contribution": true,
                 "components": [{"lifetime": 0.38, "fix_lifetime": true},
                                {"intensity": 5, "fix_intensity": true, "lifetime": 1.5, "fix_lifetime": true}]},
      "resolution": {"from": "estimate",
                     "components": [{"fraction": 90, "fwhm": 0.27, "tau_left": 0},
                                    {"fraction": 10, "fwhm": 0.5, "fix_fwhm": true}]}})");
  ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
  const TParamRecord& w = ws.Working;
  EXPECT_EQ(w.NbSource, 2);
  // The first source intensity is what the others leave, 100 - 5 = 95, and its fixed box is set
  // although the file does not mention it.
  EXPECT_DOUBLE_EQ(w.SourceInts[1], 95);
  EXPECT_EQ(w.FixSourceInts[1], 1);
  EXPECT_EQ(w.NbESG, 2);
  EXPECT_DOUBLE_EQ(w.ESGFract[1], 90);
  EXPECT_DOUBLE_EQ(w.TauLeft(1), 0.001);  // an enabled left tail of 0
  EXPECT_EQ(w.LeftTailOn(1), 1);
  // The tail switches count from 0 while the record's rows count from 1, so Left[0] belongs to
  // TauLeft(1).
  EXPECT_TRUE(r.Tails.Left[0]);
  EXPECT_EQ(w.FixFWHM[2], 1);

  // Every row takes the same default shift.
  Workspace six = SpectrumWorkspace();
  // Rows 2 and 3 may omit the width because the estimate has three components; rows 4 to 6 must
  // bring both fraction and width.
  const auto all = Apply(six, R"({"sample": [{"lifetime": 0.2}],
      "resolution": {"components": [{"fwhm": 0.25}, {"fraction": 5}, {"fraction": 4}, {"fraction": 3, "fwhm": 0.6},
                                    {"fraction": 2, "fwhm": 0.8}, {"fraction": 1, "fwhm": 1.2}]}})");
  ASSERT_TRUE(all.Outcome.Accepted) << RefusalText(all.Outcome);
  EXPECT_EQ(six.Working.NbESG, 6);
  for (int k = 2; k <= 6; ++k) EXPECT_EQ(six.Working.ESGShift[k], 0) << k;
  // The first fraction is the rest: 100 - (5 + 4 + 3 + 2 + 1) = 85.
  EXPECT_DOUBLE_EQ(six.Working.ESGFract[1], 85);
  EXPECT_DOUBLE_EQ(six.Working.FWHM[6], 1.2);
}

TEST(ParamsFile, ModelsTakeTheirOwnBlocks) {
  {
    Workspace ws = SpectrumWorkspace();
    const auto r = Apply(ws, R"({"model": "3stm", "sample": [{"lifetime": 0.25}, {"lifetime": 0.5}],
        "trapping": {"free_lifetime": 0.15, "kappa1": 1, "kappa2": 2, "fix_kappa2": true}})");
    ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
    EXPECT_EQ(ModelKindOf(ws.Working), ModelKind::ThreeStm);
    // An accepted OK changes the workspace's current model as well as the record.
    EXPECT_EQ(ws.CurrentModel, ModelKind::ThreeStm);
    EXPECT_DOUBLE_EQ(ws.Working.FreeTau, 0.15);
    EXPECT_DOUBLE_EQ(ws.Working.ModelPar2, 2);
    EXPECT_EQ(ws.Working.FixModelPar2, 1);
    // The file may not give sample intensities for a trapping model; this value is filled in
    // without it.
    EXPECT_DOUBLE_EQ(ws.Working.Ints[1], 100);
  }
  {
    Workspace ws = SpectrumWorkspace();
    const auto r = Apply(ws, R"({"model": "dtm", "sample": [{"lifetime": 0.15}, {"lifetime": 0.3}],
        "diffusion": {"alpha_x1000": 3, "l_plus_nm": 100}})");
    ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
    // Stored as typed, in units of a thousandth, with no rescaling on the way.
    EXPECT_DOUBLE_EQ(ws.Working.ModelPar1, 3);
    EXPECT_DOUBLE_EQ(ws.Working.ModelPar2, 100);
    EXPECT_DOUBLE_EQ(ws.Working.KeyValue, 6);  // the spectrum's
  }
  {
    // The model's guard: a grain diameter of 0 cannot be calculated with.
    Workspace ws = SpectrumWorkspace();
    ws.Working.KeyValue = 0;
    // Left without its two closing braces so that the same beginning can be finished with or
    // without the grain diameter.
    const std::string text = R"({"model": "dtm", "sample": [{"lifetime": 0.15}, {"lifetime": 0.3}],
        "diffusion": {"alpha_x1000": 3, "l_plus_nm": 100)";
    // A refusal leaves the workspace alone, so the same one can be used for the second attempt
    // below.
    EXPECT_FALSE(Apply(ws, text + "}}").Outcome.Accepted);
    const auto r = Apply(ws, text + R"(, "grain_diameter_um": 5}})");
    ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
    EXPECT_DOUBLE_EQ(ws.Working.KeyValue, 5);
  }
  // The kind may be given as the list's text or as its number, and both must lead to the same
  // record. The raw string needs the delimiter x because the text itself contains a parenthesis
  // followed by a quote.
  for (const char* kind : {R"x("2 phases tau e+ = tau Ps(0)")x", "3"}) {
    Workspace ws = SpectrumWorkspace();
    const auto r = Apply(ws, std::string(R"({"model": "etla", "etla": {"kind": )") + kind + R"(,
        "ps_intensity": 20, "fix_ps_intensity": true, "ps_tau_inf": 2, "ps_tau0": 0.5, "ps_inv_gamma": 3,
        "etha_inf": 2, "etha0": 0.8, "ratio": 3, "fix_ratio": true,
        "second_phase_contribution": 10, "second_phase_tau": 1.8,
        "localizing": [{"intensity": 5, "fix_intensity": true, "tau_inf": 0.6, "tau0": 0.3, "inv_gamma": 0.1}],
        "plain": [{"lifetime": 0.2}, {"lifetime": 0.4}]}})");
    ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
    EXPECT_EQ(ws.Working.EtlaModel, 1);
    // One localizing and two plain rows are typed but five components are counted; the localizing
    // one is row 3, as the check on CompxTau[3] shows.
    EXPECT_EQ(ws.Working.NbComp, 5);
    EXPECT_EQ(ws.Working.EtlaKind(), 3);
    EXPECT_DOUBLE_EQ(ws.Working.CompxTau[3], 1);  // internal form: 0.6/0.3 - 1
  }
  {
    // The only intensity is fixed at 50, so nothing is free to take up the other 50 %.
    Workspace ws = SpectrumWorkspace();
    const auto r = Apply(ws, R"({"model": "etla", "etla": {"kind": "None",
        "localizing": [{"intensity": 50, "fix_intensity": true, "tau_inf": 0.6, "tau0": 0.3, "inv_gamma": 0.1}]}})");
    EXPECT_EQ(RefusalText(r.Outcome), "At least one intensity has to be free");
  }
}

// Each text lacks one value the model's intensities depend on, and the refusal must end in that
// key. A value of 0 counts as lacking, as the free lifetime and the second sample lifetime show.
// An omitted free_lifetime is not complained about in the first two texts, unlike an explicit 0.
TEST(ParamsFile, TrappingRefusalsNameTheKeyTheModelLacks) {
  struct Case {
    const char* Text;
    const char* Key;
  } cases[] = {
      {R"({"model": "stm", "sample": [{"lifetime": 0.4}]})", "(trapping.kappa1)"},
      {R"({"model": "stm", "sample": [{}], "trapping": {"kappa1": 2}})", "(sample[1].lifetime)"},
      {R"({"model": "stm", "sample": [{"lifetime": 0.4}], "trapping": {"free_lifetime": 0, "kappa1": 2}})",
       "(trapping.free_lifetime)"},
      {R"({"model": "3stm", "sample": [{"lifetime": 0.4}, {"lifetime": 2}],
           "trapping": {"free_lifetime": 0.16, "kappa1": 2}})", "(trapping.kappa2)"},
      {R"({"model": "3stm", "sample": [{"lifetime": 0.4}, {"lifetime": 0}],
           "trapping": {"free_lifetime": 0.16, "kappa1": 2, "kappa2": 1}})", "(sample[2].lifetime)"},
      {R"({"model": "dtm", "sample": [{"lifetime": 0.16}, {"lifetime": 0.4}], "diffusion": {"l_plus_nm": 100}})",
       "(diffusion.alpha_x1000)"},
  };
  for (const Case& c : cases) {
    Workspace ws = SpectrumWorkspace();
    const auto r = Apply(ws, c.Text);
    EXPECT_FALSE(r.Outcome.Accepted) << c.Text;
    EXPECT_THAT(RefusalText(r.Outcome), HasSubstr("to compute the model's intensities " + std::string(c.Key)))
        << c.Text;
  }
  // The model's own guard names the file's key, not the window's field.
  Workspace ws = SpectrumWorkspace();
  // With no grain diameter in the file either, the 0 reaches the model's guard.
  ws.Working.KeyValue = 0;
  const auto r = Apply(ws, R"({"model": "dtm", "sample": [{"lifetime": 0.15}, {"lifetime": 0.3}],
      "diffusion": {"alpha_x1000": 3, "l_plus_nm": 100}})");
  EXPECT_EQ(r.Outcome.Field, "diffusion.grain_diameter_um");
}

// The last fraction is the rest, 100 - 30 - 50 = 20, so the third item gives none. Having the
// complex block at all switches the component on.
TEST(ParamsFile, ComplexComponent) {
  Workspace ws = SpectrumWorkspace();
  const auto r = Apply(ws, R"({"sample": [{"lifetime": 0.2}],
      "complex": {"contribution": 30, "fix_contribution": true,
                  "items": [{"fraction": 30, "lifetime": 0.3}, {"fraction": 50, "lifetime": 0.5},
                            {"lifetime": 1, "dispersion": 0.1}]}})");
  ASSERT_TRUE(r.Outcome.Accepted) << RefusalText(r.Outcome);
  EXPECT_EQ(ws.Working.ComplexOn, 1);
  EXPECT_EQ(ws.Working.NbCompx, 3);
  EXPECT_DOUBLE_EQ(ws.Working.CompxFract[3], 20);
  EXPECT_DOUBLE_EQ(ws.Working.CompxContr, 30);
  EXPECT_EQ(ws.Working.CompxSigmaOn[3], 1);

  Workspace bad = SpectrumWorkspace();
  // Here 70 + 50 already exceeds 100, which would leave -20 for the last item. That is a refusal
  // by the editor and not a fault of the file, so it arrives in the outcome with the key of the
  // derived row.
  const auto refused = Apply(bad, R"({"sample": [{"lifetime": 0.2}],
      "complex": {"items": [{"fraction": 70, "lifetime": 0.3}, {"fraction": 50, "lifetime": 0.5}, {"lifetime": 1}]}})");
  EXPECT_EQ(RefusalText(refused.Outcome), "Value of the last contribution<0 (complex.items[3].fraction)");
}

}  // namespace
}  // namespace vor
