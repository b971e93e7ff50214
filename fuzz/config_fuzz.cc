// A whole configuration file of any bytes: every line either applies or
// reports "Overflow", and after the bounds step every setting is in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/fatal_error.h"
#include "check.h"
#include "config/config.h"
#include "files/line_reader.h"

namespace {

using varnock::fuzz::Check;

bool InRange(int16_t value, int low, int high) { return value >= low && value <= high; }

void CheckInRange(const varnock::Config& config) {
  Check(!config.MAXDIR.empty() && config.MAXDIR.back() == '\\');
  Check(InRange(config.MAXVER, 2, 3));
  Check(!config.FILECTL.empty());
  Check(config.CONTSPEED >= 1000 && config.CONTSPEED <= 50000);
  Check(config.MORE == 0 || config.MORE == 1);
  for (int16_t colour : {config.COLOUR1, config.COLOUR2, config.COLOUR3, config.COLOUR4,
                         config.COLOUR5, config.COLOUR6, config.COLOUR7}) {
    Check(InRange(colour, 1, 15));
  }
  for (const std::string& text : {config.MAXDIR, config.FILECTL}) {
    for (char c : text) Check(!(c >= 'a' && c <= 'z'));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A buffer of the input's size reads it all at once, like the default one,
  // without a fresh 64 KiB each run.
  varnock::LineReader reader = varnock::LineReader::FromString(
      std::string(reinterpret_cast<const char*>(data), size), size + 1);
  varnock::Config config;
  varnock::ConfigLineState state;
  std::string line;
  while (!reader.AtEnd() && reader.ReadLine(line)) {
    try {
      varnock::ApplyConfigLine(line, config, state);
    } catch (const varnock::FatalError& error) {
      Check(error.number() == varnock::error::kOverflow);
    }
  }
  varnock::ApplyBounds(config);
  CheckInRange(config);
  return 0;
}
