#ifndef VARNOCK_BASE_ESCAPE_H_
#define VARNOCK_BASE_ESCAPE_H_

#include <string>
#include <string_view>

namespace varnock {

// The values of a data listing, so that no byte of them acts on a terminal
// or breaks the listing's format. Both read bytes as UTF-8: valid
// characters other than controls stay as they are; a byte that is not
// valid UTF-8 becomes its code page 437 sign (0x82 "é", 0xB3 "│") in UTF-8.

// bytes as one field of a tab-separated line: a tab, LF, CR and backslash
// as \t, \n, \r and \\; every other control (C0 and DEL) as \x and two
// lower-case hex digits ("\x1b"), and a UTF-8 C1 control (U+0080 to
// U+009F) as that of each of its two bytes ("\xc2\x9b").
std::string TsvField(std::string_view bytes);

// bytes as a JSON string, quotes included: " and \ escaped with \, every
// control (C0, DEL and C1) as \u00 and two lower-case hex digits
// ("\u0000", "\u009b"). Always valid JSON, and valid UTF-8.
std::string JsonString(std::string_view bytes);

// The same, appended to out: a listing of many values makes one line at a
// time without a text of its own for each value.
void AppendTsvField(std::string& out, std::string_view bytes);
void AppendJsonString(std::string& out, std::string_view bytes);

// What a field as TsvField prints it may have been: its escapes undone
// (\t, \n, \r, \\ and \x with two hex digits), then each UTF-8 character
// that is a code page 437 sign as that byte (U+00E9 "é" as 0x82); other
// bytes stay. Not the exact inverse: a name whose bytes were valid UTF-8 is
// printed as it is, and its own bytes already select it.
std::string FromTsvField(std::string_view field);

}  // namespace varnock

#endif  // VARNOCK_BASE_ESCAPE_H_
