#include "areas/check_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "areas/area_rules.h"
#include "base/text.h"

namespace varnock {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// What Maximus reads of the line: its statement, from its first byte.
std::string_view Statement(const ScannedLine& line) {
  return line.Text({line.bytes.begin, line.read_end});
}

bool HasCtrlZ(std::string_view text) { return text.find(kCtrlZ) != std::string_view::npos; }

std::string Hex(char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
  return hex;
}

}  // namespace

void ByteCheck::Settle(AreaKind kind) {
  kind_ = kind;
  if (kind == AreaKind::kMessage) dialect_ = Dialect::kMaximus3;
}

std::optional<std::pair<AreaKind, Dialect>> ByteCheck::HeaderOf(std::string_view word) const {
  for (const AreaKind kind : {AreaKind::kFile, AreaKind::kMessage}) {
    if (kind_ && *kind_ != kind) continue;
    for (const Dialect dialect : {Dialect::kMaximus3, Dialect::kMaximus2}) {
      if (KindOf(kind, dialect).Find(word) == kNameKeyword) return std::pair(kind, dialect);
    }
  }
  return std::nullopt;
}

Scanner::ReadFn ByteWatch::Watch(Scanner::ReadFn read) {
  return [this, read = std::move(read)](char* buf, size_t size) {
    const size_t count = read(buf, size);
    Feed(std::string_view(buf, std::min(count, size)));
    return count;
  };
}

void ByteWatch::Feed(std::string_view bytes) {
  search_.Feed(bytes);
  for (size_t at = bytes.size(); at > 0; --at) {
    if (!IsPadding(bytes[at - 1])) {
      text_end_ = fed_ + at;
      break;
    }
  }
  fed_ += bytes.size();
}

bool ByteWatch::InLine(const ScannedLine& line) const {
  return search_.ctrl_z() && mark() >= line.bytes.begin && mark() < line.bytes.end;
}

void ByteCheck::Track(const ScannedLine& line) {
  ReportMarkIfText();
  if (ctrl_z_line_ == 0 && watch_.InLine(line)) ctrl_z_line_ = line.number;
  // Where the scanner reads as Maximus 2, it stops at the file's first
  // Ctrl-Z: in the line it stops in, or (a Maximus 2 header after it) in
  // the line that holds it.
  if (line.line_class == ScanClass::kPastEnd) {
    if (stopped_line_ == 0) stopped_line_ = ctrl_z_line_;
    ++unread_lines_;
  } else if (stopped_line_ == 0 && line.stop == ReadStop::kCtrlZ) {
    stopped_line_ = line.number;
  }
}

LineRead ByteCheck::Line(const ScannedLine& line, long depth) {
  if (line.line_class == ScanClass::kPastEnd || PaddingLine(line)) return LineRead::kNotRead;
  if (line.length() == 0) {
    // Inside a run of padding lines a CR LF may be padding too.
    if (line.end == ScanEnd::kCrLf && padding_line_ == 0) CrLf(line);
    return LineRead::kNotRead;
  }
  ReportPadding();
  const bool mark = line.number == 1 && line.head.starts_with(kByteOrderMark);
  if (mark) {
    // Of the kind of the header it hides, if it hides one.
    const auto header = HeaderOf(line.Text(line.word).substr(kByteOrderMark.size()));
    sink_.Report(Finding{FindingCode::kByteOrderMark,
                         Severity::kProblem,
                         line.number,
                         kNoKeyword,
                         dialect_,
                         {},
                         header ? header->first : kind_.value_or(AreaKind::kFile)},
                 line.number);
  }
  if (line.line_class != ScanClass::kComment) Nul(line);
  if (mark) return ByteOrderMark(line);
  return line.stop == ReadStop::kCtrlZ ? LineRead::kWords : CtrlZ(line, depth);
}

void ByteCheck::After(const ScannedLine& line) {
  const uint64_t length = line.length();
  if (line.in_block && length > kBlockPiece) {
    sink_.Report(LongLineFinding(line.number, static_cast<size_t>(length)), line.number);
  } else if (!line.in_block && length > kTopPiece && line.line_class != ScanClass::kEmpty) {
    sink_.Report(FindingCode::kLongTopLine, Severity::kProblem, line.number, dialect_, kNoKeyword,
                 {std::to_string(length)});
  }
  if (line.end == ScanEnd::kCrLf && !HasCtrlZ(Statement(line))) CrLf(line);
}

void ByteCheck::End() {
  ReportMarkIfText();
  // NULs up to the end of the file are padding; Maximus 2 reads up to its
  // stop only.
  const bool text_behind = stopped_line_ == 0 && watch_.text_end() > padding_begin_;
  if (text_behind) ReportPadding();
  if (stopped_line_ != 0 && watch_.text_after()) {
    sink_.Report(FindingCode::kMaximus2Stops, Severity::kProblem, stopped_line_, Dialect::kMaximus2,
                 kNoKeyword, {std::to_string(unread_lines_)});
  }
}

