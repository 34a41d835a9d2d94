// Fuzz target: a Parameters' Data Base as `vor records`, `show`, `table` and the
// viewer read it: every intact record is also shown as its report and in the
// compact table, whose texts come from the file.

#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_file.h"
#include "io/report.h"
#include "params/compact_table.h"
#include "params/pdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vor::fuzz::WriteInput(data, size, "base.PDB");
  try {
    const vor::BaseContents base = vor::ReadBaseContents(path);
    for (const vor::TParamRecord& r : base.Records) (void)vor::ReportLines(r);
    if (const auto table = vor::BuildCompactTable(base.Records)) (void)vor::CompactText(*table);
    (void)vor::CheckCompatible(path, vor::ModelKind::Stm);
    if (!base.Numbers.empty()) (void)vor::ReadRecord(path, base.Numbers.front(), "x.dat");
  } catch (const vor::VorError&) {
  }
  return 0;
}
