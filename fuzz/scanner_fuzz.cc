// Properties of the control-file scanner on any input: the lines tile the
// input (every byte belongs to exactly one line or its line end), numbered
// from 1; each line's ranges nest inside its statement, the piece Maximus
// reads, and hold what they promise (blanks before the word, words without
// blanks, a value without blanks at its ends, in a block no comment in it,
// no NUL anywhere, the stored value the value and at most blanks after it);
// the head is the line's first bytes; the blocks lie in the file in order,
// each from a header to its End or to the end of the file; reads of any
// size give the same lines and blocks as one read of the whole input, in
// either dialect and of either kind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/chunked_scan.h"
#include "areas/scanner.h"
#include "check.h"

namespace {

using varnock::ByteRange;
using varnock::ScanClass;
using varnock::ScanEnd;
using varnock::ScannedBlock;
using varnock::ScannedLine;
using varnock::fuzz::Check;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool BeginsComment(char c) { return c == ';' || c == '%'; }

bool Within(ByteRange inner, ByteRange outer) {
  return inner.begin <= inner.end && outer.begin <= inner.begin && inner.end <= outer.end;
}

std::string_view Bytes(std::string_view input, ByteRange range) {
  return input.substr(range.begin, range.size());
}

// Whether every byte of text passes test, or none does: loops of the
// untraced checks' own, where std::all_of would be a traced call a byte.
VARNOCK_UNTRACED bool All(std::string_view text, bool (*test)(char)) {
  for (const char c : text) {
    if (!test(c)) return false;
  }
  return true;
}

VARNOCK_UNTRACED bool None(std::string_view text, bool (*test)(char)) {
  for (const char c : text) {
    if (test(c)) return false;
  }
  return true;
}

VARNOCK_UNTRACED void CheckEnd(std::string_view input, const ScannedLine& line) {
  const uint64_t end = line.bytes.end;
  switch (line.end) {
    case ScanEnd::kNone:
      Check(end == input.size() && line.next == end);
      break;
    case ScanEnd::kLf:
      Check(line.next == end + 1 && input[end] == '\n');
      Check(line.bytes.empty() || input[end - 1] != '\r');
      break;
    case ScanEnd::kCrLf:
      Check(line.next == end + 2 && input[end] == '\r' && input[end + 1] == '\n');
      break;
  }
}

VARNOCK_UNTRACED void CheckRanges(std::string_view input, const ScannedLine& line) {
  const size_t piece = line.in_block ? varnock::kBlockPiece : varnock::kTopPiece;
  const ByteRange statement = {line.bytes.begin, line.read_end};
  Check(line.read_end <= line.bytes.begin + std::min<uint64_t>(line.length(), piece));
  Check(Within(line.indent, statement) && line.indent.begin == line.bytes.begin);
  Check(Within(line.word, statement) && line.word.begin == line.indent.end);
  Check(Within(line.value, statement) && line.value.begin >= line.word.end);
  Check(Within(line.stored, statement) && line.stored.begin == line.value.begin);
  Check(line.stored.end >= line.value.end);
  Check(All(Bytes(input, line.indent), IsBlank));
  const std::string_view word = Bytes(input, line.word);
  const std::string_view value = Bytes(input, line.value);
  const std::string_view read = Bytes(input, statement);
  Check(None(word, IsBlank));
  Check(read.find('\0') == std::string_view::npos);
  if (line.in_block) Check(None(read, BeginsComment));
  Check(value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
  Check(All(Bytes(input, {line.value.end, line.stored.end}), IsBlank));
  // The words after the first: the value's, and before it a qualifier's
  // ("Renum Max 700": the value follows "Max").
  for (const ByteRange& arg : line.args) {
    Check(Within(arg, {line.word.end, line.read_end}) && !arg.empty());
    const std::string_view text = Bytes(input, arg);
    Check(None(text, IsBlank));
  }
  if (line.line_class == ScanClass::kEmpty) Check(word.empty());
  if (line.line_class == ScanClass::kComment && line.in_block) {
    Check(word.empty() && line.stop == varnock::ReadStop::kComment);
  }
  if (!word.empty()) {
    // Blanks up to the value, or to a qualifier and from it to the value.
    const bool qualified =
        line.line_class == ScanClass::kKeyword &&
        !varnock::KindOf(line.area_kind, line.dialect)[line.keyword].qualifier.empty() &&
        !line.args.empty() && line.value.begin >= line.args[0].end;
    if (qualified) {
      Check(All(Bytes(input, {line.word.end, line.args[0].begin}), IsBlank));
      Check(All(Bytes(input, {line.args[0].end, line.value.begin}), IsBlank));
    } else {
      Check(All(Bytes(input, {line.word.end, line.value.begin}), IsBlank));
    }
    Check(All(Bytes(input, {line.value.end, line.read_end}), IsBlank));
  }
}

// Untraced, as what it calls: the checks walk every byte of every line, and
// the coverage calls at each comparison cost more than the checks and tell
// the fuzzer nothing of the scanner.
VARNOCK_UNTRACED void CheckLines(std::string_view input, const std::vector<ScannedLine>& lines) {
  uint64_t at = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ScannedLine& line = lines[i];
    Check(line.number == static_cast<long>(i + 1) && line.bytes.begin == at);
    Check(line.bytes.end <= input.size());
    const std::string_view bytes = Bytes(input, line.bytes);
    Check(bytes.find('\n') == std::string_view::npos);
    Check(line.head == bytes.substr(0, varnock::kScanHeadBytes));
    CheckEnd(input, line);
    CheckRanges(input, line);
    at = line.next;
  }
  Check(at == input.size());
}

void CheckBlocks(const std::vector<ScannedBlock>& blocks, const std::vector<ScannedLine>& lines) {
  uint64_t after = 0;
  for (const ScannedBlock& block : blocks) {
    Check(block.last_line >= block.header_line);
    const ScannedLine& header = lines[block.header_line - 1];
    Check(header.line_class == ScanClass::kHeader && header.dialect == block.dialect &&
          header.area_kind == block.area_kind);
    Check(block.name == varnock::HeaderName(header));
    Check(block.bytes.begin == header.bytes.begin && block.bytes.begin >= after);
    for (long number = block.header_line + 1; number <= block.last_line; ++number) {
      Check(lines[number - 1].line_class != ScanClass::kHeader);
    }
    const ScannedLine& last = lines[block.last_line - 1];
    Check(block.bytes.end == last.next);
    Check(block.end_line == 0
              ? last.line_class != ScanClass::kEnd
              : block.end_line == last.number && last.line_class == ScanClass::kEnd);
    // Without an End, the block runs to the end of what is read: every
    // line after it lies past the end (Maximus 2's first Ctrl-Z).
    if (block.end_line == 0) {
      for (size_t i = static_cast<size_t>(last.number); i < lines.size(); ++i) {
        Check(lines[i].line_class == ScanClass::kPastEnd);
      }
    }
    after = block.bytes.end;
  }
}

// The lines of a scan, in a vector that keeps their buffers from one input
// to the next.
void Scan(varnock::Scanner& scanner, std::vector<ScannedLine>& lines) {
  size_t count = 0;
  for (;;) {
    if (count == lines.size()) lines.emplace_back();
    if (!scanner.Next(lines[count])) break;
    ++count;
  }
  lines.resize(count);
}

// Another scan's blocks against those of the first, compared as they come.
struct SameBlocks {
  const std::vector<ScannedBlock>& blocks;
  size_t count = 0;
  bool alike = true;

