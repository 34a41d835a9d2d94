#pragma once
// Runs the vor program as a user runs it, from a shell in a folder of the test's
// own, and captures what it prints.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vor::test {

struct VorRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string ShellQuoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs vor with `args` in `folder`, which also receives the captured output.
inline VorRun RunVor(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  std::string cmd = "cd " + ShellQuoted(folder.string()) + " && " + ShellQuoted(VOR_BINARY);
  for (const std::string& a : args) cmd += " " + ShellQuoted(a);
  const std::string out = (folder / "stdout").string(), err = (folder / "stderr").string();
  cmd += " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
  const int raw = std::system(cmd.c_str());
  VorRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = FileText(out);
  r.err = FileText(err);
  return r;
}

}  // namespace vor::test
