// The number reader on any text: it returns or reports "Overflow", never
// anything else; whole numbers come back within 16 bits and at most half a
// unit from the value; single-precision values come back finite and close.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fatal_error.h"
#include "check.h"
#include "config/number.h"

namespace {

using varnock::fuzz::Check;

void CheckRounding(double value) {
  try {
    const int16_t rounded = varnock::RoundToInteger(value);
    Check(std::fabs(rounded - value) <= 0.5);
  } catch (const varnock::FatalError& error) {
    Check(error.number() == varnock::error::kOverflow);
    Check(!(std::fabs(value) < 32767.5));
  }
}

void CheckSingle(double value) {
  try {
    const float single = varnock::ToSingle(value);
    Check(std::isfinite(single));
    Check(std::fabs(single - value) <= std::fabs(value) * 1e-7 + 1e-38);
  } catch (const varnock::FatalError& error) {
    Check(error.number() == varnock::error::kOverflow);
    Check(!(std::fabs(value) < 3.4e38));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = varnock::ReadNumber(text);
  } catch (const varnock::FatalError& error) {
    Check(error.number() == varnock::error::kOverflow);
    return 0;
  }
  Check(!std::isnan(value));
  CheckRounding(value);
  CheckSingle(value);
  return 0;
}
