/*
 * Exercises the configuration code on real folders and files: folder names, the claiming of copy
 * numbers, the settings file, the clean-up at exit and the help page paths. Several tests walk a
 * table of cases and reuse one file that is rewritten along the way. The copy tests depend on
 * state the process holds: a claim's lock lasts until its process ends, so the order of the
 * ChooseCopy calls decides the numbers, and forked children play the copies that ended without
 * clean-up or still run.
 */
#include "io/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/testing/test_folder.h"
#include "io/file_bytes.h"
#include "io/temp_folder.h"

namespace vor {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller's next line. Binary mode keeps CR and LF exactly as given.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path, std::ios::binary) << text; }

TEST(CopyNames, FoldersAndFilesOfTheFourCopies) {
  const char* configs[] = {"Vor_Config01.txt", "Vor_Config02.txt", "Vor_Config03.txt", "Vor_Config04.txt"};
  const char* temps[] = {"Vor01_TemporaryFolder/", "Vor02_TemporaryFolder/", "Vor03_TemporaryFolder/",
                         "Vor04_TemporaryFolder/"};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(ConfigFileName(k), configs[k - 1]);
    EXPECT_EQ(TempFolderName(k), temps[k - 1]);
  }
  // A separator is added only where the documents path lacks one; both forms have to end in a
  // single "/" before the folder name.
  EXPECT_EQ(BaseFolder("/home/u/Documents"), "/home/u/Documents/My Vor_92/");
  EXPECT_EQ(BaseFolder("/home/u/"), "/home/u/My Vor_92/");
}

TEST(CopyNames, DocumentsFolderFromTheUserDirectorySettings) {
  struct Case {
    const char* Name;
    const char* Settings;  // nullptr: no settings file
    std::string Expected;
  };
  // Trailing slashes are stripped after $HOME is replaced, so "$HOME/" becomes "/home/u/" and then
  // "/home/u". The rejected lines give the same "/home/u" by another way: the key must open the
  // line, which "#" prevents, the value must be quoted, and the result must start with "/", which
  // "Docs" does not. Such a line is skipped and the search runs on to the end of the file.
  const Case cases[] = {
      {"no settings file", nullptr, "/home/u"},
      {"below home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/u/Dokumente"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
      {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u"},
      {"relative is ignored", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "/home/u"},
      {"unquoted is ignored", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", "/home/u"},
      {"other keys only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u"},
  };
  TestFolder dir;
  for (const Case& c : cases) {
    const std::string file = dir / "user-dirs.dirs";
    // Removing the previous case's file keeps the case without settings independent of its place
    // in the table.
    fs::remove(file);
    if (c.Settings) Touch(file, c.Settings);
    EXPECT_EQ(DocumentsFolderIn("/home/u", file), c.Expected) << c.Name;
  }
}

// Repeated ChooseCopy calls in one test behave like separate programs, because flock conflicts
// between two opens of the same file even within one process. The locks are not released between
// calls, so each successful claim keeps its number until the folder is cleaned away.
class CopiesTest : public ::testing::Test {
 protected:
  // Ends with "/" because the tests append names to it directly. Documents does not exist at first
  // either; ChooseCopy creates both levels.
  std::string Base() const { return dir_ / "Documents/My Vor_92/"; }
  int FoldersInBase() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(Base())) n += e.is_directory();
    return n;
  }
  TestFolder dir_;
};

TEST_F(CopiesTest, FirstStartClaimsCopyOneAndCreatesTheBaseFolder) {
  const CopyClaim c = ChooseCopy(Base());
  EXPECT_EQ(c.CopyNumber, 1);
  EXPECT_EQ(c.TempFolder, Base() + "Vor01_TemporaryFolder/");
  EXPECT_EQ(c.ConfigFile, Base() + "Vor_Config01.txt");
  EXPECT_TRUE(fs::is_directory(c.TempFolder));
  EXPECT_FALSE(fs::exists(c.ConfigFile)) << "the configuration is written only on OK";
}

TEST_F(CopiesTest, AnEndedCopyFreesItsNumber) {
  const CopyClaim one = ChooseCopy(Base());
  const CopyClaim two = ChooseCopy(Base());
  EXPECT_EQ(one.CopyNumber, 1);
  EXPECT_EQ(two.CopyNumber, 2);
  Touch(one.TempFolder + "CurrentPar.TMP");
  EXPECT_TRUE(CleanTempFolder(one.TempFolder));
  // The clean-up removed folder 1 together with its lock file, so mkdir succeeds again. The next
  // call finds 1 and 2 both locked and moves on to 3.
  EXPECT_EQ(ChooseCopy(Base()).CopyNumber, 1);
  EXPECT_EQ(ChooseCopy(Base()).CopyNumber, 3);
}

TEST_F(CopiesTest, AFifthCopyCreatesNothing) {
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ChooseCopy(Base()).CopyNumber, k);
  const CopyClaim fifth = ChooseCopy(Base());
  EXPECT_EQ(fifth.CopyNumber, 0);
  EXPECT_EQ(fifth.TempFolder, "");
  EXPECT_EQ(FoldersInBase(), 4);
  EXPECT_THAT(kFifthCopyMessage, ::testing::StartsWith("5-th copy of progrm cannot be open."));
}

