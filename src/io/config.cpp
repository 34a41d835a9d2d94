#include "io/config.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/error.h"
#include "base/text.h"
#include "io/file_bytes.h"

namespace vor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompositeName = "COMP.VORT";

// Splits a text file into lines; CR, CR LF and LF each end a line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

std::string Joined(const std::string& folder, const std::string& name) {
  return EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Parses a whole line as a decimal integer, blanks around it allowed.
std::optional<long long> WholeNumber(const std::string& line) {
  std::size_t a = 0, b = line.size();
  while (a < b && static_cast<unsigned char>(line[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(line[b - 1]) < 33) --b;
  std::size_t i = a;
  if (i < b && (line[i] == '+' || line[i] == '-')) ++i;
  if (i == b) return std::nullopt;
  long long v = 0;
  for (std::size_t j = i; j < b; ++j) {
    if (line[j] < '0' || line[j] > '9') return std::nullopt;
    if (v > 1'000'000'000) return std::nullopt;
    v = v * 10 + (line[j] - '0');
  }
  return line[a] == '-' ? -v : v;
}

}  // namespace

std::string DocumentsFolderIn(const std::string& home, const std::string& userDirsFile) {
  std::string text;
  try {
    text = ReadFileBytes(userDirsFile);
  } catch (const IoError&) {
    return home;
  }
  for (const std::string& raw : Lines(text)) {
    std::string_view line = raw;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    if (line.size() < 2 || line.front() != '"') continue;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string value(line.substr(1, close - 1));
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    if (value.empty() || value.front() != '/') continue;
    return value;
  }
  return home;
}

std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string configHome = config && *config == '/' ? config : home + "/.config";
  return DocumentsFolderIn(home, configHome + "/user-dirs.dirs");
}

std::string BaseFolder(const std::string& documents) {
  return Joined(documents, std::string(kBaseFolderName) + "/");
}

std::string ConfigFileName(int copy) { return "Vor_Config0" + std::to_string(copy) + ".txt"; }

std::string TempFolderName(int copy) { return "Vor0" + std::to_string(copy) + "_TemporaryFolder/"; }

namespace {

// Holds the lock on a copy's lock file for the rest of the process (the system
// drops it when the process ends, however it ends); -1 when another process
// holds it, or when there is no lock file and `create` is false.
int LockCopy(const std::string& folder, bool create) {
  const std::string path = folder + kCopyLockName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  // The owner's process id, for a person looking into the folder.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  return fd;
}

}  // namespace

CopyClaim ChooseCopy(const std::string& baseFolder) {
  std::error_code ec;
  fs::create_directories(baseFolder, ec);
  if (ec) throw IoError(baseFolder, ec.message());
  for (int k = 1; k <= kMaxCopies; ++k) {
    const std::string folder = Joined(baseFolder, TempFolderName(k));
    const std::string bare = folder.substr(0, folder.size() - 1);
    const CopyClaim claim{k, Joined(baseFolder, ConfigFileName(k)), folder};
    // mkdir fails with EEXIST for the loser of a race, so no two copies share k;
    // the lock then tells the next starts that the copy runs.
    if (::mkdir(bare.c_str(), 0777) == 0) {
      if (LockCopy(folder, true) >= 0) return claim;
      continue;  // another start took it over between the two steps
    }
    if (errno != EEXIST) throw IoError(bare, SystemReason());
    // A folder whose lock nobody holds is that of a copy that ended without
    // its clean-up (killed, a crash): its number is free again. A folder
    // without a lock file stays taken, as before.
    if (LockCopy(folder, false) >= 0) return claim;
  }
  return {};
}

Configuration DefaultConfiguration(const std::string& currentDir) {
  Configuration c;
  c.DataFolder = Joined(currentDir, "DATA");
  c.ResultFolder = Joined(currentDir, "RESULTS");
  c.HelpFolder = Joined(currentDir, "HELP");
  c.Patterns = {"*.txt", "*.dat", "*.sim", "*.ani"};
  return c;
}

std::string MakeDataFileFilter(const std::vector<std::string>& patterns) {
  if (patterns.empty()) return "Any file|*.*";
  std::string filter = "Data files|";
  for (std::size_t i = 0; i < patterns.size(); ++i) filter += (i ? ";" : "") + patterns[i];
  return filter + "|Any file|*.*";
}

std::string CutPattern(const std::string& line) {
  if (!IsValidUtf8(line)) return line.substr(0, kPatternChars);
  std::size_t chars = 0, end = 0;
  for (; end < line.size(); ++end) {
    if ((static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) continue;
    if (chars == kPatternChars) break;
    ++chars;
  }
  return line.substr(0, end);
}

std::optional<Configuration> ReadConfiguration(const std::string& configFile) {
  std::error_code ec;
  if (!fs::exists(configFile, ec)) return std::nullopt;
  const std::vector<std::string> lines = Lines(ReadFileBytes(configFile));
  const auto line = [&lines](std::size_t k) { return k <= lines.size() ? lines[k - 1] : std::string(); };

  Configuration c;
  c.DataFolder = line(1);
  c.ResultFolder = line(2);
  c.HelpFolder = line(3);
  const std::optional<long long> n = WholeNumber(line(4));
  if (!n || *n < 0) throw IoError(configFile, "Invalid numeric input at line 4");
  const std::size_t count = static_cast<std::size_t>(std::min<long long>(*n, kMaxPatterns));
  for (std::size_t k = 1; k <= count && 4 + k <= lines.size(); ++k) c.Patterns.push_back(CutPattern(line(4 + k)));
  c.ConfigPresent = true;
  c.DataFileFilter = MakeDataFileFilter(c.Patterns);
  return c;
}

Configuration SaveConfiguration(const std::string& configFile, const std::string& dataFolder,
                                const std::string& resultFolder, const std::string& helpFolder,
                                const std::vector<std::string>& patternLines) {
  Configuration c;
  c.DataFolder = dataFolder;
  c.ResultFolder = resultFolder;
  c.HelpFolder = helpFolder;
  for (std::size_t k = 0; k < patternLines.size() && k < kMaxPatterns; ++k) c.Patterns.push_back(CutPattern(patternLines[k]));

  std::string text = c.DataFolder + "\r\n" + c.ResultFolder + "\r\n" + c.HelpFolder + "\r\n" +
                     std::to_string(c.Patterns.size()) + "\r\n";
  for (const std::string& p : c.Patterns) text += p + "\r\n";
  WriteFileBytes(configFile, text);
  c.ConfigPresent = true;
  c.DataFileFilter = MakeDataFileFilter(c.Patterns);
  return c;
}

bool CleanTempFolder(const std::string& tempFolder) {
  std::error_code ec;
  if (!fs::is_directory(tempFolder, ec)) return true;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(tempFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == kCopyLockName) {
      doomed.push_back(it->path());
      continue;
    }
    const std::string name = Lower(it->path().filename().string());
    const bool tmp = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
    // Matched without case: "x.tmp" is as much a temporary file as "x.TMP".
    if ((tmp || name == Lower(kCompositeName)) && !it->is_directory()) doomed.push_back(it->path());
  }
  if (ec) throw IoError(tempFolder, ec.message());
  for (const fs::path& p : doomed) {
    if (!fs::remove(p, ec) && ec) throw IoError(p.string(), ec.message());
  }
  std::string bare = tempFolder;
  while (bare.size() > 1 && EndsWithSeparator(bare)) bare.pop_back();
  if (::rmdir(bare.c_str()) == 0 || errno == ENOENT) return true;
  // A folder with other files in it stays, and with it the copy number.
  if (errno == ENOTEMPTY || errno == EEXIST) return false;
  throw IoError(bare, SystemReason());
}

std::string HelpPagePath(const std::string& configFile, bool configPresent, const std::string& page,
                         const std::string& currentDir) {
  if (configPresent) {
    const std::vector<std::string> lines = Lines(ReadFileBytes(configFile));
    const std::string helpFolder = lines.size() >= 3 ? lines[2] : std::string();
    if (!helpFolder.empty()) return Joined(helpFolder, page);
  }
  return Joined(currentDir, page);
}

}  // namespace vor
