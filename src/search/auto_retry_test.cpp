#include "search/auto_retry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fit/expected_spectrum.h"
#include "search/refit.h"
#include "search/residual_screen.h"
#include "search/testing/auto_test_cases.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using testing::AutoCase;
using testing::AutoCases;
using testing::AutoFitted;
using testing::AutoStart;
using testing::FitKind;
using testing::FitOnce;
using testing::McDecay;
using testing::WorkspaceFor;

// A new set of two components, 0.2 and 0.5 ns with 60 and 40 %, channels of 25 ps.
TParamRecord TwoComponents() {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.Calibr = 0.025;
  r.NbComp = 2;
  r.Tau[1] = 0.2;
  r.Tau[2] = 0.5;
  r.Ints[1] = 60;
  r.Ints[2] = 40;
  return r;
}

TEST(AutoRetry, TheTableEndsAtTheMinimumOfTheTruthWithItsComponents) {
  // 48 spectra: 1 to 4 components, with and without a source, one or two
  // Gaussians. The target: within 0.02 of the variance of "Main" from the
  // truth in at least 95 %, and the true number of components where each
  // holds at least 3 %.
  int within = 0, counted = 0, sameCount = 0, cases = 0;
  for (const AutoCase& c : AutoCases()) {
    SCOPED_TRACE(c.Name);
    const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    const AutoFitted main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main);
    const AutoFitted found = FitOnce(AutoStart(ws, c.Mc), ws.Spectrum, FitKind::Auto);
    ++cases;
    const double diff = found.Record.FitVariance - main.Record.FitVariance;
    if (diff <= 0.02) ++within;
    bool countable = true;
    for (const McDecay& d : c.Truth.Sample) countable = countable && d.Weight >= 3;
    if (countable) {
      ++counted;
      if (found.Record.NbComp == static_cast<int>(c.Truth.Sample.size())) ++sameCount;
    }
    if (diff > 0.02 || (countable && found.Record.NbComp != static_cast<int>(c.Truth.Sample.size())))
      std::printf("%s: Main %.4f, Auto %.4f with %d components\n", c.Name.c_str(), main.Record.FitVariance,
                  found.Record.FitVariance, found.Record.NbComp);
    // Every run says which attempt it kept.
    ASSERT_FALSE(found.Lines.empty());
    EXPECT_THAT(found.Lines.back(), HasSubstr("Auto keeps attempt "));
  }
  std::printf("%d of %d within 0.02 of Main from the truth; %d of %d with the true number of components\n", within,
              cases, sameCount, counted);
  EXPECT_GE(within, 0.95 * cases);
  EXPECT_GE(sameCount, 0.95 * counted);
}

TEST(AutoRetry, TheSearchsOwnFitIsTheFirstAttemptAndStaysWhenItIsSound) {
  // Three clear components: the search's fit is kept as it is, bit for bit.
  const AutoCase c = AutoCases()[24];  // 0.16/0.40/2.5, one Gaussian, no source
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord start = AutoStart(ws, c.Mc);
  const AutoFitted search = FitOnce(start, ws.Spectrum, FitKind::SearchOnly);
  const AutoFitted found = FitOnce(start, ws.Spectrum, FitKind::Auto);
  EXPECT_EQ(found.Record.FitVariance, search.Record.FitVariance);
  ASSERT_EQ(found.Record.NbComp, search.Record.NbComp);
  for (int k = 1; k <= found.Record.NbComp; ++k) {
    EXPECT_EQ(found.Record.Tau[k], search.Record.Tau[k]) << k;
    EXPECT_EQ(found.Record.DevInts[k], search.Record.DevInts[k]) << k;
  }
  // The search's own lines come first, unchanged.
  for (std::size_t i = 0; i < search.Lines.size(); ++i) EXPECT_EQ(found.Lines[i], search.Lines[i]) << i;
  EXPECT_THAT(found.Lines.back(), HasSubstr("Auto keeps attempt 1 (the search)"));
}

TEST(AutoRetry, ADegenerateSearchResultIsMendedAndTheLinesSayHow) {
  // 0.18 and 0.55 ns with a source and two Gaussians, a spectrum whose search
  // ends with two lifetimes of 0.176 ns that carry deviations of 100 %.
  AutoCase c = AutoCases()[11];
  c.Mc.Seed += 3;
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord start = AutoStart(ws, c.Mc);
  const AutoFitted search = FitOnce(start, ws.Spectrum, FitKind::SearchOnly);
  ASSERT_FALSE(ComponentDoubt(search.Record).empty()) << "the search no longer ends degenerate here";
  const AutoFitted main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main);
  const AutoFitted found = FitOnce(start, ws.Spectrum, FitKind::Auto);
  EXPECT_EQ(found.Record.NbComp, 2);
  EXPECT_EQ(ComponentDoubt(found.Record), "");
  EXPECT_NEAR(found.Record.FitVariance, main.Record.FitVariance, 0.002);
  std::vector<std::string> attempts;
  for (const std::string& l : found.Lines)
    if (l.rfind("Auto attempt", 0) == 0) attempts.push_back(l);
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_THAT(attempts[0], HasSubstr("Auto attempt 1 (the search): 3 components"));
  EXPECT_THAT(attempts[0], HasSubstr("is not above its deviation"));
  EXPECT_THAT(found.Lines.back(), HasSubstr(": the best fit with every component significant"));
}