// Six threads compete for four numbers. A starter can lose a folder it has just made, when another
// locks it between mkdir and flock; it then goes on to the next number, and the folder still ends
// up with one owner.
TEST_F(CopiesTest, CopiesStartingAtOnceNeverShareANumber) {
  for (int round = 0; round < 20; ++round) {
    // Locks from earlier rounds stay held, but on deleted files, so they do not block the new lock
    // files.
    fs::remove_all(Base());
    fs::create_directories(Base());
    constexpr int kStarters = 6;
    std::vector<int> numbers(kStarters, -1);
    std::atomic<int> ready{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < kStarters; ++i) {
      starters.emplace_back([&, i] {
        // The threads spin until all six have started, which makes their ChooseCopy calls overlap.
        ++ready;
        while (ready < kStarters) std::this_thread::yield();
        numbers[static_cast<std::size_t>(i)] = ChooseCopy(Base()).CopyNumber;
      });
    }
    for (std::thread& t : starters) t.join();
    std::sort(numbers.begin(), numbers.end());
    // Sorting removes the order of arrival: each number from 1 to 4 occurs once, and the two
    // starters left over get 0.
    EXPECT_EQ(numbers, (std::vector<int>{0, 0, 1, 2, 3, 4})) << "round " << round;
  }
}

