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

#include "areas/grammar.h"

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

// What a line is in the grammar of either dialect.
enum class ScanClass {
  kHeader,         // "Area NAME" or "FileArea NAME": begins a block
  kValue,          // an access, description, download or upload line of a block
  kKeyword,        // another keyword line inside a block ("Type", "Barricade", ...)
  kEnd,            // the End line of the open block
  kDivisionBegin,  // "FileDivisionBegin NAME", outside a block
  kDivisionEnd,
  kComment,        // ";" or "%" first, after blanks and tabs
  kEmpty,          // nothing but blanks and tabs
  kOther,          // anything else: an unknown keyword, an End outside a block...
};

// One line of a control file as Maximus 3 reads it: a line ends at LF; a CR
// right before the LF is part of the line's end; NUL, Ctrl-Z, a lone CR and
// every other byte stay in the line.
struct ScannedLine {
  long number = 0;     // counted by LF, from 1
  ByteRange bytes;     // the line without its line end
  ScanEnd end = ScanEnd::kNone;
  uint64_t next = 0;   // offset of the next line: after the line end
  ScanClass line_class = ScanClass::kOther;
  // The first word's meaning in the dialect it is read in: that of the open
  // block inside one, else the one whose word it is (Maximus 3 for a word of
  // both, such as "Download" outside a block).
  Keyword keyword = Keyword::kUnknown;
  Dialect dialect = Dialect::kMaximus3;
  ByteRange indent;    // the blanks and tabs before the first word
  ByteRange word;      // the first word
  // The value: from the first byte after the blanks and tabs behind the
  // first word to the last byte before the line end or before a ";" or "%"
  // that begins a comment, trailing blanks and tabs not included. For a
  // header the whole rest of the line in the same way. Empty (at the
  // position where a value would begin) when there is none.
  ByteRange value;
  // The first kScanHeadBytes bytes of the line; the rest of a longer line
  // is scanned but not kept, so memory is bounded per line.
  std::string head;
  uint64_t length() const { return bytes.size(); }
  // The text of range as far as head holds it; the returned view is shorter
  // than range when the range runs past head.
  std::string_view Text(ByteRange range) const;
  bool HeadHoldsAll(ByteRange range) const { return range.end <= bytes.begin + head.size(); }
  bool operator==(const ScannedLine&) const = default;
};

constexpr size_t kScanHeadBytes = 4096;

// One value line of a block: where it is and its text (as far as the line's
// head holds it).
struct BlockValue {
  long line = 0;
  ByteRange bytes;   // the whole line without its line end
  ByteRange indent;
  ByteRange word;
  ByteRange value;
  ScanEnd end = ScanEnd::kNone;
  std::string text;  // the value's bytes
  bool operator==(const BlockValue&) const = default;
};

// An area block: from its header to its End line (or to the line before the
// next header, or the end of the file, when it has none).
struct ScannedBlock {
  Dialect dialect = Dialect::kMaximus3;  // of its header's keyword
  long header_line = 0;
  long end_line = 0;  // 0: the block has no End line
  ByteRange bytes;    // from its header's first byte to after its last line's line end
  std::string division;  // the open divisions' names joined by ".", empty outside one
  std::string name;      // the header value's first word (HeaderName)
  BlockValue header;
  // Every line of each value keyword in block order; more than one is a
  // block with a doubled keyword.
  std::vector<BlockValue> access, info, download, upload;
  // The first line of another keyword ("Type", "FileList", ...); line 0
  // when the block has none.
  BlockValue other_keyword;
  long last_line = 0;  // its last line: the End line, or the one before the next header
  // The name Maximus gives the area: "DIVISION.NAME" inside a division.
  std::string FullName() const { return division.empty() ? name : division + "." + name; }
  bool operator==(const ScannedBlock&) const = default;
};

// One pass over a control file's raw bytes. Next yields every line in order
// (top-level ones, comments and empty lines included) with its class; a
// block is handed to on_block when it closes (at its End line, at the next
// header, or at the end of the file), before the line that closed it by a
// header is yielded. Memory holds one buffer, the head of one line, the
// open divisions' names (at most kScanHeadBytes of them) and, only with an
// on_block, the open block.
class Scanner {
 public:
  // Reads up to size bytes into buf; returns the count, 0 at the end.
  // Throws FatalError on a read error.
  using ReadFn = std::function<size_t(char* buf, size_t size)>;
  // May take the block's contents: the scanner starts the next one afresh.
  using BlockFn = std::function<void(ScannedBlock& block)>;

  explicit Scanner(ReadFn read, BlockFn on_block = nullptr);
  // A scanner over text held in memory, which must outlive it.
  static Scanner FromString(std::string_view text, BlockFn on_block = nullptr);
  ~Scanner();
  Scanner(Scanner&&) noexcept;
  Scanner& operator=(Scanner&&) noexcept;

  // The next line; false at the end of the file (the open block, if any,
  // has then been handed over).
  bool Next(ScannedLine& line);
  // The names of the divisions open after the last line read, joined by
  // "." (as far as kScanHeadBytes of them); empty outside a division.
  const std::string& division() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every block of text, in file order (text held whole in memory: a file
// being edited).
std::vector<ScannedBlock> ScanBlocks(std::string_view text);

// A ReadFn over text, which must outlive it, handing out at most most
// bytes a call.
Scanner::ReadFn ReadFromString(std::string_view text, size_t most = SIZE_MAX);

// The area name a header line gives: the first word of its value, as far
// as the line's head holds it. Maximus keeps only that word.
std::string_view HeaderName(const ScannedLine& header);

}  // namespace varnock

#endif  // VARNOCK_AREAS_SCANNER_H_
