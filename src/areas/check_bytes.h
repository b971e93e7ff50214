#ifndef VARNOCK_AREAS_CHECK_BYTES_H_
#define VARNOCK_AREAS_CHECK_BYTES_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "areas/check_sink.h"
#include "areas/control_kind.h"
#include "areas/scanner.h"
#include "files/append.h"

namespace varnock {

// Watches the bytes on their way to the scanner: the file's first Ctrl-Z
// and whether anything but padding follows it (a DOS end-of-file mark is
// a Ctrl-Z with only padding behind it, as an append finds it), and where
// the file's last byte that is not padding is. Keeps a few numbers.
class ByteWatch {
 public:
  // read, watched; the watch must outlive what it returns.
  Scanner::ReadFn Watch(Scanner::ReadFn read);

  // Whether the file's first Ctrl-Z is in line.
  bool InLine(const ScannedLine& line) const;
  uint64_t mark() const { return static_cast<uint64_t>(search_.ctrl_z().value_or(0)); }
  // Whether text follows the first Ctrl-Z, as far as the bytes read so far
  // show; at the end of the file, for certain.
  bool text_after() const { return search_.text_after(); }
  // The offset after the last byte read so far that is not padding.
  uint64_t text_end() const { return text_end_; }

 private:
  void Feed(std::string_view bytes);

  CtrlZSearch search_;
  uint64_t fed_ = 0;
  uint64_t text_end_ = 0;
};

// What the words of a line still need, after its bytes.
enum class LineRead {
  kNotRead,     // past Maximus 2's stop, padding, or empty: nothing more to check
  kWords,       // its words and value are checked
  kTaken,       // a finding of its bytes says what Maximus makes of its word
  kHidesBlock,  // its word hides the header it holds: the block's lines are passed over
};

// The findings of the bytes of each line: NUL and control bytes in what
// Maximus reads, a byte-order mark, Ctrl-Z (the rules of each dialect, as
// the scanner reads the file: Maximus 2 stops at the first Ctrl-Z, Maximus
// 3 reads on), runs of NUL lines (padding at the end of the file), lengths
// and CR LF.
class ByteCheck {
 public:
  // kind: of the file's areas (a header it hides is one of them); none
  // until Settle tells it, headers of either kind hidden before.
  ByteCheck(Dialect dialect, std::optional<AreaKind> kind, const ByteWatch& watch,
            FindingSink& sink)
      : dialect_(dialect), kind_(kind), watch_(watch), sink_(sink) {
    if (kind) Settle(*kind);
  }

  // The kind of the file's areas, found at its first header or division
  // line, before that line: message areas are read in Maximus 3.
  void Settle(AreaKind kind);
  // The dialect of the file's first area block, from that block on.
  void UseDialect(Dialect dialect) { dialect_ = dialect; }

  // Every line, first: where Maximus 2 stops and the lines after it.
  void Track(const ScannedLine& line);
  // The findings of a line's bytes before those of its words; depth: the
  // divisions open before it.
  LineRead Line(const ScannedLine& line, long depth);
  // The findings of a line's bytes after those of its words.
  void After(const ScannedLine& line);
  // At the end of the file.
  void End();

 private:
  bool PaddingLine(const ScannedLine& line);
  void ReportPadding();
  void ReportMarkIfText();
  void Nul(const ScannedLine& line);
  LineRead CtrlZ(const ScannedLine& line, long depth);
  LineRead CtrlZWord(const ScannedLine& line, std::string_view word, long depth);
  LineRead ByteOrderMark(const ScannedLine& line);
  void CrLf(const ScannedLine& line);
  // The kind of area whose header word is word (either, before the kind is
  // settled), and its dialect.
  std::optional<std::pair<AreaKind, Dialect>> HeaderOf(std::string_view word) const;

  Dialect dialect_;
  std::optional<AreaKind> kind_;
  const ByteWatch& watch_;
  FindingSink& sink_;
  bool crlf_ = false;           // a CR LF line end seen
  long padding_line_ = 0;       // the first of the lines of NULs just read
  uint64_t padding_begin_ = 0;  // its offset
  long mark_line_ = 0;          // an End line with the first Ctrl-Z, text behind it unknown
  long ctrl_z_line_ = 0;        // the line of the file's first Ctrl-Z
  long stopped_line_ = 0;       // read as Maximus 2: the line of the first Ctrl-Z
  long unread_lines_ = 0;       // read as Maximus 2: the lines after it
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_CHECK_BYTES_H_
