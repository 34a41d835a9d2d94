// Fuzz target: the help pages' RTF reader.

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "io/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)vor::ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vor::VorError&) {
  }
  return 0;
}