// Four killed copies used to leave four folders, and the fifth start refused
// to run although no copy did. A copy whose process is gone is taken over; a
// running one (another process holding the lock) and a folder without a lock
// file stay taken.
TEST_F(CopiesTest, ACopyWhoseProcessEndedIsTakenOver) {
  // Claims a number in a forked child and returns the child's process id with that number. With
  // holdOn the child sleeps and keeps its lock until it is killed; otherwise it exits at once and
  // leaves folder and lock file behind. The caller has to wait for the child in both cases.
  const auto claimInChild = [&](bool holdOn) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    // The child leaves through _exit, so destructors of the objects it shares with the parent do
    // not run a second time.
    const pid_t child = ::fork();
    if (child == 0) {
      const int number = ChooseCopy(Base()).CopyNumber;
      (void)!::write(ready[1], &number, sizeof number);
      if (holdOn) ::pause();
      ::_exit(0);  // no clean-up: as a kill leaves it
    }
    int number = -1;
    // The read blocks until the child has written, so the claim is complete when the lambda
    // returns.
    EXPECT_EQ(::read(ready[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
    ::close(ready[0]);
    ::close(ready[1]);
    return std::pair{child, number};
  };
  // The first child creates folder 1; the next two find it there, get its free lock and take it
  // over. Each child is waited for before the next starts, because the lock is certain to be gone
  // only once the process has ended.
  for (int k = 1; k <= 3; ++k) {
    const auto [child, number] = claimInChild(false);
    EXPECT_EQ(number, 1) << "the killed copy's folder was not taken over";
    ::waitpid(child, nullptr, 0);
  }
  // The process id stays in the file after its writer has ended. Only the lock tells whether a
  // copy runs, not the text.
  EXPECT_EQ(FileText(Base() + "Vor01_TemporaryFolder/" + kCopyLockName).empty(), false);
  const auto [running, number] = claimInChild(true);
  EXPECT_EQ(number, 1);
  fs::create_directories(Base() + "Vor02_TemporaryFolder");  // an older program's folder, no lock file
  // Number 1 is locked by the sleeping child and folder 2 has no lock file to open, so 3 is the
  // first that can be created.
  EXPECT_EQ(ChooseCopy(Base()).CopyNumber, 3);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  const CopyClaim after = ChooseCopy(Base());
  EXPECT_EQ(after.CopyNumber, 1);
  // This process still has the lock file open, which does not stop its removal on a POSIX system.
  EXPECT_TRUE(CleanTempFolder(after.TempFolder)) << "the lock file kept the folder";
}

TEST_F(CopiesTest, AnUncreatableBaseFolderIsAnError) {
  fs::create_directories(dir_.path() / "Documents");
  Touch(dir_ / "Documents/My Vor_92");  // a file where the folder should be
  // The failure has to surface as an exception and not as CopyNumber 0, which means that all four
  // numbers are taken.
  EXPECT_THROW(ChooseCopy(Base()), IoError);
}

TEST(Configuration, DefaultsAndTheirFile) {
  const Configuration d = DefaultConfiguration("/work/here");
  EXPECT_EQ(d.DataFolder, "/work/here/DATA");
  EXPECT_EQ(d.ResultFolder, "/work/here/RESULTS");
  EXPECT_EQ(d.HelpFolder, "/work/here/HELP");
  EXPECT_EQ(d.Patterns, (std::vector<std::string>{"*.txt", "*.dat", "*.sim", "*.ani"}));
  EXPECT_FALSE(d.ConfigPresent);
  EXPECT_EQ(d.DataFileFilter, "");

  TestFolder dir;
  const std::string file = dir / "Vor_Config01.txt";
  const Configuration saved = SaveConfiguration(file, d.DataFolder, d.ResultFolder, d.HelpFolder, d.Patterns);
  EXPECT_EQ(ReadFileBytes(file),
            "/work/here/DATA\r\n/work/here/RESULTS\r\n/work/here/HELP\r\n4\r\n*.txt\r\n*.dat\r\n*.sim\r\n*.ani\r\n");
  EXPECT_TRUE(saved.ConfigPresent);
  EXPECT_EQ(saved.DataFileFilter, "Data files|*.txt;*.dat;*.sim;*.ani|Any file|*.*");

  const std::optional<Configuration> read = ReadConfiguration(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->DataFolder, d.DataFolder);
  EXPECT_EQ(read->ResultFolder, d.ResultFolder);
  EXPECT_EQ(read->HelpFolder, d.HelpFolder);
  EXPECT_EQ(read->Patterns, d.Patterns);
  EXPECT_TRUE(read->ConfigPresent);
  EXPECT_EQ(read->DataFileFilter, saved.DataFileFilter);
}

TEST(Configuration, PatternListLines) {
  struct Case {
    std::vector<std::string> Lines;
    std::vector<std::string> Stored;
    std::string Filter;
  };
  // Patterns are cut when saved, so the filter and the file agree. "*.spectrum" keeps "*.spe"; in
  // the third case the first 5 characters take 8 bytes, two of one byte and three of two, so a cut
  // by bytes would split a character.
  const Case cases[] = {
      {{"*.dat", "*.sim"}, {"*.dat", "*.sim"}, "Data files|*.dat;*.sim|Any file|*.*"},
      {{"*.spectrum", "*.x"}, {"*.spe", "*.x"}, "Data files|*.spe;*.x|Any file|*.*"},
      {{"*.\xC3\xA4\xC3\xB6\xC3\xBCx"}, {"*.\xC3\xA4\xC3\xB6\xC3\xBC"}, "Data files|*.\xC3\xA4\xC3\xB6\xC3\xBC|Any file|*.*"},
      {{}, {}, "Any file|*.*"},
  };
  TestFolder dir;
  const std::string file = dir / "cfg.txt";
  for (const Case& c : cases) {
    const Configuration saved = SaveConfiguration(file, "/d", "/r", "/h", c.Lines);
    EXPECT_EQ(saved.Patterns, c.Stored);
    EXPECT_EQ(saved.DataFileFilter, c.Filter);
    const std::optional<Configuration> read = ReadConfiguration(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Patterns, c.Stored);
    EXPECT_EQ(read->DataFileFilter, c.Filter);
  }
  const std::vector<std::string> many(150, "*.dat");
  EXPECT_EQ(SaveConfiguration(file, "/d", "/r", "/h", many).Patterns.size(), 100u);
  // The count line is written from the shortened list, so it says 100 and not 150.
  EXPECT_THAT(ReadFileBytes(file), ::testing::HasSubstr("\r\n100\r\n"));
}

TEST(Configuration, ReadingFilesWrittenElsewhere) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Patterns;  // with `valid`
    bool Valid;
  };
  const Case cases[] = {
      {"LF line ends", "/d\n/r\n/h\n2\n*.dat\n*.sim\n", {"*.dat", "*.sim"}, true},
      {"CR line ends", "/d\r/r\r/h\r1\r*.dat\r", {"*.dat"}, true},
      {"long pattern lines", "/d\r\n/r\r\n/h\r\n1\r\n*.dat and more\r\n", {"*.dat"}, true},
      {"ends early", "/d\r\n/r\r\n/h\r\n3\r\n*.dat\r\n", {"*.dat"}, true},
      {"no final line break", "/d\r\n/r\r\n/h\r\n1\r\n*.ani", {"*.ani"}, true},
      {"count with blanks", "/d\r\n/r\r\n/h\r\n 1 \r\n*.ani\r\n", {"*.ani"}, true},
      {"count not a number", "/d\r\n/r\r\n/h\r\nfour\r\n*.ani\r\n", {}, false},
      {"negative count", "/d\r\n/r\r\n/h\r\n-1\r\n", {}, false},
      {"no count line", "/d\r\n/r\r\n/h\r\n", {}, false},
  };
  TestFolder dir;
  const std::string file = dir / "cfg.txt";
  for (const Case& c : cases) {
    Touch(file, c.Text);
    if (!c.Valid) {
      // Caught by hand instead of with EXPECT_THROW, since the reason text is checked as well.
      try {
        ReadConfiguration(file);
        ADD_FAILURE() << c.Name;
      } catch (const IoError& e) {
        EXPECT_EQ(e.reason(), "Invalid numeric input at line 4") << c.Name;
      }
      continue;
    }
    const std::optional<Configuration> read = ReadConfiguration(file);
    ASSERT_TRUE(read) << c.Name;
    EXPECT_EQ(read->DataFolder, "/d") << c.Name;
    EXPECT_EQ(read->ResultFolder, "/r") << c.Name;
    EXPECT_EQ(read->HelpFolder, "/h") << c.Name;
    EXPECT_EQ(read->Patterns, c.Patterns) << c.Name;
  }
  // A missing file is an ordinary result, nullopt, and not an error.
  EXPECT_FALSE(ReadConfiguration(dir / "none.txt"));
}

