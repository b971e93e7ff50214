#ifndef VARNOCK_AREAS_SCANNER_H_
#define VARNOCK_AREAS_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/control_kind.h"

namespace varnock {

// A stretch of a file's bytes: [begin, end).
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;

  uint64_t size() const { return end - begin; }
  bool empty() const { return begin == end; }
  bool operator==(const ByteRange&) const = default;
};

// How a scanned line ends: at an LF, at a CR LF (the CR belongs to the end,
// not to the line), or at the end of the file.
enum class ScanEnd { kNone, kLf, kCrLf };

// What a line is to Maximus.
enum class ScanClass {
  kHeader,         // "Area NAME" or "FileArea NAME" outside a block: begins one
  kKeyword,        // a keyword Maximus knows inside the open block
  kEnd,            // "End ..." inside a block: closes it
  kDivisionBegin,  // "FileDivisionBegin NAME", outside a block
  kDivisionEnd,
  kComment,  // in a block ";" or "%" first; outside one any punctuation first
  kEmpty,    // nothing Maximus reads: blanks and tabs, or a NUL first
  kOther,    // an unknown statement: an unknown keyword, an End outside a block...
  kPastEnd,  // Maximus 2: a line after the file's first Ctrl-Z, never read
};

// Where Maximus stops reading a line's statement.
enum class ReadStop {
  kLineEnd,
  kComment,  // a ";" or "%" of a block line
  kNul,      // a NUL: values are C strings
  kPiece,    // the line is longer than Maximus reads at once (kBlockPiece, kTopPiece)
  kCtrlZ,    // Maximus 2: the file's first Ctrl-Z
};

// Maximus reads a line inside a block in pieces of 119 bytes, a line
// outside one (a header, a division) in pieces of 254; the rest of a longer
// line is read as another statement.
inline constexpr size_t kBlockPiece = 119;
inline constexpr size_t kTopPiece = 254;

// One line of a control file as Maximus reads it: a line ends at LF (a CR
// right before the LF is kept apart as part of the line's end); its
// statement is the first piece, up to a NUL, and inside a block up to a
// comment. Every range is of the file's bytes.
struct ScannedLine {
  long number = 0;  // counted by LF, from 1
  ByteRange bytes;  // the line without its line end
  ScanEnd end = ScanEnd::kNone;
  uint64_t next = 0;  // offset of the next line: after the line end
  ScanClass line_class = ScanClass::kOther;
  // The keyword of the line in the kind of the dialect it is read in; the
  // header's is kNameKeyword, kNoKeyword for none.
  KeywordId keyword = kNoKeyword;
  // That of the open block inside one, else the one whose header or word
  // it is (Maximus 3 for a word of both, such as "Download" outside a block).
  Dialect dialect = Dialect::kMaximus3;
  // The kind of area whose keyword it is (KindOf(area_kind, dialect)).
  AreaKind area_kind = AreaKind::kFile;
  bool in_block = false;  // read as a line of an open block
  ByteRange indent;       // the blanks and tabs before the first word
  ByteRange word;         // the first word
  // The words after the first, as far as the statement goes.
  std::vector<ByteRange> args;
  // The value: from the first byte after the blanks and tabs behind the
  // first word to the statement's end, trailing blanks and tabs left out.
  // Empty (where a value would begin) when there is none.
  ByteRange value;
  // What Maximus stores of the value: with the trailing blanks and tabs a
  // keyword keeps (KeywordRow::keeps_blanks), or a directory's tabs.
  ByteRange stored;
  // Where the statement ends and why: the bytes after it are not read.
  uint64_t read_end = 0;
  ReadStop stop = ReadStop::kLineEnd;
  // A comment's ";" or "%" right after another byte of a word: it cuts a
  // word, not a line ("Desc 100% sure").
  bool comment_glued = false;
  // The first kScanHeadBytes bytes of the line; the rest of a longer line
  // is scanned but not kept, so memory is bounded per line.
  std::string head;
  uint64_t length() const { return bytes.size(); }
  // The text of range as far as head holds it; the returned view is shorter
  // than range when the range runs past head.
  std::string_view Text(ByteRange range) const;
  bool operator==(const ScannedLine&) const = default;
};

constexpr size_t kScanHeadBytes = 4096;

// One keyword line of a block: where it is and its stored text.
struct BlockValue {
  long line = 0;
  ByteRange bytes;  // the whole line without its line end
  ByteRange indent;
  ByteRange word;
  ByteRange value;
  ByteRange stored;
  uint64_t read_end = 0;
  ScanEnd end = ScanEnd::kNone;
  std::string text;  // the stored bytes
  bool operator==(const BlockValue&) const = default;
};

// An area block: from its header to its End line, or to the end of the
// file when it has none (a header inside it is an unknown statement, and
// the lines after it belong to it).
struct ScannedBlock {
  Dialect dialect = Dialect::kMaximus3;  // of its header's keyword
  AreaKind area_kind = AreaKind::kFile;
  long header_line = 0;
  long end_line = 0;     // 0: the block has no End line
  ByteRange bytes;       // from its header's first byte to after its last line's line end
  std::string division;  // the open divisions' names joined by ".", empty outside one
  std::string name;      // the header value's first word (HeaderName)
  BlockValue header;
  // Every line of each keyword in block order, indexed by KeywordId (the
  // header's slot stays empty); more than one is a doubled keyword.
  std::vector<std::vector<BlockValue>> lines;
  long last_line = 0;  // its last line: the End line, or the file's last
  const ControlKind& kind() const { return KindOf(area_kind, dialect); }
  const std::vector<BlockValue>& LinesOf(KeywordId keyword) const;
  // The name Maximus gives the area: "DIVISION.NAME" inside a division.
  std::string FullName() const {
    std::string full;
    FullNameInto(full);
    return full;
  }
  // The same, into out: its room is used again.
  void FullNameInto(std::string& out) const {
    out.assign(division);
    if (!division.empty()) out += '.';
    out += name;
  }
  bool operator==(const ScannedBlock&) const = default;
};

