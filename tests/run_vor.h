#pragma once
// Runs the vor program as a user runs it, from a shell in a folder of the test's
// own, and captures what it prints.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"

namespace vor::test {

struct VorRun {
  int Status = -1;  // the exit status; -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

using vor::FileText;

inline std::string ShellQuoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs vor with `args` in `folder`, which also receives the captured output.
// With `seconds`, a run that hangs is ended then (status 124). With `out`, the
// standard output goes there instead (a device such as /dev/full) and is not read.
inline VorRun RunVor(const std::vector<std::string>& args, const std::filesystem::path& folder, int seconds = 0,
                     const std::filesystem::path& out = {}) {
  std::string cmd = "cd " + ShellQuoted(folder.string()) + " && " +
                    (seconds > 0 ? "timeout " + std::to_string(seconds) + " " : std::string()) + ShellQuoted(VOR_BINARY);
  for (const std::string& a : args) cmd += " " + ShellQuoted(a);
  const std::string outFile = out.empty() ? (folder / "stdout").string() : out.string();
  const std::string errFile = (folder / "stderr").string();
  cmd += " >" + ShellQuoted(outFile) + " 2>" + ShellQuoted(errFile);
  const int raw = std::system(cmd.c_str());
  VorRun r;
  r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (out.empty()) r.Out = FileText(outFile);
  r.Err = FileText(errFile);
  return r;
}

// The lines of `text`, each without its line break ("\n" or "\r\n").
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A test with a folder of its own, where vor runs and the test writes its files.
class VorFolderTest : public ::testing::Test {
 protected:
  VorRun Vor(const std::vector<std::string>& args) { return RunVor(args, dir_.path()); }

  // Writes `bytes` to `name` in the folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }

  TestFolder dir_;
};

// A vor run in the background, started as RunVor starts one, so that it can be
// signalled; its output goes to the files `out` and `err` as it comes.
struct BackgroundVor {
  pid_t Pid = -1;
  std::filesystem::path Out, Err;
};

// `env`: assignments for its environment ("TMPDIR=/x"), or none.
inline BackgroundVor StartVor(const std::vector<std::string>& args, const std::filesystem::path& folder,
                              const std::string& env = "", const std::string& name = "bg") {
  BackgroundVor b{-1, folder / (name + "-stdout"), folder / (name + "-stderr")};
  std::string cmd = "cd " + ShellQuoted(folder.string()) + " && exec env " + env + " " + ShellQuoted(VOR_BINARY);
  for (const std::string& a : args) cmd += " " + ShellQuoted(a);
  cmd += " >" + ShellQuoted(b.Out.string()) + " 2>" + ShellQuoted(b.Err.string());
  b.Pid = ::fork();
  if (b.Pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return b;
}

// Waits until `file` holds `text`, at most `seconds`.
inline bool WaitFor(const std::filesystem::path& file, const std::string& text, int seconds = 30) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (FileText(file.string()).find(text) != std::string::npos) return true;
    ::usleep(10'000);
  }
  return false;
}

// Waits for the program to end; -1 when it did not exit normally.
inline int ExitStatus(pid_t pid) {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace vor::test