  void Take(const ScannedBlock& block) {
    alike = alike && count < blocks.size() && block == blocks[count];
    ++count;
  }
  bool All() const { return alike && count == blocks.size(); }
};

// The same scan of the whole input at once gives the same lines, compared
// as they come.
void CheckWholeScan(std::string_view input, const varnock::ScanOptions& options,
                    const std::vector<ScannedLine>& lines,
                    const std::vector<ScannedBlock>& blocks) {
  size_t count = 0;
  SameBlocks same{blocks};
  varnock::Scanner whole = varnock::Scanner::FromString(
      input, [&](const ScannedBlock& block) { same.Take(block); }, options);
  static ScannedLine line;
  while (whole.Next(line)) {
    Check(count < lines.size() && line == lines[count]);
    ++count;
  }
  Check(count == lines.size() && same.All());
}

// A scan for the blocks alone (Scanner::Run), of the whole input at once,
// hands over the same blocks as the line by line scan.
void CheckRunBlocks(std::string_view input, const varnock::ScanOptions& options,
                    const std::vector<ScannedBlock>& blocks) {
  SameBlocks same{blocks};
  varnock::Scanner run = varnock::Scanner::FromString(
      input, [&](const ScannedBlock& block) { same.Take(block); }, options);
  run.Run();
  Check(same.All());
}

// A scan in chunks of a few bytes (on this thread, each chunk from the
// point where it is assumed to start, scanned again where that is wrong)
// hands on a text for each block of the line by line scan, in order, made
// from a block equal to it.
void CheckChunkedScan(std::string_view input, const varnock::ScanOptions& options,
                      const std::vector<ScannedBlock>& blocks, size_t chunk_bytes) {
  const varnock::BlockTextFn format = [&blocks](const ScannedBlock& block, std::string& text) {
    const auto at = std::lower_bound(blocks.begin(), blocks.end(), block.header_line,
                                     [](const ScannedBlock& each, long line) {
                                       return each.header_line < line;
                                     });
    text += at != blocks.end() && *at == block ? '=' : '!';
    text += std::to_string(block.header_line);
    text += '\n';
  };
  static std::string want;
  static std::string got;
  want.clear();
  got.clear();
  for (const ScannedBlock& block : blocks) want += "=" + std::to_string(block.header_line) + "\n";
  varnock::ScanInChunks(
      varnock::ReadFromString(input), options, format, [](std::string_view text) { got += text; },
      varnock::ChunkOptions{.chunk_bytes = chunk_bytes, .workers = 0});
  Check(got == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The read size from the input's hash: in a quarter of the runs reads of
  // 1 to 8 bytes, which cost the most, else the whole input at once. The
  // dialect and the kind from the first byte, which the file keeps.
  const uint32_t hash = varnock::fuzz::InputHash(data, size);
  const bool piecewise = (hash & 3) == 0;
  const size_t most = piecewise ? 1 + (hash >> 2) % 8 : size + 1;
  const uint8_t first = size > 0 ? data[0] : 0;
  varnock::ScanOptions options;
  options.dialect = (first & 16) != 0 ? varnock::Dialect::kMaximus2 : varnock::Dialect::kMaximus3;
  if ((first & 32) != 0) options.kind = varnock::AreaKind::kMessage;
  if ((first & 64) != 0) options.kind = std::nullopt;
  static std::vector<ScannedBlock> blocks;
  static std::vector<ScannedLine> lines;
  blocks.clear();
  varnock::Scanner streamed(
      varnock::ReadFromString(input, most),
      [](ScannedBlock& block) { blocks.push_back(std::move(block)); }, options);
  Scan(streamed, lines);
  CheckLines(input, lines);
  CheckBlocks(blocks, lines);
  // Then one more scan to compare: in a sixteenth of the runs (by the hash,
  // which also gives the size) one in chunks of 1 to 128 bytes, each chunk a
  // scanner of its own; where the top bit of the first byte is set, the
  // scan for blocks alone of the whole input; else, after reads in pieces,
  // the scan of the whole input at once (after a read of the whole input
  // the same scan would compare it with itself).
  if ((hash >> 28) == 15) {
    CheckChunkedScan(input, options, blocks, 1 + (hash >> 16) % 128);
  } else if ((first & 128) != 0) {
    CheckRunBlocks(input, options, blocks);
  } else if (most <= size) {
    CheckWholeScan(input, options, lines, blocks);
  }
  // The blocks' texts go now, not at the next run: a run that ends with more
  // allocated than it began with is run again by libFuzzer to look for a
  // leak, which had cost a seventh of the time.
  blocks.clear();
  return 0;
}