// `truth` (one component of 0.22 ns) started with a second one at 0.42 ns:
// a pair that slides together along a flat valley.
TParamRecord DegeneratePair(const TParamRecord& truth) {
  TParamRecord pair = truth;
  pair.NbComp = 2;
  pair.Tau[2] = 0.4167;
  pair.Ints[1] = 90;
  pair.Ints[2] = 10;
  for (int k = 1; k <= 2; ++k) pair.FixTau[k] = pair.FixInts[k] = 0;
  return pair;
}

TEST(AutoRetry, ARankingFitSparesTheCrawlOfADegeneratePairAndIsTheFullFitWhereItEndsByItsOwnRule) {
  // One component of 0.22 ns (a source, two Gaussians). Started with a second
  // one at 0.42 ns the pair slides together along a flat valley, which the
  // fit's own rule follows for hundreds of evaluations; started from the
  // truth, the fit ends by its own rule before the ranking's.
  const AutoCase c = AutoCases()[7];
  Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord pair = DegeneratePair(ws.Working);
  const TSpectrumFit like;
  const auto chi2 = [](const Refit& f) { return f.Result.FitVariance * f.Fit->DegreesOfFreedom; };
  {
    SCOPED_TRACE("the degenerate pair");
    const Refit full = FitRecord(pair, like, ws.Spectrum);
    const Refit ranked = FitRecord(pair, like, ws.Spectrum, {0.1, 0});
    EXPECT_FALSE(full.Fit->Ranking.Ended);
    EXPECT_TRUE(ranked.Fit->Ranking.Ended);
    EXPECT_LT(2 * ranked.Fit->Evaluations, full.Fit->Evaluations);
    // Far below what ranks sets: 14 in chi^2 per component.
    EXPECT_NEAR(chi2(ranked), chi2(full), 1.0);
  }
  {
    SCOPED_TRACE("the truth");
    const Refit full = FitRecord(ws.Working, like, ws.Spectrum);
    const Refit ranked = FitRecord(ws.Working, like, ws.Spectrum, {0.1, 0});
    EXPECT_FALSE(ranked.Fit->Ranking.Ended);
    EXPECT_EQ(ranked.Fit->Evaluations, full.Fit->Evaluations);
    EXPECT_EQ(ranked.Result.FitVariance, full.Result.FitVariance);
    EXPECT_EQ(ranked.Result.Tau[1], full.Result.Tau[1]);
    EXPECT_EQ(ranked.Result.DevTau[1], full.Result.DevTau[1]);
  }
}

TEST(AutoRetry, ARankingThatEndsTheFitSkipsTheSecondStageOnlyWhereItEndedTheFirst) {
  // The fixture above: the degenerate pair is ended in its first stage, and
  // with FitEnds the fit ends there; from the truth no stage is ended and FitEnds changes nothing.
  const AutoCase c = AutoCases()[7];
  Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord pair = DegeneratePair(ws.Working);
  const TSpectrumFit like;
  TSpectrumFit::RankingEnd ends{0.1, 0};
  ends.FitEnds = true;
  {
    SCOPED_TRACE("the degenerate pair");
    const Refit ranked = FitRecord(pair, like, ws.Spectrum, {0.1, 0});
    const Refit ended = FitRecord(pair, like, ws.Spectrum, ends);
    EXPECT_TRUE(ended.Fit->Ranking.Ended);
    EXPECT_LT(ended.Fit->Evaluations, ranked.Fit->Evaluations);
    EXPECT_FALSE(ended.Fit->FirstStage);
    // Only the second stage frees the background.
    EXPECT_NE(ended.Result.Backgr, ranked.Result.Backgr);
    // The first stage's sum stands above the full fit's, never below it.
    const Refit full = FitRecord(pair, like, ws.Spectrum);
    EXPECT_GE(ended.Result.FitVariance * ended.Fit->DegreesOfFreedom,
              full.Result.FitVariance * full.Fit->DegreesOfFreedom);
  }
  {
    SCOPED_TRACE("the truth");
    const Refit full = FitRecord(ws.Working, like, ws.Spectrum);
    const Refit ended = FitRecord(ws.Working, like, ws.Spectrum, ends);
    EXPECT_FALSE(ended.Fit->Ranking.Ended);
    EXPECT_EQ(ended.Fit->Evaluations, full.Fit->Evaluations);
    EXPECT_EQ(ended.Result.FitVariance, full.Result.FitVariance);
    EXPECT_EQ(ended.Result.Backgr, full.Result.Backgr);
    EXPECT_EQ(ended.Result.DevTau[1], full.Result.DevTau[1]);
  }
}