// A line holding nothing but padding bytes (NUL, Ctrl-Z, lone CRs), as far
// as its head shows: for Maximus 3 a line of Ctrl-Z is an unknown
// statement; NULs are padding at the end of the file, else the first line
// of NULs in a row is a problem, reported when text follows.
bool ByteCheck::PaddingLine(const ScannedLine& line) {
  const std::string_view head = line.head;
  if (head.empty() || !std::all_of(head.begin(), head.end(), IsPadding)) return false;
  if (HasCtrlZ(Statement(line))) {
    ReportPadding();
    sink_.Report(FindingCode::kCtrlZLine, Severity::kProblem, line.number, dialect_);
  } else if (head.find('\0') != std::string_view::npos && padding_line_ == 0) {
    padding_line_ = line.number;
    padding_begin_ = line.bytes.begin;
  }
  return true;
}

void ByteCheck::ReportPadding() {
  if (padding_line_ != 0) {
    sink_.Report(FindingCode::kNul, Severity::kProblem, padding_line_, dialect_);
  }
  padding_line_ = 0;
}

// An End line holding the file's first Ctrl-Z, reported once text follows
// it.
void ByteCheck::ReportMarkIfText() {
  if (mark_line_ != 0 && watch_.text_after()) {
    sink_.Report(FindingCode::kCtrlZRead, Severity::kProblem, mark_line_, dialect_);
    mark_line_ = 0;
  }
}

// A NUL that ends the statement, and the first other control byte in it
// but a tab and Ctrl-Z, before Maximus 3's end-of-file mark.
void ByteCheck::Nul(const ScannedLine& line) {
  const bool marked = watch_.InLine(line) && watch_.mark() < line.read_end;
  const uint64_t limit = marked ? watch_.mark() : line.read_end;
  if (line.stop == ReadStop::kNul && !marked) {
    sink_.Report(FindingCode::kNul, Severity::kProblem, line.number, dialect_);
  }
  const std::string_view read = line.Text({line.bytes.begin, limit});
  const size_t control = FindControl(read, [](uint8_t c) {
    return IsControl(static_cast<char>(c)) && c != '\t' && c != kCtrlZ;
  });
  if (control < read.size()) {
    sink_.Report(FindingCode::kControlByte, Severity::kProblem, line.number, dialect_, kNoKeyword,
                 {Hex(read[control])});
  }
}

// Maximus 3 reads a Ctrl-Z as an ordinary byte: in a value it stays there,
// in a word it makes another word; glued to an End line with nothing but
// padding behind it, it is a DOS end-of-file mark.
LineRead ByteCheck::CtrlZ(const ScannedLine& line, long depth) {
  if (line.line_class == ScanClass::kComment || !HasCtrlZ(Statement(line))) {
    return LineRead::kWords;
  }
  const std::string_view word = line.Text(line.word);
  if (HasCtrlZ(word)) return CtrlZWord(line, word, depth);
  if (line.line_class == ScanClass::kEnd && watch_.InLine(line) && !watch_.text_after()) {
    mark_line_ = line.number;
  } else {
    sink_.Report(FindingCode::kCtrlZRead, Severity::kProblem, line.number, dialect_);
  }
  return LineRead::kWords;
}

// A Ctrl-Z in a line's first word: a header it stands before is not seen,
// nor the block's lines; other words are unknown, and an End or a
// division end so leaves its block or division open.
LineRead ByteCheck::CtrlZWord(const ScannedLine& line, std::string_view word, long depth) {
  std::string known(word);
  known.erase(std::remove(known.begin(), known.end(), kCtrlZ), known.end());
  if (known.empty()) {
    sink_.Report(FindingCode::kCtrlZLine, Severity::kProblem, line.number, dialect_);
    return LineRead::kTaken;
  }
  if (const auto header = HeaderOf(known); header && !line.in_block && word.front() == kCtrlZ) {
    sink_.Report(Finding{FindingCode::kCtrlZBeforeHeader,
                         Severity::kProblem,
                         line.number,
                         kNoKeyword,
                         header->second,
                         {},
                         header->first},
                 line.number);
    return LineRead::kHidesBlock;
  }
  FindingCode code = FindingCode::kCtrlZKeyword;
  if (line.in_block && EqualsIgnoringCase(known, kEndWord)) {
    code = FindingCode::kCtrlZKeywordAreaOpen;
  } else if (!line.in_block && depth > 0 &&
             EqualsIgnoringCase(
                 known, KindOf(kind_.value_or(AreaKind::kFile), Dialect::kMaximus3).division_end)) {
    code = FindingCode::kCtrlZKeywordDivisionOpen;
  }
  sink_.Report(code, Severity::kProblem, line.number, dialect_, kNoKeyword, {known});
  return LineRead::kTaken;
}

// The line the mark begins: Maximus reads the mark as part of its first
// word, so a header there is not seen, and the mark's finding says all.
LineRead ByteCheck::ByteOrderMark(const ScannedLine& line) {
  const std::string_view word = line.Text(line.word).substr(kByteOrderMark.size());
  return HeaderOf(word) ? LineRead::kHidesBlock : LineRead::kTaken;
}

void ByteCheck::CrLf(const ScannedLine& line) {
  if (crlf_) return;
  crlf_ = true;
  if (dialect_ == Dialect::kMaximus3) {
    sink_.Report(FindingCode::kCrLf, Severity::kProblem, line.number, dialect_);
  }
}

}  // namespace varnock