TEST(Configuration, FailedWriteIsAnError) {
  TestFolder dir;
  EXPECT_THROW(SaveConfiguration(dir / "no/such/folder/cfg.txt", "/d", "/r", "/h", {}), IoError);
  // On Linux /dev/full opens normally and fails on writing, so this covers a full disk, while the
  // case above fails on opening. The device does not exist on every system.
  if (fs::exists("/dev/full")) {
    EXPECT_THROW(SaveConfiguration("/dev/full", "/d", "/r", "/h", {"*.dat"}), IoError);
  }
}

TEST(TempFolder, CleaningAtExit) {
  struct Case {
    const char* Name;
    std::vector<std::string> Files;
    bool Removed;
    std::vector<std::string> Left;
  };
  // COMP.VORT has to match as a whole name and ".tmp" as an ending, both without regard to case;
  // "TMP" has no dot and "x.TMP.bak" ends differently, so both stay. In the third case the
  // temporary files go although notes.txt keeps the folder.
  const Case cases[] = {
      {"empty", {}, true, {}},
      {"own files", {"COMP.VORT", "CurrentPar.TMP", "File1.TMP", "lower.tmp"}, true, {}},
      {"a file of the user", {"COMP.VORT", "CurrentPar.TMP", "notes.txt"}, false, {"notes.txt"}},
      {"near names", {"COMP.VORTX", "TMP", "x.TMP.bak"}, false, {"COMP.VORTX", "TMP", "x.TMP.bak"}},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    const std::string folder = dir / "Vor01_TemporaryFolder/";
    fs::create_directory(folder);
    for (const std::string& f : c.Files) Touch(folder + f);
    EXPECT_EQ(CleanTempFolder(folder), c.Removed) << c.Name;
    EXPECT_EQ(fs::exists(folder), !c.Removed) << c.Name;
    std::vector<std::string> left;
    // Iterating a removed folder would throw, so the listing is made only where the folder should
    // remain.
    if (!c.Removed)
      for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.Left) << c.Name;
  }
  TestFolder dir;
  // A folder that never existed counts as gone.
  EXPECT_TRUE(CleanTempFolder(dir / "never-made/"));
}

