#ifndef VARNOCK_BASE_CP437_H_
#define VARNOCK_BASE_CP437_H_

#include <cstdint>
#include <string_view>

namespace varnock {

// The UTF-8 text of the PC character set's (code page 437) sign for byte:
// "☺" for 1, "←" for 27, "⌂" for 127, "╔" for 201. NUL shows as a blank.
std::string_view Cp437Glyph(uint8_t byte);

// The code page 437 byte whose sign is code_point, or -1 when none is.
// Plain ASCII 32 to 126 maps to itself; a few look-alikes count as the sign
// they resemble (Greek small beta for 225, Greek small mu for 230).
int Cp437FromUnicode(char32_t code_point);

// What byte shows on a terminal that does not speak UTF-8: itself for
// printable ASCII, otherwise a printable ASCII look-alike of its sign:
// accented letters lose the accent ('e' for 130), box-drawing signs become
// '+', '-', '|' or '=', shades and blocks '#', arrows '^' 'v' '<' '>', NUL a
// blank, other signs a close character ('*' for the card suits). Never a
// control character.
char AsciiStandIn(uint8_t byte);

}  // namespace varnock

#endif  // VARNOCK_BASE_CP437_H_
