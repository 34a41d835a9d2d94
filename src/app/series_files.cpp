#include "app/series_files.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace vor {

namespace {

std::string Folded(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void SeriesFileChoice::Select(std::vector<std::string> paths) {
  if (paths.empty()) return;
  // Names that differ only in case, or files of two folders with one name, still
  // get one fixed order: by the full path after the name.
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const std::string na = Folded(FileNamePart(a)), nb = Folded(FileNamePart(b));
    if (na != nb) return na < nb;
    return a < b;
  });
  sorted_ = std::move(paths);
  ascending_ = true;
}

void SeriesFileChoice::SetAscending(bool ascending) { ascending_ = ascending; }

std::vector<std::string> SeriesFileChoice::Files() const {
  std::vector<std::string> files = sorted_;
  if (!ascending_) std::reverse(files.begin(), files.end());
  return files;
}

std::vector<std::string> SeriesFileChoice::Names() const {
  std::vector<std::string> names;
  for (const std::string& path : Files()) names.push_back(FileNamePart(path));
  return names;
}

std::string SeriesFileChoice::Primary() const {
  if (sorted_.empty()) return {};
  return ascending_ ? sorted_.front() : sorted_.back();
}

}  // namespace vor