TEST(Configuration, HelpPagePaths) {
  struct Case {
    const char* HelpLine;  // nullptr: no configuration
    std::string Expected;
  };
  // Either slash counts as an ending separator, so none is added after "HELP\".
  const Case cases[] = {
      {"/opt/vor/HELP", "/opt/vor/HELP/Director.rtf"},
      {"/opt/vor/HELP/", "/opt/vor/HELP/Director.rtf"},
      {"C:\\VOR\\HELP\\", "C:\\VOR\\HELP\\Director.rtf"},
      {nullptr, "/cwd/Director.rtf"},
  };
  TestFolder dir;
  const std::string file = dir / "cfg.txt";
  for (const Case& c : cases) {
    // The last case leaves the previous file in place, so it also shows that the flag, not the
    // file's presence, decides.
    if (c.HelpLine) Touch(file, std::string("/d\r\n/r\r\n") + c.HelpLine + "\r\n0\r\n");
    EXPECT_EQ(HelpPagePath(file, c.HelpLine != nullptr, "Director.rtf", "/cwd"), c.Expected);
  }
}

TEST(TempFolder, PrivateFolderOfTheCommandLineGoesWithEverythingInIt) {
  std::string first, second;
  {
    PrivateTempFolder a;
    PrivateTempFolder b;
    // The paths are copied out because the checks after the block outlive both objects.
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    ASSERT_EQ(first.back(), '/');
    EXPECT_TRUE(fs::is_directory(first));
    Touch(first + "CurrentPar.TMP");
    // A subfolder with a file in it shows that the removal is recursive, unlike that of
    // CleanTempFolder.
    fs::create_directory(first + "series");
    Touch(first + "series/File1.TMP");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

}  // namespace
}  // namespace vor
