#pragma once
// The command-line tool's private temporary folder. It takes none of the four
// window copies' numbers: it is a fresh folder of its own under the system's
// temporary folder, and everything in it goes with it.

#include <string>

namespace vor {

class PrivateTempFolder {
 public:
  // Creates the folder; raises IoError when the system refuses.
  PrivateTempFolder();
  // Removes the folder and everything in it; failures are ignored, as nothing
  // is left to report them to.
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // Returns the folder's path, ending with "/" so file names can be appended.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vor
