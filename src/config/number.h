#ifndef VARNOCK_CONFIG_NUMBER_H_
#define VARNOCK_CONFIG_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace varnock {

// Reads a number the way the configuration file writes it: leading blanks,
// tabs and line feeds skipped; "&H" hexadecimal, "&O" or "&" octal; else a
// decimal with sign, point and an "E" or "D" exponent, blanks inside skipped;
// reading stops at the first character that cannot continue the number.
double ReadNumber(std::string_view text);

// Rounds half to even; throws FatalError "Overflow" outside -32768 to 32767.
int16_t RoundToInteger(double value);
// Rounds to single precision; throws FatalError "Overflow" beyond its range.
float ToSingle(double value);

}  // namespace varnock

#endif  // VARNOCK_CONFIG_NUMBER_H_
