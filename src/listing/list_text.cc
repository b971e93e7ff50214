#include "listing/list_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "areas/scanner.h"
#include "base/cp437.h"
#include "base/palette.h"

namespace varnock {
namespace {

constexpr size_t kPiece = 64 * 1024;
// Lines of no class of their own.
constexpr int kOtherColour = 15;
constexpr size_t kTabWidth = 8;
constexpr std::string_view kBlanks = "                                ";

using Glyphs = std::array<std::string, 256>;

Glyphs MakeGlyphs(bool utf8) {
  Glyphs glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    glyphs[b] = utf8 ? std::string(Cp437Glyph(b)) : std::string(1, AsciiStandIn(b));
  }
  return glyphs;
}

// One line on its way out: its colour is known once enough of it is read.
bool IsPlain(char c) { return c >= ' ' && c <= '~'; }

class LineWriter {
 public:
  LineWriter(const Config& config, TextStyle style, Output& out)
      : config_(config), style_(style), glyphs_(MakeGlyphs(style.utf8)), out_(out) {
    for (int colour = 0; colour < 16; ++colour) {
      colour_codes_[colour] = "\x1b[" + std::to_string(AnsiForeground(colour)) + "m";
    }
  }

  void Take(std::string_view piece, bool ends_line);

 private:
  // Counts the blanks and tabs piece begins with into blanks_; the rest.
  std::string_view SkipLeadingSpace(std::string_view piece);
  void Start(std::string_view head);
  void Show(std::string_view text);

  const Config& config_;
  TextStyle style_;
  Glyphs glyphs_;
  std::array<std::string, 16> colour_codes_;
  Output& out_;
  bool started_ = false;
  size_t blanks_ = 0;  // columns of the leading blanks and tabs not yet written
  std::string head_;   // what follows them, until the class is known
  size_t column_ = 0;
};

void LineWriter::Take(std::string_view piece, bool ends_line) {
  if (!started_) {
    if (head_.empty()) piece = SkipLeadingSpace(piece);
    head_ += piece;
    if (head_.size() < kListedClassBytes && !ends_line) return;
    Start(head_);
    piece = {};
  }
  Show(piece);
  if (!ends_line) return;
  if (style_.colour) out_.Write("\x1b[0m");
  out_.Write('\n');
  started_ = false;
  blanks_ = 0;
  head_.clear();
  column_ = 0;
}

std::string_view LineWriter::SkipLeadingSpace(std::string_view piece) {
  size_t at = 0;
  for (; at < piece.size() && (piece[at] == ' ' || piece[at] == '\t'); ++at) {
    blanks_ = piece[at] == ' ' ? blanks_ + 1 : (blanks_ / kTabWidth + 1) * kTabWidth;
  }
  return piece.substr(at);
}

void LineWriter::Start(std::string_view head) {
  started_ = true;
  if (style_.colour) {
    out_.Write(colour_codes_[ColourOf(ListedClassOf(head), config_) & 15]);
  }
  column_ += blanks_;
  for (; blanks_ > 0; blanks_ -= std::min(blanks_, kBlanks.size())) {
    out_.Write(kBlanks.substr(0, std::min(blanks_, kBlanks.size())));
  }
  Show(head);
}

void LineWriter::Show(std::string_view text) {
  while (!text.empty()) {
    // Printable ASCII stands for itself: it goes out in runs.
    size_t plain = 0;
    while (plain < text.size() && IsPlain(text[plain])) ++plain;
    out_.Write(text.substr(0, plain));
    column_ += plain;
    text.remove_prefix(plain);
    if (text.empty()) break;
    if (text.front() == '\t') {
      do {
        out_.Write(' ');
      } while (++column_ % kTabWidth != 0);
    } else {
      out_.Write(glyphs_[static_cast<uint8_t>(text.front())]);
      ++column_;
    }
    text.remove_prefix(1);
  }
}

}  // namespace

int ColourOf(LineClass line_class, const Config& config) {
  switch (line_class) {
    case LineClass::kComment:
      return config.COLOUR7;
    case LineClass::kArea:
      return config.COLOUR1;
    case LineClass::kFileAccess:
      return config.COLOUR2;
    case LineClass::kFileInfo:
      return config.COLOUR3;
    case LineClass::kDownload:
      return config.COLOUR4;
    case LineClass::kUpload:
      return config.COLOUR5;
    case LineClass::kAreaEnd:
      return config.COLOUR6;
    case LineClass::kOther:
      break;
  }
  return kOtherColour;
}

void WriteListing(LineReader& lines, const Config& config, TextStyle style, Output& out) {
  LineWriter writer(config, style, out);
  std::string piece;
  bool ends_line = false;
  while (lines.ReadPiece(piece, kPiece, ends_line)) writer.Take(piece, ends_line);
  out.Flush();
}

}  // namespace varnock
