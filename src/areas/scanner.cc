#include "areas/scanner.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/fatal_error.h"

namespace varnock {
namespace {

// The buffer starts small, for the many small files, and grows while
// reads fill it.
constexpr size_t kFirstBufferSize = 4 * 1024;
constexpr size_t kBufferSize = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool BeginsComment(char c) { return c == ';' || c == '%'; }

// Where the scan of a line stands: in the blanks before its first word, in
// that word, in the blanks after it, in its value, or past the value's end
// (a comment begun in it, or a comment line).
enum class Phase { kIndent, kWord, kGap, kValue, kDone, kComment };

// The ranges of one line, followed byte by byte, as offsets from the
// line's first byte; only the ranges are kept, so any length works.
class LineRanges {
 public:
  // Follows the count bytes at bytes, the first of them at offset at of
  // the line; a phase passes over its run of bytes in one loop.
  void Feed(const char* bytes, size_t count, uint64_t at) {
    // The phase is kept in a local while the bytes are followed: the
    // compiler cannot tell that the bytes do not overlap this object.
    Phase phase = phase_;
    size_t i = 0;
    while (i < count && phase != Phase::kDone && phase != Phase::kComment) {
      switch (phase) {
        case Phase::kIndent:
          while (i < count && IsBlank(bytes[i])) ++i;
          if (i == count) break;
          indent_end_ = word_begin_ = at + i;
          phase = BeginsComment(bytes[i]) ? Phase::kComment : Phase::kWord;
          ++i;
          break;
        case Phase::kWord:
          while (i < count && !IsBlank(bytes[i])) ++i;
          if (i == count) break;
          word_end_ = at + i;
          phase = Phase::kGap;
          ++i;
          break;
        case Phase::kGap:
          while (i < count && IsBlank(bytes[i])) ++i;
          if (i == count) break;
          value_begin_ = value_end_ = at + i;
          phase = BeginsComment(bytes[i]) ? Phase::kDone : Phase::kValue;
          if (phase == Phase::kValue) value_end_ = at + i + 1;
          ++i;
          break;
        case Phase::kValue: {
          // The value runs to a comment or the end of these bytes; its end
          // is its last byte that is no blank.
          const std::string_view rest(bytes + i, count - i);
          const size_t stop = std::min(rest.find(';'), rest.find('%'));
          size_t last = std::min(stop, rest.size());
          while (last > 0 && IsBlank(rest[last - 1])) --last;
          if (last > 0) value_end_ = at + i + last;
          if (stop != std::string_view::npos) phase = Phase::kDone;
          i = count;
          break;
        }
        case Phase::kDone:
        case Phase::kComment:
          break;
      }
    }
    phase_ = phase;
  }

  // Fills line's ranges, for a line of length bytes from begin.
  void Finish(uint64_t begin, uint64_t length, ScannedLine& line) {
    if (phase_ == Phase::kIndent) indent_end_ = word_begin_ = length;
    if (phase_ == Phase::kIndent || phase_ == Phase::kComment) word_end_ = word_begin_;
    if (phase_ == Phase::kWord) word_end_ = length;
    if (phase_ == Phase::kIndent || phase_ == Phase::kComment) {
      value_begin_ = value_end_ = word_end_;
    } else if (phase_ == Phase::kWord || phase_ == Phase::kGap) {
      value_begin_ = value_end_ = length;
    }
    line.indent = {begin, begin + indent_end_};
    line.word = {begin + word_begin_, begin + word_end_};
    line.value = {begin + value_begin_, begin + value_end_};
  }

  bool comment() const { return phase_ == Phase::kComment; }

