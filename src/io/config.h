#pragma once
// Configuration and the four window copies.
//
// Up to four copies of the window program run side by side. Copy k owns
// "Vor0k_TemporaryFolder/" and "Vor_Config0k.txt" in the base folder
// "<documents>/My Vor_92/"; the existing folder is what marks the number as taken,
// so a copy that ended abnormally keeps its number until the folder is deleted.
//
// Configuration file (CR LF after every line): the data, result and help folders,
// the number N of data file patterns, then the N patterns of at most 5 characters.

#include <optional>
#include <string>
#include <vector>

namespace vor {

inline constexpr int kMaxCopies = 4;
inline constexpr int kMaxPatterns = 100;
inline constexpr std::size_t kPatternChars = 5;

inline constexpr const char* kBaseFolderName = "My Vor_92";
inline constexpr const char* kFifthCopyMessage =
    "5-th copy of progrm cannot be open. If you sure that the real number of open copies is less than 4, it "
    "means that there are some useless folders on disk C: of general name - \"Vor0*_TemporaryFolder\".  "
    "Delete the useless folders.";

// The user's documents folder as the system reports it, without creating it: the
// XDG documents directory when the user's directory settings name one, else the
// home folder.
std::string DocumentsFolder();

// The documents folder named by the XDG user directory settings file at
// `userDirsFile` (XDG_DOCUMENTS_DIR, "$HOME" standing for `home`), or `home` when
// the file does not exist or names none.
std::string DocumentsFolderIn(const std::string& home, const std::string& userDirsFile);

// `documents` + "/My Vor_92/".
std::string BaseFolder(const std::string& documents);

// "Vor_Config0k.txt" and "Vor0k_TemporaryFolder/" of copy k (1..4).
std::string ConfigFileName(int copy);
std::string TempFolderName(int copy);

// The copy this program is, once ChooseCopy has claimed it.
struct CopyClaim {
  int CopyNumber = 0;       // 1..4; 0 when all four are taken
  std::string ConfigFile;   // full path
  std::string TempFolder;   // full path, ending with "/"
};

// The lock file in a copy's temporary folder: the running copy holds a lock
// (flock) on it, and it holds that copy's process id.
inline constexpr const char* kCopyLockName = "Vor.lock";

// Claims the first free copy number by creating its temporary folder (and the base
// folder's missing parents) and locking its lock file for the rest of the
// process. Creating the folder is the test, so two copies that start at the same
// moment never get the same number. A folder whose lock file nobody holds (its
// copy was killed) is taken over. With all four folders
// present nothing is created and CopyNumber is 0: the caller shows
// kFifthCopyMessage and ends. Raises IoError when a folder cannot be created for
// another reason than that it exists.
CopyClaim ChooseCopy(const std::string& baseFolder);

// Folders and data file patterns of one copy.
struct Configuration {
  std::string DataFolder;
  std::string ResultFolder;
  std::string HelpFolder;
  std::vector<std::string> Patterns;  // at most 100, each at most 5 characters
  bool ConfigPresent = false;         // read from or written to the file
  std::string DataFileFilter;         // empty until read or written
};

// The defaults without a configuration file: `currentDir` + "/DATA", "/RESULTS",
// "/HELP" and the patterns "*.txt", "*.dat", "*.sim", "*.ani".
Configuration DefaultConfiguration(const std::string& currentDir);

// "Data files|" + the patterns joined by ";" + "|Any file|*.*"; without any
// pattern only "Any file|*.*".
std::string MakeDataFileFilter(const std::vector<std::string>& patterns);

// The first 5 characters of a pattern line (UTF-8 characters, not bytes).
std::string CutPattern(const std::string& line);

// Reads the configuration file; nullopt when it does not exist. The result has
// ConfigPresent set and its filter built. A pattern count that is not a whole
// number raises IoError ("Invalid numeric input"); counts beyond 100 keep the first
// 100 patterns; a file that ends early gives the patterns it has.
std::optional<Configuration> ReadConfiguration(const std::string& configFile);

// What OK of the folders window stores: the three folder fields and the lines of
// the pattern list, each cut to 5 characters (at most 100 lines). Creates or
// replaces the file, then returns the configuration with ConfigPresent set and
// the filter rebuilt. Raises IoError on a failed write.
Configuration SaveConfiguration(const std::string& configFile, const std::string& dataFolder,
                                const std::string& resultFolder, const std::string& helpFolder,
                                const std::vector<std::string>& patternLines);

// Empties and removes a copy's temporary folder at exit: deletes "COMP.VORT" and
// every "*.TMP" file, then removes the folder if nothing else is left in it.
// Returns whether the folder is gone. A file that cannot be deleted raises IoError.
bool CleanTempFolder(const std::string& tempFolder);

// The path of a help or example page: the help folder (line 3 of the
// configuration file, read now) + a separator unless it ends with one + `page`.
// Without a configuration the page name is taken relative to `currentDir`.
std::string HelpPagePath(const std::string& configFile, bool configPresent, const std::string& page,
                         const std::string& currentDir);

}  // namespace vor
