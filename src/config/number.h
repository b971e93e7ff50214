#ifndef VARNOCK_CONFIG_NUMBER_H_
#define VARNOCK_CONFIG_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace varnock {

// Reads a number the way the configuration file writes it: leading blanks,
// tabs and line feeds skipped; "&H" hexadecimal, "&O" or "&" octal; else a
// decimal with sign, point and an "E" or "D" exponent, blanks, tabs, line
// feeds and carriage returns inside skipped; reading stops at the first
// character that cannot continue the number. A text that does not begin with
// a number reads as 0. A decimal is correctly rounded to double precision;
// one beyond that range reads as an infinity, one too small as 0.
//
// Hexadecimal and octal constants are two's-complement integers and take no
// sign and no blanks: a value up to &HFFFF (&O177777) is a 16-bit integer,
// so &H8000 is -32768 and &HFFFF is -1; a larger value up to
// &HFFFFFFFF is a 32-bit integer (&H10000 is 65536, &HFFFFFFFF is -1); a
// larger one throws FatalError "Overflow".
double ReadNumber(std::string_view text);

// Rounds half to even; throws FatalError "Overflow" outside -32768 to 32767.
int16_t RoundToInteger(double value);
// Rounds to the nearest single-precision value; throws FatalError "Overflow"
// for a value that does not fit (an infinity included).
float ToSingle(double value);

}  // namespace varnock

#endif  // VARNOCK_CONFIG_NUMBER_H_