TEST(AutoRetry, NoComponentIsAddedToASetThatSplitsOneInTwo) {
  // 0.40 ns with a source: the search ends with 0.3992 and 0.4039 ns, one
  // component split in two. Added to, it ran off to four components (1000
  // evaluations, fifty times the Main fit); merged and reduced, it gives the
  // one component.
  AutoCase c = AutoCases()[2];
  c.Mc.Seed += 2000;
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord start = AutoStart(ws, c.Mc);
  const AutoFitted main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main);
  const AutoFitted found = FitOnce(start, ws.Spectrum, FitKind::Auto);
  std::vector<std::string> attempts;
  for (const std::string& l : found.Lines)
    if (l.rfind("Auto attempt", 0) == 0) attempts.push_back(l);
  ASSERT_FALSE(attempts.empty());
  ASSERT_THAT(attempts[0], HasSubstr("(the search): 3 components, 0.2012/0.3992/0.4039 ns"));
  for (const std::string& l : attempts) EXPECT_THAT(l, Not(HasSubstr("4 components")));
  EXPECT_EQ(found.Record.NbComp, 1);
  EXPECT_NEAR(found.Record.FitVariance, main.Record.FitVariance, 1e-4);
  EXPECT_LT(found.Evaluations, 40 * main.Evaluations);
}

TEST(AutoRetry, AScreenDrawnInAReusedContextIsTheScreenOfItsOwn) {
  // Auto draws every screen in one context, reloaded each time: the screens
  // must not depend on what was drawn there before (another set, another
  // range, a moved zero and resolution).
  const TSpectrumFit like;
  TSpectrumFit probe;
  for (int index : {24, 31, 43}) {
    SCOPED_TRACE(AutoCases()[static_cast<std::size_t>(index)].Name);
    const AutoCase c = AutoCases()[static_cast<std::size_t>(index)];
    Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    TParamRecord one = ws.Working;
    one.NbESG = 1;  // the second Gaussian's screen needs a single one
    --one.NbComp;   // and a component for the other to find
    const Refit fitted = FitRecord(one, like, ws.Spectrum);
    const GaussianScreen g = ScreenSecondGaussian(fitted.Result, *fitted.Fit, ws.Spectrum);
    const GaussianScreen gReused = ScreenSecondGaussian(fitted.Result, *fitted.Fit, ws.Spectrum, &probe);
    const AddScreen a = ScreenAddedComponent(fitted.Result, *fitted.Fit, ws.Spectrum);
    const AddScreen aReused = ScreenAddedComponent(fitted.Result, *fitted.Fit, ws.Spectrum, &probe);
    EXPECT_GT(a.Gain, 0);
    EXPECT_EQ(aReused.Gain, a.Gain);
    EXPECT_EQ(aReused.Tau, a.Tau);
    EXPECT_EQ(aReused.Share, a.Share);
    EXPECT_GT(g.Gain, 0);
    EXPECT_EQ(gReused.Gain, g.Gain);
    EXPECT_EQ(gReused.Fwhm, g.Fwhm);
    EXPECT_EQ(gReused.Shift, g.Shift);
    EXPECT_EQ(gReused.Share, g.Share);
  }
}

TEST(AutoRetry, AFitInAnotherFitsStorageIsTheFitOfItsOwn) {
  // Auto's fits take the work vectors of fits it no longer wants: what those
  // held (another set, more components, two Gaussians, another range) must
  // not reach the new fit. Each spare is used twice: its storage goes to the
  // first fit and the second gets the first's, as Auto chains them.
  const TSpectrumFit like;
  for (int index : {24, 31, 43}) {
    SCOPED_TRACE(AutoCases()[static_cast<std::size_t>(index)].Name);
    const AutoCase c = AutoCases()[static_cast<std::size_t>(index)];
    Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    TParamRecord fewer = ws.Working;
    fewer.NbESG = 1;
    --fewer.NbComp;
    TParamRecord shorter = ws.Working;
    shorter.LastChan = (shorter.FirstChan + shorter.LastChan) / 2;
    for (const TParamRecord* r : {&fewer, &ws.Working}) {
      const Refit own = FitRecord(*r, like, ws.Spectrum);
      Refit spare = FitRecord(r == &fewer ? ws.Working : fewer, like, ws.Spectrum);
      Refit other = FitRecord(shorter, like, ws.Spectrum, {}, spare.Fit.get());
      const Refit reused = FitRecord(*r, like, ws.Spectrum, {}, other.Fit.get());
      EXPECT_EQ(reused.Fit->Evaluations, own.Fit->Evaluations);
      EXPECT_EQ(reused.Result.FitVariance, own.Result.FitVariance);
      EXPECT_EQ(reused.Result.Backgr, own.Result.Backgr);
      for (int k = 1; k <= r->NbComp; ++k) {
        EXPECT_EQ(reused.Result.Tau[k], own.Result.Tau[k]) << k;
        EXPECT_EQ(reused.Result.Ints[k], own.Result.Ints[k]) << k;
      }
      EXPECT_EQ(reused.Fit->Model.Theory, own.Fit->Model.Theory);
    }
  }
}

