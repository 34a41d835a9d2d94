/*
 * Joins bases in two passes: each input is read and judged first, with its records gathered in
 * memory, and only then is the output created and written. A refusal in the first pass therefore
 * leaves the output untouched. The gathered records go in as one PdbBlock, so they stay together,
 * and its Start and Count become the outcome.
 */
#include "params/pdb_merge.h"

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "params/pdb.h"
#include "params/record.h"

namespace vor {

namespace {
bool SameFileAs(const std::string& a, const std::string& b) {
  // equivalent catches two spellings of one file; the error code overload returns false for a path
  // that does not exist, so an output not yet created matches no input.
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}
}  // namespace

MergeOutcome MergeBases(const std::string& output, const std::vector<std::string>& inputs) {
  if (inputs.empty()) throw VorError("no base to merge");
  std::vector<TParamRecord> records;
  std::string firstInput;  // the input whose model class the others must share
  for (const std::string& input : inputs) {
    if (SameFileAs(input, output)) throw IoError(input, "is the output base itself");
    const BaseContents base = ReadBaseContents(input);
    if (base.PartialBytes > 0)
      throw IoError(input, "ends in a partial record of " + std::to_string(base.PartialBytes) +
                               " bytes (an interrupted save); nothing was merged");
    if (!base.Damaged.empty())
      throw IoError(input, DamagedRecordText(base.Damaged.front()) + "; nothing was merged");
    if (base.Records.empty()) continue;
    const ModelKind kind = ModelKindOf(base.Records.front());
    if (firstInput.empty()) {
      firstInput = input;
    } else if (const CompatibilityCheck check = CheckCompatible(firstInput, kind); !check.Compatible) {
      throw IoError(input, std::string("holds results of ") + ModelClassWording(kind) + " type, " + firstInput +
                               " of another; nothing was merged");
    }
    CheckBaseCompatible(output, kind);
    records.insert(records.end(), base.Records.begin(), base.Records.end());
  }
  std::error_code ec;
  if (!std::filesystem::exists(output, ec)) CreateBase(output);
  MergeOutcome outcome;
  if (records.empty()) return outcome;
  CheckAppendable(output);
  PdbBlock block(output);
  // With User, Write copies the records unchanged, ETLA ones included.
  block.Write(records, EtlaForm::User);
  outcome.Appended = block.Count();
  outcome.FirstIndex = block.Start();
  return outcome;
}

}  // namespace vor
