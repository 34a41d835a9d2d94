/*
 * Checks that the terminal host cuts or silences its lines and answers from its options, then
 * drives the driver's AskSumFileName through a host with scripted answers. The streams are string
 * streams, so the exact bytes written can be compared.
 */
#include "app/terminal_host.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/driver.h"

namespace vor {
namespace {

TEST(TerminalHost, WritesLinesCutToTheOutputLimit) {
  std::ostringstream out;
  TerminalHost host(out, false);
  host.PostLine(" ");
  // 300 must stay above kProgressLineLimit, or nothing is cut and the expected text no longer
  // matches.
  host.PostLine(std::string(300, 'x'));
  EXPECT_EQ(out.str(), " \n" + std::string(kProgressLineLimit, 'x') + "\n");

  std::ostringstream quietOut;
  TerminalHost quiet(quietOut, true);
  quiet.PostLine("     ITERATION    1         CHISQ =      1.023457");
  EXPECT_EQ(quietOut.str(), "");
}

TEST(TerminalHost, AnswersFromTheOptions) {
  std::ostringstream out;
  TerminalHost none(out, true);
  EXPECT_FALSE(none.AddSpectraChecked());
  EXPECT_EQ(none.AskSumFileName(), "");
  TerminalHost some(out, true, {true, "sum.dat"});
  EXPECT_TRUE(some.AddSpectraChecked());
  EXPECT_EQ(some.AskSumFileName(), "sum.dat");
}

// A host whose save dialog gives the scripted answers in turn.
class DialogHost : public CalcHost {
 public:
  void PostLine(std::string_view) override {}
  // at() throws once the script is used up, so an unexpected extra question fails the test.
  std::string AskSumFileName() override { return Answers.at(Next++); }
  std::vector<std::string> Answers;
  std::size_t Next = 0;
};

TEST(AskSumFileName, KeepsTheLastConfirmedName) {
  Workspace ws;
  RunControl control;
  DialogHost host;
  // One answer is used per call below; an empty one acts as a cancelled dialog.
  host.Answers = {"", "first.dat", "", "second.dat"};
  CalcJob job(ws, control, host, "/tmp/");
  EXPECT_EQ(AskSumFileName(job), "");  // never confirmed
  EXPECT_EQ(AskSumFileName(job), "first.dat");
  EXPECT_EQ(AskSumFileName(job), "first.dat");  // cancelled: the kept name
  EXPECT_EQ(AskSumFileName(job), "second.dat");
}

}  // namespace
}  // namespace vor