TEST(AutoRetry, ASearchThatCrawlsBeyondTheStatisticsIsEndedAndItsRetriesFindTheMinimum) {
  // 0.22 ns with a source: the search finds 0.227 and 0.20 ns and a remainder,
  // three near-equal lifetimes whose own fit crawls for 900 evaluations to a
  // variance of 4.3. Ended early, it leaves the merged sets to the retries.
  const AutoCase c = AutoCases()[6];
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord start = AutoStart(ws, c.Mc);
  const AutoFitted search = FitOnce(start, ws.Spectrum, FitKind::SearchOnly);
  ASSERT_GT(search.Record.FitVariance, 3) << "the search's own fit no longer ends far beyond the statistics here";
  const AutoFitted main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main);
  const AutoFitted found = FitOnce(start, ws.Spectrum, FitKind::Auto);
  EXPECT_EQ(found.Record.NbComp, 1);
  EXPECT_NEAR(found.Record.FitVariance, main.Record.FitVariance, 1e-4);
  EXPECT_NEAR(found.Record.Tau[1], main.Record.Tau[1], 1e-4);
  // Every attempt together costs less than the search's own fit alone.
  EXPECT_LT(found.Evaluations, search.Evaluations);
  std::vector<std::string> attempts;
  for (const std::string& l : found.Lines)
    if (l.rfind("Auto attempt", 0) == 0) attempts.push_back(l);
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_THAT(attempts[0], HasSubstr("Auto attempt 1 (the search): 3 components"));
  EXPECT_THAT(attempts[0], HasSubstr("fitted only until it could no longer be kept"));
  // The chain of three near-equal lifetimes is merged at once, and the pairs
  // beside that one component are only ranked against it.
  EXPECT_THAT(found.Lines.back(), HasSubstr("merged into one): the best fit with every component significant"));
  int ranked = 0;
  for (const std::string& l : attempts) ranked += l.find("fitted only until") != std::string::npos ? 1 : 0;
  EXPECT_GE(ranked, 2);
}

TEST(AutoRetry, ARicherResolutionThanTheSoundBestIsOnlyRankedAgainstIt) {
  // 0.25/2.0 ns with a source and one Gaussian: the search's fit is within
  // the statistics, the residuals still ask for a second Gaussian, which
  // gains far less than its price and is spared the rest of its fit.
  AutoCase c = AutoCases()[18];
  c.Mc.Seed += 1000;
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord start = AutoStart(ws, c.Mc);
  const AutoFitted search = FitOnce(start, ws.Spectrum, FitKind::SearchOnly);
  const AutoFitted found = FitOnce(start, ws.Spectrum, FitKind::Auto);
  EXPECT_EQ(found.Record.FitVariance, search.Record.FitVariance);
  EXPECT_EQ(found.Record.NbESG, 1);
  bool ranked = false;
  for (const std::string& l : found.Lines)
    ranked = ranked || (l.find("(a second resolution Gaussian)") != std::string::npos &&
                        l.find("fitted only until it could no longer be kept") != std::string::npos);
  EXPECT_TRUE(ranked);
  EXPECT_THAT(found.Lines.back(), HasSubstr("Auto keeps attempt 1 (the search)"));
}

TEST(AutoRetry, TheSearchFittedAgainIsTheSearchsOwnFit) {
  // What Auto keeps of a search it had ended early: the search and its fit
  // again from the start, bit for bit the first time's.
  for (const int index : {6, 24, 43}) {
    SCOPED_TRACE(index);
    const AutoCase c = AutoCases()[static_cast<std::size_t>(index)];
    Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    const TParamRecord start = AutoStart(ws, c.Mc);
    const AutoFitted search = FitOnce(start, ws.Spectrum, FitKind::SearchOnly);
    ws.Spectrum.CountsCopy = ws.Spectrum.Counts;
    const TSpectrumFit like;
    const Refit again = SearchRecord(start, like, ws.Spectrum);
    EXPECT_EQ(again.Fit->Evaluations, search.Evaluations);
    EXPECT_EQ(again.Result.FitVariance, search.Record.FitVariance);
    ASSERT_EQ(again.Result.NbComp, search.Record.NbComp);
    for (int k = 1; k <= search.Record.NbComp; ++k) {
      EXPECT_EQ(again.Result.Tau[k], search.Record.Tau[k]) << k;
      EXPECT_EQ(again.Result.Ints[k], search.Record.Ints[k]) << k;
      EXPECT_EQ(again.Result.DevTau[k], search.Record.DevTau[k]) << k;
    }
    EXPECT_EQ(again.Result.Backgr, search.Record.Backgr);
  }
}

