#pragma once
// Merging result bases: the bases that the tasks of a cluster job wrote, one
// each, appended whole and in order to one base.

#include <string>
#include <vector>

namespace vor {

struct MergeOutcome {
  int Appended = 0;   // records appended to the output
  int FirstIndex = 0;  // index (from 0) of the first of them in the output
};

// Checks every input before anything is written: a base (not the output
// itself) whose records are all intact, with no partial record at its end, and
// all of one model class with each other and with the output. Then appends
// their records, in the order given and each base's own order, to `output`
// (created when missing) in one locked write. The records are kept byte for
// byte, their spectrum files' names too. Raises IoError (or VorError) naming
// the input at fault.
MergeOutcome MergeBases(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace vor
