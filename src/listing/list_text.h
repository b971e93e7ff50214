#ifndef VARNOCK_LISTING_LIST_TEXT_H_
#define VARNOCK_LISTING_LIST_TEXT_H_

#include <string>
#include <string_view>

#include "areas/control_kind.h"
#include "config/config.h"
#include "files/line_reader.h"
#include "files/output.h"

namespace varnock {

// How the listing shows the file's bytes.
struct TextStyle {
  bool colour = false;  // each line in its class's colour
  bool utf8 = true;     // code page 437 signs; else printable ASCII stand-ins
};

// The colour a line of that class is listed in, on the screen and by
// WriteListing.
int ColourOf(LineClass line_class, const Config& config);

// Writes every line of lines to out, no paging and no waits, one output
// line a line. Bytes show as on the screen: a tab as blanks to the next
// stop of 8, every other byte as its sign, so that no byte of the file
// reaches out as a control character. With colour, a line starts with the
// 16-colour SGR code of the colour of its ListedClassOf class (both
// dialects' keywords of kind, after blanks and tabs) and ends with a
// reset. Lines of any length stream through bounded memory.
void WriteListing(LineReader& lines, const Config& config, TextStyle style, Output& out,
                  AreaKind kind = AreaKind::kFile);

}  // namespace varnock

#endif  // VARNOCK_LISTING_LIST_TEXT_H_