TEST(AutoRetry, ARetryThatIsKeptIsTheFitsOwnResult) {
  // Four components with a source, whose search misses the shortest one:
  // the retry that adds it is kept.
  const AutoCase c = AutoCases()[42];
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const AutoFitted search = FitOnce(AutoStart(ws, c.Mc), ws.Spectrum, FitKind::SearchOnly);
  const AutoFitted found = FitOnce(AutoStart(ws, c.Mc), ws.Spectrum, FitKind::Auto);
  ASSERT_THAT(found.Lines.back(), ::testing::Not(HasSubstr("Auto keeps attempt 1 ")));
  ASSERT_EQ(found.Record.NbComp, 4);
  // Evaluations count every attempt's.
  EXPECT_GT(found.Evaluations, search.Evaluations);
  // A plain fit from the kept set has nothing left to gain.
  const AutoFitted again = FitOnce(found.Record, ws.Spectrum, FitKind::Main);
  EXPECT_NEAR(again.Record.FitVariance, found.Record.FitVariance, 1e-5);
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(again.Record.Tau[k], found.Record.Tau[k], found.Record.DevTau[k] / 20) << k;
}

TEST(AutoRetry, EveryAttemptOfAPoissonRequestIsAPoissonFit) {
  // The retry that adds the missed component is kept: it must minimise the
  // statistic asked for, so a plain Poisson fit from the kept set has nothing
  // left to gain, where a Neyman one moves it.
  const AutoCase c = AutoCases()[42];
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const AutoFitted found = FitOnce(AutoStart(ws, c.Mc), ws.Spectrum, FitKind::Auto, FitStatistic::Poisson);
  ASSERT_THAT(found.Lines.back(), ::testing::Not(HasSubstr("Auto keeps attempt 1 ")));
  EXPECT_EQ(found.Statistic, FitStatistic::Poisson);
  const AutoFitted poisson = FitOnce(found.Record, ws.Spectrum, FitKind::Main, FitStatistic::Poisson);
  const AutoFitted neyman = FitOnce(found.Record, ws.Spectrum, FitKind::Main, FitStatistic::Neyman);
  EXPECT_NEAR(poisson.Record.FitVariance, found.Record.FitVariance, 1e-5);
  EXPECT_GT(std::fabs(neyman.Record.FitVariance - found.Record.FitVariance), 1e-3);
  EXPECT_NEAR(poisson.Record.Backgr, found.Record.Backgr, std::fabs(found.Record.Backgr) * 1e-4);
}

TEST(AutoRetry, AWholeSpectrumIsNarrowedToTheChannelsThatHoldIt) {
  // A spectrum whose first 60 channels are empty (the converter's leading
  // zeros) and whose last 50 an ADC cut has taken down to 2 counts; some
  // converters also raise the channels just before the cut (a bump of 80 %
  // of the background here, as on a measured Zn spectrum), which the fit's
  // model has no term for.
  const AutoCase c = AutoCases()[4];  // 0.22 ns, one Gaussian, no source, background 10
  Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const int n = c.Mc.Channels;
  struct Case {
    const char* Name;
    int Lead, Cut, Bump;
    // The range expected: its ends within two windows of 8.
    int FirstLow, FirstHigh, LastLow, LastHigh;
  };
  const Case cases[] = {
      {"as measured", 0, 0, 0, 1, 1, n, n},
      {"leading zeros and a cut end", 60, 50, 0, 61, 61, n - 50, n - 50},
      {"a bump before a cut end", 60, 50, 30, 61, 61, n - 96, n - 80},
      {"a bump at the end", 0, 0, 30, 1, 1, n - 46, n - 30},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    SpectrumVectors s = ws.Spectrum;
    for (int ch = 1; ch <= k.Lead; ++ch) s.Counts[ch] = 1;
    for (int ch = n - k.Cut - k.Bump + 1; ch <= n - k.Cut; ++ch) s.Counts[ch] += 8;
    for (int ch = n - k.Cut + 1; ch <= n; ++ch) s.Counts[ch] = 3;
    const SoundChannels found = SoundRange(s.Counts, n);
    EXPECT_GE(found.First, k.FirstLow);
    EXPECT_LE(found.First, k.FirstHigh);
    EXPECT_GE(found.Last, k.LastLow);
    EXPECT_LE(found.Last, k.LastHigh);
    TParamRecord start = AutoStart(ws, c.Mc);
    start.FirstChan = 1;
    start.LastChan = n;
    const AutoFitted fitted = FitOnce(start, s, FitKind::Auto);
    EXPECT_EQ(fitted.Record.FirstChan, found.First);
    EXPECT_EQ(fitted.Record.LastChan, found.Last);
    const bool said = !fitted.Lines.empty() && fitted.Lines.front().rfind("Auto analyses channels ", 0) == 0;
    EXPECT_EQ(said, found.First > 1 || found.Last < n);
    EXPECT_LT(fitted.Record.FitVariance, 1.2);
  }
  // Leading zeros that rise to a background of 300 over 24 channels (a
  // converter's roll-in, as on a measured Zn spectrum): the rise is left out
  // too, within two windows of 8; at 10 counts such a rise is lost in the
  // scatter.
  VecType rising(static_cast<std::size_t>(n) + 2, 301.0);
  for (int ch = 1; ch <= 60; ++ch) rising[ch] = 1;
  for (int i = 1; i <= 24; ++i) rising[60 + i] = 1 + 300.0 * i / 25;
  rising[400] = 1e6;
  EXPECT_GE(SoundRange(rising, n).First, 85);
  EXPECT_LE(SoundRange(rising, n).First, 101);
  EXPECT_EQ(SoundRange(rising, n).Last, n);
  // A background of 0 leaves every channel: there is nothing to fall below.
  VecType empty(static_cast<std::size_t>(n) + 2, 1.0);
  empty[200] = 1e4;
  EXPECT_EQ(SoundRange(empty, n).First, 1);
  EXPECT_EQ(SoundRange(empty, n).Last, n);
}

