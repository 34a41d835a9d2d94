/*
 * Turns the errno of a failed call into message text.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace vor {

std::string SystemReason() {
  // Copied first, before another call can change it.
  const int code = errno;
  if (code == ENOENT) return "File not found";
  return std::strerror(code);
}

}  // namespace vor
