#pragma once
// The failures that end a command. An IoError always names the file and the
// system's reason, so a message box or a stderr line can show it as it stands.

#include <stdexcept>
#include <string>

namespace vor {

class VorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, read, written, sought or closed, or its content
// is not what Vor reads ("Invalid numeric input").
class IoError : public VorError {
 public:
  IoError(const std::string& path, const std::string& reason)
      : VorError(path + ": " + reason), path_(path), reason_(reason) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// Raised by a model evaluation after Cancel; unwinds silently to the driver.
class CancelledError : public VorError {
 public:
  CancelledError() : VorError("calculation cancelled") {}
};

// The system's reason for the last failed call (errno), as text.
std::string SystemReason();

}  // namespace vor
