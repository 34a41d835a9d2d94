// Fuzz target: a parameter file (JSON) as `vor fit --params` reads it and
// applies it to a new parameter set.

#include <cstdint>
#include <string>

#include "base/error.h"
#include "json/params_file.h"
#include "params/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const nlohmann::json doc = vor::ParseParamsText(text, "fuzz.json");
    vor::Workspace ws;
    vor::NewParameterSet(ws.Working, false);
    (void)vor::ApplyParamsFile(ws, doc, "fuzz.json");
  } catch (const vor::VorError&) {
  }
  return 0;
}