TEST(ComponentDoubt, NamesWhatKeepsAComponentFromCounting) {
  struct Case {
    const char* Name;
    std::function<void(TParamRecord&)> Change;
    const char* Doubt;
  };
  const Case cases[] = {
      {"all determined", [](TParamRecord&) {}, ""},
      {"an intensity below its deviation", [](TParamRecord& r) { r.DevInts[2] = 45; },
       "intensity 2 (40 %) is not above its deviation"},
      {"a deviation that is no number", [](TParamRecord& r) { r.DevInts[1] = NAN; }, "intensity 1"},
      {"a lifetime below its deviation", [](TParamRecord& r) { r.DevTau[1] = 0.3; },
       "lifetime 1 (0.2 ns) is not above its deviation"},
      {"a lifetime below a tenth of a channel", [](TParamRecord& r) { r.Tau[1] = 0.002; },
       "lifetime 1 is below a tenth of a channel"},
      {"two lifetimes within 5 %", [](TParamRecord& r) { r.Tau[2] = 0.205; }, "lifetimes 1 and 2 are within 5 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParamRecord r = TwoComponents();
    r.DevTau[1] = r.DevTau[2] = 0.01;
    r.DevInts[1] = r.DevInts[2] = 1;
    c.Change(r);
    EXPECT_EQ(ComponentDoubt(r).substr(0, std::string(c.Doubt).size()), c.Doubt);
    if (std::string(c.Doubt).empty()) {
      EXPECT_EQ(ComponentDoubt(r), "");
    }
  }
}


// Whether any line of `lines` holds `text`.
bool AnyLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(AutoResolutionShape, BareAutoFindsTwoGaussiansWhereTheSpectrumHasThem) {
  // Simulated spectra with two Gaussians (shares 20-50 %, widths 0.18-0.40 ns,
  // shifts 0-3 channels, 1e5-1e7 counts), Auto from a new set's one Gaussian:
  // within 0.02 of the variance of "Main" from the truth in at least 95 %,
  // with either statistic. A run that keeps two says so in its attempt lines
  // and in the line of its choice.
  for (const FitStatistic statistic : {FitStatistic::Neyman, FitStatistic::Poisson}) {
    int within = 0, cases = 0, two = 0;
    for (int i = 0; i < 20; ++i) {
      const AutoCase c = testing::TwoGaussianCase(i);
      SCOPED_TRACE(c.Name);
      const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
      const AutoFitted main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main, statistic);
      const AutoFitted found = FitOnce(testing::BareAutoStart(ws, c.Mc), ws.Spectrum, FitKind::Auto, statistic);
      ++cases;
      const double diff = found.Record.FitVariance - main.Record.FitVariance;
      if (diff <= 0.02) ++within;
      if (diff > 0.02)
        std::printf("%s: Main %.4f, Auto %.4f with %d Gaussians\n", c.Name.c_str(), main.Record.FitVariance,
                    found.Record.FitVariance, static_cast<int>(found.Record.NbESG));
      EXPECT_EQ(found.Statistic, statistic);
      if (found.Record.NbESG == 2) {
        ++two;
        EXPECT_TRUE(AnyLine(found.Lines, "(a second resolution Gaussian"));
        EXPECT_THAT(found.Lines.back(), HasSubstr("; resolution 2 Gaussians ("));
        EXPECT_GT(found.Record.ESGFract[2], 1);
        EXPECT_LT(found.Record.ESGFract[2], 99);
      }
    }
    EXPECT_GE(within, 0.95 * cases);
    // Not every pair of Gaussians is told from one at these counts, but most are.
    EXPECT_GE(two, cases / 2);
  }
}

