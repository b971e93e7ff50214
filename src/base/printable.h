#ifndef VARNOCK_BASE_PRINTABLE_H_
#define VARNOCK_BASE_PRINTABLE_H_

#include <string>
#include <string_view>

namespace varnock {

// True when the first of the three locale variables (LC_ALL, LC_CTYPE,
// LANG) that is set and not empty names UTF-8.
bool Utf8Locale(const char* lc_all, const char* lc_ctype, const char* lang);
// Utf8Locale of this process's environment.
bool Utf8Environment();

// text with every byte outside printable ASCII shown as its sign (a tab as
// a blank): code page 437 signs in UTF-8, else printable ASCII stand-ins.
// For a message that may hold bytes of a file: none may act on a terminal.
std::string Printable(std::string_view text, bool utf8);

// True for the control characters: C0, DEL and the C1 controls
// U+0080..U+009F, which some terminals take as the start of a sequence.
bool IsControlCode(char32_t code_point);

// text as it was typed (a path, a value of the command line) for a message:
// its UTF-8 characters as they are, each byte of a control character or of
// what is not valid UTF-8 as \xNN. Outside a UTF-8 locale every byte
// outside ASCII is shown as \xNN, since a terminal of one byte a character
// may take some of them as controls.
std::string ShownAsTyped(std::string_view text, bool utf8);

}  // namespace varnock

#endif  // VARNOCK_BASE_PRINTABLE_H_
