/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it with its
 * contents when the object is destroyed.
 */
#include "io/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "base/error.h"

namespace vor {

PrivateTempFolder::PrivateTempFolder() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) throw IoError("temporary folder", ec.message());
  std::string tmpl = (base / "vor-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name only afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw IoError(tmpl, SystemReason());
  path_ = tmpl + "/";
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vor