TEST(AutoResolutionShape, RicherSetsAndStandInsPayForWhatTheyAdd) {
  // Two fitted sets of one spectrum (1000 degrees of freedom): the plain one
  // (two components, one Gaussian) and a richer one that lowers chi^2 by
  // `gain`. The richer is ranked better only beyond what it must pay.
  TParamRecord plain = TwoComponents();
  plain.FirstChan = 1;
  plain.LastChan = 1000;
  plain.FWHM[1] = 0.25;
  plain.FitVariance = 1.2;
  struct Case {
    const char* Name;
    std::function<void(TParamRecord&)> Change;
    double Price;  // in chi^2
  };
  const std::vector<Case> cases = {
      {"a third component", [](TParamRecord& r) {
         r.NbComp = 3;
         r.Tau[3] = 2.0;
         r.Ints[3] = 5;
       }, kComponentPenalty},
      {"a component that stands in for the resolution's shape (0.03 ns, 10 %)", [](TParamRecord& r) {
         r.NbComp = 3;
         r.Tau[3] = 0.03;
         r.Ints[3] = 10;
       }, 2 * kComponentPenalty},
      {"a component that stands in for the background (500 ns, 2 %)", [](TParamRecord& r) {
         r.NbComp = 3;
         r.Tau[3] = 500;
         r.Ints[3] = 2;
       }, 2 * kComponentPenalty},
      {"a second Gaussian", [](TParamRecord& r) {
         r.NbESG = 2;
         r.FWHM[2] = 0.4;
         r.ESGFract[2] = 30;
       }, kGaussianPenalty},
      {"a right tail", [](TParamRecord& r) {
         r.RightTailOn(1) = 1;
         r.TauRight(1) = 0.03;
       }, kTailPenalty},
  };
  const int dof = 1000;
  const double plainScore = AutoScore(plain, dof, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const double gain : {c.Price - 1, c.Price + 1}) {
      TParamRecord richer = plain;
      c.Change(richer);
      richer.FitVariance = plain.FitVariance - gain / dof;
      EXPECT_EQ(AutoScore(richer, dof, 1.0) < plainScore, gain > c.Price) << "gain " << gain;
    }
  }
  // The line of the choice compares without the stand-in's second penalty.
  TParamRecord standIn = plain;
  cases[1].Change(standIn);
  EXPECT_DOUBLE_EQ(AutoScore(standIn, dof, 1.0, true) + kComponentPenalty, AutoScore(standIn, dof, 1.0));
  // A variance above 1 of the best attempt scales chi^2 down, not the prices.
  EXPECT_DOUBLE_EQ(AutoScore(plain, dof, 1.2), 1000 + 2 * kComponentPenalty);
}

