#pragma once
// The files of a series as the series file window chooses them: the selection
// sorted by file name, the sort direction and the primary spectrum. The order is
// the one the series run fits the files in; the primary spectrum is fitted first.

#include <string>
#include <vector>

namespace vor {

class SeriesFileChoice {
 public:
  // Makes `paths` the selection, sorted ascending by file name (case-insensitive,
  // folders ignored), and the direction a...z. An empty list keeps the selection:
  // a series needs at least one file.
  void Select(std::vector<std::string> paths);

  // a...z (true) or z...a (false); the series order follows at once.
  void SetAscending(bool ascending);
  bool Ascending() const { return ascending_; }

  bool HasSelection() const { return !sorted_.empty(); }

  // The paths in the series order.
  std::vector<std::string> Files() const;
  // The file names without folders, in the series order, as the list shows them.
  std::vector<std::string> Names() const;
  // The primary spectrum: the first sorted path for a...z, the last for z...a;
  // empty without a selection.
  std::string Primary() const;

 private:
  std::vector<std::string> sorted_;  // ascending
  bool ascending_ = true;
};

}  // namespace vor
