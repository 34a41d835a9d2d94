// Fuzz target: a copy's configuration file (folders and data file patterns).

#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_file.h"
#include "io/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vor::fuzz::WriteInput(data, size, "Vor_Config01.txt");
  try {
    if (const auto config = vor::ReadConfiguration(path)) (void)vor::MakeDataFileFilter(config->Patterns);
  } catch (const vor::VorError&) {
  }
  return 0;
}