TEST(AutoResolutionShape, ATailIsTriedAndFoundWhereTheResolutionIsSkewed) {
  // Spectra from the model's own curve (Poisson counts about it), 5e6 counts,
  // 16 ps channels: one Gaussian of 0.22 ns with a right tail of 0.06 ns, and
  // two Gaussians whose first has a left tail of 0.05 ns. Bare Auto tries the
  // tail, finds the truth's, and ends where "Main" from the truth does. Two
  // Gaussians may mimic a tail as well as the spectrum tells them apart, and
  // then win by a hair: the kept set is judged by its variance.
  struct Case {
    const char* Name;
    std::function<void(TParamRecord&)> Resolution;
    const char* Attempt;  // the line of the tail's attempt holds both
    const char* Tail;
    double Truth;  // ns
  };
  const std::vector<Case> cases = {
      {"one Gaussian with a right tail",
       [](TParamRecord& r) {
         r.RightTailOn(1) = 1;
         r.TauRight(1) = 0.06;
       },
       "(a right tail on the first Gaussian): ", "resolution 1 Gaussian of ", 0.06},
      {"two Gaussians, the first with a left tail",
       [](TParamRecord& r) {
         r.LeftTailOn(1) = 1;
         r.TauLeft(1) = 0.05;
         r.NbESG = 2;
         r.FWHM[2] = 0.38;
         r.ESGFract[1] = 70;
         r.ESGFract[2] = 30;
         r.ESGShift[2] = 1.5;
       },
       "(a left tail on the first Gaussian): ", "resolution 2 Gaussians", 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::McSetup mc;
    mc.Channels = 1200;
    mc.Calibr = 0.016;
    mc.Zero = 130.3;
    mc.Background = 20;
    testing::McTruth truth;
    truth.Sample = {{0.20, 70}, {0.45, 30}};
    Workspace ws = WorkspaceFor(mc, truth, true);
    TParamRecord& r = ws.Working;
    r.FWHM[1] = 0.22;
    c.Resolution(r);
    const VecType mean = ExpectedSpectrum(r, 5e6, mc.Background);
    std::mt19937_64 rng(11);
    for (int k = 1; k <= mc.Channels; ++k)
      ws.Spectrum.Counts[k] = static_cast<double>(std::poisson_distribution<long>(std::max(mean[k], 1e-12))(rng)) + 1;
    ws.Spectrum.CountsCopy = ws.Spectrum.Counts;
    for (const FitStatistic statistic : {FitStatistic::Neyman, FitStatistic::Poisson}) {
      const AutoFitted main = FitOnce(r, ws.Spectrum, FitKind::Main, statistic);
      const AutoFitted found = FitOnce(testing::BareAutoStart(ws, mc), ws.Spectrum, FitKind::Auto, statistic);
      EXPECT_LE(found.Record.FitVariance - main.Record.FitVariance, 0.02);
      double tail = 0;
      for (const std::string& line : found.Lines) {
        const std::size_t at = line.find(" tail of ");
        if (line.find(c.Attempt) != std::string::npos && line.find(c.Tail) != std::string::npos &&
            at != std::string::npos)
          tail = std::stod(line.substr(at + 9));
      }
      EXPECT_NEAR(tail, c.Truth, 0.2 * c.Truth);
      const double kept = found.Record.RightTailOn(1) ? found.Record.TauRight(1)
                          : found.Record.LeftTailOn(1) ? found.Record.TauLeft(1)
                                                       : 0;
      if (kept > 0) {
        EXPECT_NEAR(kept, c.Truth, 0.2 * c.Truth);
        EXPECT_THAT(found.Lines.back(), HasSubstr(" tail of "));
      }
      // From a start whose FWHM is far too wide the tail's fit crawls at
      // first; it must still be fitted to where it settles.
      TParamRecord wide = testing::BareAutoStart(ws, mc);
      wide.FWHM[1] = 0.6;
      const AutoFitted fromWide = FitOnce(wide, ws.Spectrum, FitKind::Auto, statistic);
      EXPECT_LE(fromWide.Record.FitVariance - main.Record.FitVariance, 0.02);
    }
  }
}

TEST(AutoResolutionShape, OneGaussianStaysWhereItIsEnough) {
  // The one-Gaussian spectra of the table without a source, from a new set:
  // Auto keeps one Gaussian and ends where "Main" from the truth does.
  for (const AutoCase& c : AutoCases()) {
    if (c.Mc.Resolution.size() != 1 || c.Truth.SourceContr > 0) continue;
    SCOPED_TRACE(c.Name);
    const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    const AutoFitted main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main);
    const AutoFitted found = FitOnce(testing::BareAutoStart(ws, c.Mc), ws.Spectrum, FitKind::Auto);
    EXPECT_EQ(found.Record.NbESG, 1);
    EXPECT_FALSE(found.Record.RightTailOn(1));
    EXPECT_LE(found.Record.FitVariance - main.Record.FitVariance, 0.02);
  }
}

TEST(AutoResolutionShape, TheUsersResolutionIsNeverChanged) {
  // A spectrum that needs two Gaussians (one leaves it beyond the statistics).
  AutoCase c = testing::TwoGaussianCase(0);
  c.Mc.Events = 4'000'000;
  c.Mc.Resolution = {{70, 0.22}, {30, 0.38, 2.0}};
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
  const TParamRecord bare = testing::BareAutoStart(ws, c.Mc);
  struct Case {
    const char* Name;
    std::function<void(TParamRecord&)> Change;
    bool LeftToAuto;
    int Gaussians;  // of the result
  };
  const std::vector<Case> cases = {
      {"a new set's one free Gaussian", [](TParamRecord&) {}, true, 2},
      {"a fixed FWHM", [](TParamRecord& r) { r.FixFWHM[1] = 1; }, false, 1},
      {"a right tail", [](TParamRecord& r) {
         r.RightTailOn(1) = 1;
         r.TauRight(1) = 0.02;
       }, false, 1},
      {"a left tail", [](TParamRecord& r) {
         r.LeftTailOn(1) = 1;
         r.TauLeft(1) = 0.02;
       }, false, 1},
      {"three Gaussians", [](TParamRecord& r) {
         r.NbESG = 3;
         r.FWHM[2] = 0.38;
         r.FWHM[3] = 0.5;
         r.ESGFract[1] = 80;
         r.ESGFract[2] = 15;
         r.ESGFract[3] = 5;
       }, false, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TParamRecord start = bare;
    k.Change(start);
    EXPECT_EQ(ResolutionLeftToAuto(start), k.LeftToAuto);
    const AutoFitted found = FitOnce(start, ws.Spectrum, FitKind::Auto);
    EXPECT_EQ(found.Record.NbESG, k.Gaussians);
    EXPECT_EQ(AnyLine(found.Lines, "resolution Gaussian"), k.LeftToAuto);
    if (!k.LeftToAuto) {
      EXPECT_EQ(found.Record.RightTailOn(1), start.RightTailOn(1));
      EXPECT_EQ(found.Record.LeftTailOn(1), start.LeftTailOn(1));
      if (start.FixFWHM[1]) {
        EXPECT_EQ(found.Record.FWHM[1], start.FWHM[1]);
      }
    }
  }
}

}  // namespace
}  // namespace vor
