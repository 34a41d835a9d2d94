// Fuzz target: the spectrum readers (the program's own text format and every
// spectrometer's format), as `vor fit` and a series read a file. The first byte
// picks the file's extension and the options, the rest is the file.

#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_file.h"
#include "io/foreign_spectrum.h"
#include "io/spectrum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".dat", ".spe", ".chn", ".csv", ".txt", ".phd", ".thd", ".asc"};
  const std::uint8_t pick = data[0];
  const std::string path =
      vor::fuzz::WriteInput(data + 1, size - 1, std::string("spectrum") + kExtensions[pick & 7]);
  vor::ForeignReadOptions foreign;
  if (pick & 0x08) foreign.Calibration = 0.025;
  if (pick & 0x10) foreign.Curve = 1 + (pick >> 6);
  if (pick & 0x20) foreign.FirstChannel = 2, foreign.LastChannel = 300;
  for (const vor::ThirdHeader third : {vor::ThirdHeader::Number, vor::ThirdHeader::SkipLine}) {
    try {
      const vor::SpectrumFileData s = vor::ReadSpectrumFile(path, third, foreign);
      (void)s.ValuesRead();
    } catch (const vor::VorError&) {
      // A refusal with a message is what a bad file should get.
    }
  }
  return 0;
}