// Where a scan stands at a line's start outside any block: all that the
// lines before leave for the lines after. A scanner started there reads the
// rest of the file as one that read every line before it.
struct ScanPoint {
  uint64_t offset = 0;  // of the line's first byte
  long number = 0;      // lines before it
  std::optional<AreaKind> kind = std::nullopt;
  Dialect dialect = Dialect::kMaximus3;  // the file's: as asked, then its first header's
  bool dialect_known = false;            // a header has given it
  std::optional<uint64_t> first_ctrl_z = std::nullopt;  // the file's first Ctrl-Z, once seen
  bool stopped = false;                                 // Maximus 2: reading stopped there
  std::string division = {};                            // as Scanner::division gives
  std::vector<size_t> cuts = {};                        // division's size before each name it holds
  long depth = 0;
  bool operator==(const ScanPoint&) const = default;
};

// How a file is read: in dialect until its first header, then in that
// header's (Maximus 2 stops at the first Ctrl-Z, Maximus 3 reads on); as a
// control file of which kind of area (none: the kind of its first
// header or division line; before one, lines read as file areas' lines).
struct ScanOptions {
  Dialect dialect = Dialect::kMaximus3;
  std::optional<AreaKind> kind = AreaKind::kFile;
  // Whether a block handed over holds its keyword lines; without them a
  // scan of many blocks copies only their names.
  bool block_lines = true;
  // Where the bytes read begin in the file, when not at its start: the
  // dialect and kind are then the point's.
  std::optional<ScanPoint> from = std::nullopt;
  // Whether the bytes read end the file: a block open at their end is then
  // handed over as one without an End line. Otherwise it stays open.
  bool to_file_end = true;
};

// One pass over a control file's raw bytes. Next yields every line in order
// (top-level ones, comments and empty lines included) with its class; a
// block is handed to on_block when it closes (at its End line, or at the end
// of the file). Memory holds one buffer, the head of one line, the open
// divisions' names (at most kScanHeadBytes of them) and, only with an
// on_block, the open block.
class Scanner {
 public:
  // Reads up to size bytes into buf; returns the count, 0 at the end.
  // Throws FatalError on a read error.
  using ReadFn = std::function<size_t(char* buf, size_t size)>;
  // May take the block's contents: the scanner starts the next one afresh.
  using BlockFn = std::function<void(ScannedBlock& block)>;

  explicit Scanner(ReadFn read, BlockFn on_block = nullptr, ScanOptions options = {});
  // A scanner over text held in memory, which must outlive it.
  static Scanner FromString(std::string_view text, BlockFn on_block = nullptr,
                            ScanOptions options = {});
  ~Scanner();
  Scanner(Scanner&&) noexcept;
  Scanner& operator=(Scanner&&) noexcept;

  // The next line; false at the end of the file (the open block, if any,
  // has then been handed over).
  bool Next(ScannedLine& line);
  // Reads the rest of the file for its blocks alone, handing each to
  // on_block: the lines are read as Next reads them but not handed out.
  void Run();
  // The names of the divisions open after the last line read, joined by
  // "." (as far as kScanHeadBytes of them); empty outside a division.
  const std::string& division() const;
  // How many divisions are open after the last line read.
  long depth() const;
  // Where the scan stands after the last line read; none inside a block.
  std::optional<ScanPoint> Point() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every block of text, in file order (text held whole in memory: a file
// being edited).
std::vector<ScannedBlock> ScanBlocks(std::string_view text, ScanOptions options = {});

// A ReadFn over text, which must outlive it, handing out at most most
// bytes a call.
Scanner::ReadFn ReadFromString(std::string_view text, size_t most = SIZE_MAX);

// The value Maximus stores for line, a line of row's keyword: its stored
// bytes, and for a directory a "/" appended where it lacks one, or "/"
// alone where only blanks and tabs follow the keyword (empty where nothing
// does).
std::string StoredText(const KeywordRow& row, const BlockValue& line);
// The same, appended to out.
void AppendStoredText(std::string& out, const KeywordRow& row, const BlockValue& line);

// The area name a header line gives: the first word of its value, as far
// as the line's head holds it. Maximus keeps only that word.
std::string_view HeaderName(const ScannedLine& header);

// A line's first word and the word's class as the listings colour it, for
// text (the first bytes of a line): by the keyword rows of both dialects'
// file areas, any "End" line ending a block; a comment where ";" or "%"
// comes first, after blanks and tabs.
LineClass ListedClassOf(std::string_view text, AreaKind kind = AreaKind::kFile);
// How many of a line's first bytes ListedClassOf needs: the longest word it
// knows, with the blanks before it not counted.
inline constexpr size_t kListedClassBytes = 16;

}  // namespace varnock

#endif  // VARNOCK_AREAS_SCANNER_H_