 private:
  Phase phase_ = Phase::kIndent;
  uint64_t indent_end_ = 0;
  uint64_t word_begin_ = 0;
  uint64_t word_end_ = 0;
  uint64_t value_begin_ = 0;
  uint64_t value_end_ = 0;
};

ScanClass ClassOf(Keyword keyword, bool in_block) {
  switch (keyword) {
    case Keyword::kArea: return ScanClass::kHeader;
    case Keyword::kAccess:
    case Keyword::kInfo:
    case Keyword::kDownload:
    case Keyword::kUpload: return in_block ? ScanClass::kValue : ScanClass::kOther;
    case Keyword::kAreaOther: return in_block ? ScanClass::kKeyword : ScanClass::kOther;
    case Keyword::kEnd: return in_block ? ScanClass::kEnd : ScanClass::kOther;
    case Keyword::kDivisionBegin:
      return in_block ? ScanClass::kOther : ScanClass::kDivisionBegin;
    case Keyword::kDivisionEnd: return in_block ? ScanClass::kOther : ScanClass::kDivisionEnd;
    case Keyword::kUnknown: return ScanClass::kOther;
  }
  return ScanClass::kOther;
}

BlockValue ValueOf(const ScannedLine& line) {
  return {line.number, line.bytes, line.indent,
          line.word,   line.value, line.end,
          std::string(line.Text(line.value))};
}

std::vector<BlockValue>* ValuesOf(ScannedBlock& block, Keyword keyword) {
  switch (keyword) {
    case Keyword::kAccess: return &block.access;
    case Keyword::kInfo: return &block.info;
    case Keyword::kDownload: return &block.download;
    case Keyword::kUpload: return &block.upload;
    default: return nullptr;
  }
}

}  // namespace

std::string_view ScannedLine::Text(ByteRange range) const {
  const uint64_t head_end = bytes.begin + head.size();
  if (range.begin >= head_end || range.begin < bytes.begin) return {};
  return std::string_view(head).substr(range.begin - bytes.begin,
                                       std::min(range.end, head_end) - range.begin);
}

std::string_view HeaderName(const ScannedLine& header) {
  const std::string_view value = header.Text(header.value);
  return value.substr(0, std::min(value.find(' '), value.find('\t')));
}

// The reading of lines from the buffer, and what the lines so far leave
// open: a block, divisions.
struct Scanner::State {
  ReadFn read;
  BlockFn on_block;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t pos = 0;
  size_t end = 0;
  bool eof = false;
  uint64_t offset = 0;  // of the next byte not yet taken
  long number = 0;
  // A CR at the end of the bytes read so far: it belongs to the line's
  // end if an LF follows.
  bool held_cr = false;
  LineRanges ranges;
  uint64_t length = 0;  // of the line being read

  bool in_block = false;
  Dialect block_dialect = Dialect::kMaximus3;
  ScannedBlock block;  // filled only with an on_block
  std::string division;
  long depth = 0;             // open divisions
  std::vector<size_t> cuts;   // division's size before each name it holds

  bool Fill();
  bool ReadLine(ScannedLine& line);
  void Take(const char* bytes, size_t count, ScannedLine& line);
  void EndLine(ScanEnd how, ScannedLine& line);
  void Classify(ScannedLine& line) const;
  void Place(const ScannedLine& line);
  void Open(const ScannedLine& line);
  void ClearBlock();
  void Close(uint64_t end_offset);
  void BeginDivision(std::string_view name);
  void EndDivision();
};

bool Scanner::State::Fill() {
  if (eof) return false;
  if (capacity == 0 || (end == capacity && capacity < kBufferSize)) {
    capacity = capacity == 0 ? kFirstBufferSize : kBufferSize;
    buffer = std::make_unique_for_overwrite<char[]>(capacity);
  }
  pos = 0;
  end = std::min(read(buffer.get(), capacity), capacity);
  eof = end == 0;
  return !eof;
}

void Scanner::State::Take(const char* bytes, size_t count, ScannedLine& line) {
  if (line.head.size() < kScanHeadBytes) {
    line.head.append(bytes, std::min(count, kScanHeadBytes - line.head.size()));
  }
  ranges.Feed(bytes, count, length);
  length += count;
}

void Scanner::State::EndLine(ScanEnd how, ScannedLine& line) {
  line.end = how;
  line.bytes.end = line.bytes.begin + length;
  line.next = offset;
  ranges.Finish(line.bytes.begin, length, line);
}

bool Scanner::State::ReadLine(ScannedLine& line) {
  line.head.clear();
  line.bytes.begin = offset;
  ranges = LineRanges();
  length = 0;
  bool any = false;
  static constexpr char kCr = '\r';
  while (pos < end || Fill()) {
    any = true;
    const char* start = buffer.get() + pos;
    if (held_cr) {
      held_cr = false;
      ++offset;
      if (*start == '\n') {
        ++pos, ++offset;
        EndLine(ScanEnd::kCrLf, line);
        return true;
      }
      Take(&kCr, 1, line);
    }
    const size_t count = end - pos;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', count));
    const size_t taken = lf ? static_cast<size_t>(lf - start) : count;
    const bool cr = taken > 0 && start[taken - 1] == '\r';
    Take(start, taken - cr, line);
    pos += taken + (lf != nullptr);
    offset += taken + (lf != nullptr);
    if (lf) {
      EndLine(cr ? ScanEnd::kCrLf : ScanEnd::kLf, line);
      return true;
    }
    held_cr = cr;
    if (cr) --offset;  // counted when it is taken
  }
  if (held_cr) {
    held_cr = false;
    ++offset;
    Take(&kCr, 1, line);
  }
  if (!any) return false;
  EndLine(ScanEnd::kNone, line);
  return true;
}

void Scanner::State::Classify(ScannedLine& line) const {
  line.dialect = in_block ? block_dialect : Dialect::kMaximus3;
  line.keyword = Keyword::kUnknown;
  if (ranges.comment() || line.word.empty()) {
    line.line_class = ranges.comment() ? ScanClass::kComment : ScanClass::kEmpty;
    return;
  }
  const KeywordLine words = {line.Text(line.word), line.Text(line.value)};
  const Dialect other = OtherDialect(line.dialect);
  line.keyword = KeywordOf(words, line.dialect);
  // A header of either dialect begins a block; outside one a word of
  // Maximus 2 alone is read as Maximus 2's.
  const Keyword other_keyword =
      line.keyword == Keyword::kUnknown ? KeywordOf(words, other) : Keyword::kUnknown;
  if (line.keyword == Keyword::kUnknown &&
      (!in_block || other_keyword == Keyword::kArea)) {
    line.keyword = other_keyword;
    if (other_keyword != Keyword::kUnknown) line.dialect = other;
  }
  line.line_class = ClassOf(line.keyword, in_block);
}

void Scanner::State::Open(const ScannedLine& line) {
  in_block = true;
  block_dialect = line.dialect;
  if (!on_block) return;
  ClearBlock();
  block.dialect = line.dialect;
  block.header_line = line.number;
  block.bytes.begin = line.bytes.begin;
  block.division = division;
  block.name = HeaderName(line);
  block.header = ValueOf(line);
  block.last_line = line.number;
}

// Empties the block for the next one, keeping what its vectors and texts
// hold room for, so that a scan of many blocks does not allocate afresh for
// each.
void Scanner::State::ClearBlock() {
  block.end_line = 0;
  block.bytes = {};
  block.division.clear();
  block.name.clear();
  block.other_keyword = BlockValue();
  for (std::vector<BlockValue>* values : {&block.access, &block.info, &block.download, &block.upload}) {
    values->clear();
  }
}

void Scanner::State::Close(uint64_t end_offset) {
  if (!in_block) return;
  in_block = false;
  if (!on_block) return;
  block.bytes.end = end_offset;
  on_block(block);
}

void Scanner::State::BeginDivision(std::string_view name) {
  ++depth;
  if (division.size() >= kScanHeadBytes) return;
  cuts.push_back(division.size());
  if (!division.empty()) division += '.';
  division += name;
}

void Scanner::State::EndDivision() {
  if (depth == 0) return;
  if (cuts.size() == static_cast<size_t>(depth)) {
    division.resize(cuts.back());
    cuts.pop_back();
  }
  --depth;
}

void Scanner::State::Place(const ScannedLine& line) {
  if (line.line_class == ScanClass::kHeader) {
    Close(line.bytes.begin);
    Open(line);
    return;
  }
  if (in_block) {
    if (on_block) {
      block.last_line = line.number;
      if (line.line_class == ScanClass::kValue) ValuesOf(block, line.keyword)->push_back(ValueOf(line));
      if (line.line_class == ScanClass::kKeyword && block.other_keyword.line == 0) {
        block.other_keyword = ValueOf(line);
      }
      if (line.line_class == ScanClass::kEnd) block.end_line = line.number;
    }
    if (line.line_class == ScanClass::kEnd) Close(line.next);
    return;
  }
  if (line.line_class == ScanClass::kDivisionBegin) BeginDivision(HeaderName(line));
  if (line.line_class == ScanClass::kDivisionEnd) EndDivision();
}

Scanner::Scanner(ReadFn read, BlockFn on_block) : state_(std::make_unique<State>()) {
  state_->read = std::move(read);
  state_->on_block = std::move(on_block);
}

Scanner Scanner::FromString(std::string_view text, BlockFn on_block) {
  return Scanner(ReadFromString(text), std::move(on_block));
}

Scanner::~Scanner() = default;
Scanner::Scanner(Scanner&&) noexcept = default;
Scanner& Scanner::operator=(Scanner&&) noexcept = default;

bool Scanner::Next(ScannedLine& line) {
  try {
    if (!state_->ReadLine(line)) {
      state_->Close(state_->offset);
      return false;
    }
    line.number = ++state_->number;
    state_->Classify(line);
    state_->Place(line);
    return true;
  } catch (const std::bad_alloc&) {
    throw FatalError(error::kOutOfMemory);
  }
}

const std::string& Scanner::division() const { return state_->division; }

std::vector<ScannedBlock> ScanBlocks(std::string_view text) {
  std::vector<ScannedBlock> blocks;
  Scanner scanner = Scanner::FromString(
      text, [&blocks](ScannedBlock& block) { blocks.push_back(std::move(block)); });
  ScannedLine line;
  while (scanner.Next(line)) {
  }
  return blocks;
}

Scanner::ReadFn ReadFromString(std::string_view text, size_t most) {
  return [text, most, offset = size_t{0}](char* buf, size_t size) mutable {
    const size_t count = std::min({size, most, text.size() - offset});
    // An empty view may have no data at all, which memcpy must not be given.
    if (count == 0) return count;
    std::memcpy(buf, text.data() + offset, count);
    offset += count;
    return count;
  };
}

}  // namespace varnock
