#include "areas/control_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "areas/access_levels.h"
#include "areas/area_rules.h"
#include "areas/grammar.h"
#include "base/fatal_error.h"
#include "base/text.h"
#include "files/append.h"

namespace varnock {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr char kNulProblem[] = "line holds a NUL byte: Maximus cuts the value there";
constexpr char kCtrlZRead[] = "line holds a Ctrl-Z: Maximus 3 reads it as an ordinary byte and reads on";
constexpr char kCtrlZLine[] = "line holds only Ctrl-Z: Maximus 3 rejects it as an unknown statement";
constexpr char kEveryCaller[] = ": Maximus lets every caller in";
constexpr char kAbsent[] = ": Maximus treats the area as absent, no caller sees it";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string_view BeforeComment(std::string_view text) {
  return text.substr(0, FindAnyOf(text, ";%"));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Watches the bytes on their way to the scanner for the file's first
// Ctrl-Z and for anything but padding behind it: a Ctrl-Z with nothing
// but padding behind is a DOS end-of-file mark (the search an append
// makes for its place, CtrlZSearch).
class CtrlZWatch {
 public:
  Scanner::ReadFn Watch(Scanner::ReadFn read) {
    return [this, read = std::move(read)](char* buf, size_t size) {
      const size_t count = read(buf, size);
      search_.Feed(std::string_view(buf, std::min(count, size)));
      return count;
    };
  }

  bool InLine(const ScannedLine& line) const {
    return search_.ctrl_z() && mark() >= line.bytes.begin && mark() < line.bytes.end;
  }
  uint64_t mark() const { return static_cast<uint64_t>(search_.ctrl_z().value_or(0)); }
  // Whether text follows the mark, as far as the bytes read so far show;
  // at the end of the file, for certain.
  bool text_after() const { return search_.text_after(); }

 private:
  CtrlZSearch search_;
};

// The area names seen so far, each as Maximus compares names (its first
// 63 bytes in upper case) with the line of the first area that used it.
class NameTable {
 public:
  // The line of the first area of name; 0 when there is none, and then
  // name is entered with line.
  long FindOrAdd(std::string_view name, long line) {
    try {
      const auto [at, added] = lines_.try_emplace(AsciiUpper(name.substr(0, kMaxAreaName)), line);
      return added ? 0 : at->second;
    } catch (const std::bad_alloc&) {
      throw FatalError(error::kOutOfMemory);
    }
  }

 private:
  std::unordered_map<std::string, long> lines_;
};

std::optional<AreaField> FieldOf(Keyword keyword) {
  switch (keyword) {
    case Keyword::kAccess: return AreaField::kAccessLevel;
    case Keyword::kInfo: return AreaField::kDescription;
    case Keyword::kDownload: return AreaField::kDownloadDir;
    case Keyword::kUpload: return AreaField::kUploadDir;
    default: return std::nullopt;
  }
}

bool IsDirectory(AreaField field) {
  return field == AreaField::kDownloadDir || field == AreaField::kUploadDir;
}

// The keyword of a value line, spelled as dialect writes it.
std::string KeywordFor(AreaField field, Dialect dialect) {
  const BlockKeywords& words = KeywordsOf(dialect);
  switch (field) {
    case AreaField::kAccessLevel: return std::string(words.access);
    case AreaField::kDownloadDir: return std::string(words.download);
    case AreaField::kUploadDir: return std::string(words.upload);
    default: return std::string(words.info);
  }
}

// A word of the file for a message, cut to the length of an area name.
std::string Quoted(std::string_view word) {
  const bool cut = word.size() > kMaxAreaName;
  return "'" + std::string(word.substr(0, kMaxAreaName)) + (cut ? "...'" : "'");
}

int VersionOf(Dialect dialect) { return dialect == Dialect::kMaximus2 ? 2 : 3; }

// What a value line stores: the value up to a comment, and whether only
// blanks and tabs stand after the keyword (the value is then empty) or a
// tab stands among the blanks behind the value (a path keeps it).
struct StoredValue {
  std::string_view value;
  bool blanks_only = false;
  bool tab_after = false;
};

StoredValue StoredOf(std::string_view after_keyword) {
  const std::string_view part = BeforeComment(after_keyword);
  StoredValue stored{TrimBlanks(part)};
  stored.blanks_only = stored.value.empty() && !part.empty();
  if (!stored.value.empty()) {
    const size_t behind = static_cast<size_t>(stored.value.data() - part.data()) + stored.value.size();
    stored.tab_after = part.find('\t', behind) != std::string_view::npos;
  }
  return stored;
}

// A finding without its line.
struct Finding {
  bool warning;
  std::string message;
};

// What Maximus makes of a value line that holds nothing (only blanks when
// blanks) after keyword.
std::optional<Finding> EmptyValueFinding(AreaField field, bool blanks, const std::string& keyword) {
  if (field == AreaField::kAccessLevel) return Finding{true, keyword + " is empty" + kEveryCaller};
  if (!IsDirectory(field)) return std::nullopt;
  if (blanks) {
    return Finding{false, keyword + (field == AreaField::kDownloadDir
                                         ? " holds only blanks: Maximus uses the root directory /"
                                         : " holds only blanks: uploads go to the root directory /")};
  }
  if (field == AreaField::kDownloadDir) return Finding{false, keyword + " is empty" + kAbsent};
  return std::nullopt;  // no uploads: a read-only area
}

// What Maximus makes of a block without a line of field.
std::optional<Finding> MissingLineFinding(AreaField field, const std::string& keyword) {
  if (field == AreaField::kAccessLevel) return Finding{true, "no " + keyword + " line" + kEveryCaller};
  if (field == AreaField::kDownloadDir) return Finding{false, "no " + keyword + " line" + kAbsent};
  return std::nullopt;
}

// The control bytes of a line outside a comment: a NUL, and the first
// other one but a tab (and Ctrl-Z, which has rules of its own).
struct ByteFacts {
  bool nul = false;
  bool ctrl_z = false;
  char control = 0;
};

ByteFacts FactsOf(std::string_view bytes, size_t mark_at) {
  ByteFacts facts;
  const std::string_view read = BeforeComment(bytes);
  facts.ctrl_z = read.find(kCtrlZ) != std::string_view::npos;
  for (const char c : read.substr(0, mark_at)) {
    facts.nul |= c == '\0';
    if (facts.control == 0 && IsControl(c) && c != '\0' && c != '\t' && c != kCtrlZ) {
      facts.control = c;
    }
  }
  return facts;
}

std::string ControlProblem(char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
  return std::string("line holds a control character (") + hex + "): Maximus keeps it in the value";
}

std::string StopProblem(long unread) {
  const std::string rest = unread == 0   ? "the rest of this line is never read"
                           : unread == 1 ? "the line after it is never read"
                                         : "the " + std::to_string(unread) + " lines after it are never read";
  return "Maximus 2 stops reading here: " + rest;
}

// A line holding nothing but padding bytes: NUL, Ctrl-Z and lone CRs.
bool IsPaddingLine(std::string_view bytes) {
  return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), IsPadding);
}

// The bytes without their NULs, which the keyword and value rules pass
// over (the NUL is a finding of its own); scratch holds them when there
// are any.
std::string_view WithoutNuls(std::string_view bytes, std::string& scratch) {
  if (bytes.find('\0') == std::string_view::npos) return bytes;
  scratch.assign(bytes);
  scratch.erase(std::remove(scratch.begin(), scratch.end(), '\0'), scratch.end());
  return scratch;
}

// The findings of one control file, fed a line at a time.
class ControlCheck {
 public:
  ControlCheck(const Config& config, const CtrlZWatch& watch,
               const std::function<void(const CheckFinding&)>& report)
      : config_(config), dialect_(DialectOf(config.MAXVER)), watch_(watch), warnings_(config),
        report_(report) {}

  // line, read inside the divisions division names.
  void Line(const ScannedLine& line, std::string_view division) {
    division_ = division;
    ReportMarkIfText();
    if (stopped_line_ != 0) {
      ++unread_lines_;
      return;
    }
    std::string_view bytes = line.head;
    uint64_t length = line.length();
    if (line.number == 1 && bytes.starts_with(kByteOrderMark)) {
      Report(1, false, "line begins with a UTF-8 byte-order mark: Maximus reads it as part of the "
                       "first word");
      bytes.remove_prefix(kByteOrderMark.size());
      length -= kByteOrderMark.size();
    }
    if (dialect_ == Dialect::kMaximus2 && watch_.InLine(line)) {
      length = watch_.mark() - (line.bytes.begin + (line.length() - length));
      bytes = bytes.substr(0, length);
      stopped_line_ = line.number;
    }
    const size_t mark_at = watch_.InLine(line) ? watch_.mark() - (line.bytes.begin + (line.length() - length))
                                               : std::string_view::npos;
    Read(line.number, bytes, length, line.end, mark_at);
  }

  CheckCounts End() {
    ReportMarkIfText();
    if (stopped_line_ != 0 && watch_.text_after()) {
      Report(stopped_line_, false, StopProblem(unread_lines_));
    }
    if (area_line_ != 0) CloseArea(" before the end of the file");
    if (divisions_ == 1) {
      Report(division_line_, false,
             "FileDivisionBegin has no FileDivisionEnd before the end of the file");
    } else if (divisions_ > 1) {
      Report(division_line_, false,
             std::to_string(divisions_) +
                 " divisions begun from this line on have no FileDivisionEnd before the end "
                 "of the file");
    }
    if (dialect_ == Dialect::kMaximus2 && !seen_area_ && first_text_line_ != 0) {
      Report(first_text_line_, false,
             "file holds no Area block: Maximus 2 finds no file area in it");
    }
    return counts_;
  }

 private:
  void Report(long line, bool warning, std::string message) {
    ++(warning ? counts_.warnings : counts_.problems);
    report_(CheckFinding{line, warning, std::move(message)});
  }

  // A line of length bytes, whose first ones are bytes; mark_at: where in
  // it the file's first Ctrl-Z is (npos: elsewhere). The bytes behind the
  // mark are judged as its padding.
  void Read(long number, std::string_view bytes, uint64_t length, ScanEnd end, size_t mark_at) {
    const bool whole = length == bytes.size();
    if (whole && IsPaddingLine(bytes)) return PaddingLine(number, bytes);
    if (length == 0) {
      // Inside a run of padding lines a CR LF may be padding too.
      if (!crlf_ && end == ScanEnd::kCrLf && padding_line_ == 0) CrLf(number);
      return;
    }
    ReportPadding();
    const std::string_view text = WithoutNuls(bytes, scratch_);
    const KeywordLine words = SplitKeywordLine(text);
    if (hidden_ && !Unhidden(words)) return;
    const ByteFacts facts = FactsOf(bytes, mark_at);
    if (facts.nul) Report(number, false, kNulProblem);
    if (facts.control != 0) Report(number, false, ControlProblem(facts.control));
    const bool was_in_area = area_line_ != 0;
    if (!IsCommentLine(text) && !words.keyword.empty()) {
      if (first_text_line_ == 0) first_text_line_ = number;
      Words(number, words, text, mark_at != std::string_view::npos);
    }
    if ((was_in_area || area_line_ != 0) && length > kMaxLineLength) {
      Report(number, false, LongLineProblem(length));
    }
    if (!crlf_ && end == ScanEnd::kCrLf && !facts.ctrl_z) CrLf(number);
  }

  void CrLf(long number) {
    crlf_ = true;
    if (dialect_ == Dialect::kMaximus3) {
      Report(number, false, "line ends in CR LF: Maximus 3 for Linux keeps the CR in every value");
    }
  }

  // A line of padding bytes: for Maximus 3 a line of Ctrl-Z is an unknown
  // statement; NULs are padding at the end of the file, else the first
  // line of NULs in a row is a problem, reported when text follows.
  void PaddingLine(long number, std::string_view bytes) {
    if (hidden_) return;
    const bool nul = bytes.find('\0') != std::string_view::npos;
    const std::string_view read = bytes.substr(0, bytes.find('\0'));
    if (dialect_ == Dialect::kMaximus3 && read.find(kCtrlZ) != std::string_view::npos) {
      ReportPadding();
      Report(number, false, kCtrlZLine);
    } else if (nul && padding_line_ == 0) {
      padding_line_ = number;
    }
  }

  void ReportPadding() {
    if (padding_line_ != 0) Report(padding_line_, false, kNulProblem);
    padding_line_ = 0;
  }

  // An End line holding the file's first Ctrl-Z, reported once text
  // follows it.
  void ReportMarkIfText() {
    if (mark_line_ != 0 && watch_.text_after()) Report(mark_line_, false, kCtrlZRead);
    if (watch_.text_after()) mark_line_ = 0;
  }

  void Words(long number, const KeywordLine& words, std::string_view text, bool marked) {
    const bool ctrl_z = dialect_ == Dialect::kMaximus3 && text.find(kCtrlZ) != std::string_view::npos;
    if (ctrl_z && words.keyword.find(kCtrlZ) != std::string_view::npos) {
      return CtrlZKeyword(number, words);
    }
    const bool ends_area = area_line_ != 0 && KeywordOf(words, dialect_) == Keyword::kEnd;
    if (ctrl_z && BeforeComment(text).find(kCtrlZ) != std::string_view::npos) {
      if (marked && ends_area && !watch_.text_after()) {
        mark_line_ = number;
      } else {
        Report(number, false, kCtrlZRead);
      }
    }
    const size_t after = static_cast<size_t>(words.keyword.data() - text.data()) + words.keyword.size();
    OnKeywordLine(number, words, text.substr(after));
  }

  // For Maximus 3, a Ctrl-Z in a line's first word: a header it stands
  // before is not seen, nor the block's lines; other keywords are unknown.
  void CtrlZKeyword(long number, const KeywordLine& words) {
    std::string word(words.keyword);
    word.erase(std::remove(word.begin(), word.end(), kCtrlZ), word.end());
    const Keyword keyword = KeywordOf({word, words.rest}, dialect_);
    if (keyword == Keyword::kArea && words.keyword.front() == kCtrlZ && area_line_ == 0) {
      Report(number, false, "Ctrl-Z before FileArea: Maximus 3 does not see the area and reads "
                            "its lines as unknown statements");
      hidden_ = true;
      return;
    }
    std::string message = "Ctrl-Z in the keyword " + Quoted(word) + ": Maximus 3 does not know it";
    if (keyword == Keyword::kEnd && area_line_ != 0) message += ", and the area stays open";
    if (keyword == Keyword::kDivisionEnd && area_line_ == 0 && divisions_ > 0) {
      message += ", and the division stays open";
    }
    Report(number, false, std::move(message));
  }

  // Inside a block whose header a Ctrl-Z hides, whether a line is checked:
  // a header is, and begins its area; the hidden block's End line ends the
  // hiding and is passed over, as every line before it.
  bool Unhidden(const KeywordLine& words) {
    const Keyword keyword = KeywordOf(words, dialect_);
    if (keyword == Keyword::kArea || keyword == Keyword::kEnd) hidden_ = false;
    return keyword == Keyword::kArea;
  }

  void OnKeywordLine(long number, const KeywordLine& words, std::string_view after_keyword) {
    const Dialect other = OtherDialect(dialect_);
    Dialect read_as = dialect_;
    Keyword keyword = KeywordOf(words, dialect_);
    if (keyword == Keyword::kUnknown && IsOnlyKeywordOf(words, other)) {
      keyword = KeywordOf(words, other);
      read_as = other;
      Report(number, false, ForeignKeywordProblem(words));
    } else if (dialect_ == Dialect::kMaximus3) {
      CheckKnown(number, keyword, words.keyword);
    }
    if (keyword == Keyword::kArea) BeginArea(number, words.rest);
    if (keyword == Keyword::kEnd) EndLine(number);
    if (area_line_ == 0) Division(number, keyword);
    const std::optional<AreaField> field = FieldOf(keyword);
    if (field && area_line_ != 0) {
      Value(number, *field, words.rest, StoredOf(after_keyword), read_as);
    }
  }

  std::string ForeignKeywordProblem(const KeywordLine& words) const {
    std::string written(words.keyword);
    if (KeywordOf(words, OtherDialect(dialect_)) == Keyword::kEnd) {
      written += " " + std::string(SplitKeywordLine(words.rest).keyword);
    }
    const int other = VersionOf(OtherDialect(dialect_));
    return written + " is a Maximus " + std::to_string(other) + " keyword; MAXVER " +
           std::to_string(config_.MAXVER) + " makes this a Maximus " +
           std::to_string(VersionOf(dialect_)) + " control file";
  }

  // Maximus 3 knows keyword where it stands; a new area inside one and an
  // end outside one are problems of their own.
  void CheckKnown(long number, Keyword keyword, std::string_view word) {
    if (area_line_ != 0 && !KnownInArea(keyword) && keyword != Keyword::kArea) {
      Report(number, false,
             "Maximus 3 does not know the keyword " + Quoted(word) + " in a file area");
    }
    if (area_line_ == 0 && !KnownOutsideArea(keyword) && keyword != Keyword::kEnd) {
      Report(number, false,
             "Maximus 3 does not know the keyword " + Quoted(word) + " outside a file area");
    }
  }

  void BeginArea(long number, std::string_view rest) {
    if (area_line_ != 0) {
      CloseArea(" before the next area begins (line " + std::to_string(number) + ")");
    }
    area_line_ = number;
    seen_area_ = true;
    has_access_ = has_download_ = false;
    RuleFindings(number, AreaField::kAreaName, rest, rest);
    const std::string_view name = SplitKeywordLine(rest).keyword;
    if (name.empty()) return;
    // Maximus calls an area of a division DIVISION.NAME.
    const std::string full = division_.empty() ? std::string(name)
                                               : std::string(division_) + "." + std::string(name);
    if (const std::string problem = DivisionNameProblem(division_, name); !problem.empty()) {
      Report(number, false, problem);
    }
    if (const long first = names_.FindOrAdd(full, number)) {
      Report(number, false, NameUsedBeforeProblem(first));
    }
  }

  void EndLine(long number) {
    if (area_line_ == 0) {
      Report(number, false, "End line outside an area block");
      return;
    }
    MissingValues();
    area_line_ = 0;
  }

  // An area left open: where its end should have been (when).
  void CloseArea(const std::string& when) {
    Report(area_line_, false, "area has no " + std::string(KeywordsOf(dialect_).end) + when);
    MissingValues();
    area_line_ = 0;
  }

  // What Maximus stores for a value line missing from the open area.
  void MissingValues() {
    const std::pair<bool, AreaField> needed[] = {{has_access_, AreaField::kAccessLevel},
                                                 {has_download_, AreaField::kDownloadDir}};
    for (const auto& [has, field] : needed) {
      if (has) continue;
      if (auto finding = MissingLineFinding(field, KeywordFor(field, dialect_))) {
        Report(area_line_, finding->warning, std::move(finding->message));
      }
    }
  }

  // A value line of the open area, read as a line of read_as: what it
  // stores, and the rule set's findings of its text.
  void Value(long number, AreaField field, std::string_view rest, const StoredValue& stored,
             Dialect read_as) {
    has_access_ |= field == AreaField::kAccessLevel;
    has_download_ |= field == AreaField::kDownloadDir;
    if (stored.value.empty()) {
      if (auto finding = EmptyValueFinding(field, stored.blanks_only, KeywordFor(field, read_as))) {
        Report(number, finding->warning, std::move(finding->message));
      }
    }
    if (!rest.empty()) RuleFindings(number, field, rest, stored.value);
    if (stored.tab_after && IsDirectory(field)) {
      Report(number, false,
             std::string(FieldName(field)) + " ends in a tab: Maximus keeps the tab in the path");
    }
  }

  // The rule set's problems of a value line's text, and its softer
  // findings of what the line stores.
  void RuleFindings(long number, AreaField field, std::string_view text, std::string_view stored) {
    for (std::string& problem : ValueProblems(field, text, ValueLength::kNotChecked)) {
      Report(number, false, std::move(problem));
    }
    for (std::string& warning : ValueWarnings(field, stored, warnings_)) {
      Report(number, true, std::move(warning));
    }
  }

  // Maximus 3's divisions nest; only the outermost open one's line is
  // kept, so that memory does not grow with their depth.
  void Division(long number, Keyword keyword) {
    if (dialect_ != Dialect::kMaximus3) return;
    if (keyword == Keyword::kDivisionBegin && divisions_++ == 0) division_line_ = number;
    if (keyword != Keyword::kDivisionEnd) return;
    if (divisions_ == 0) {
      Report(number, false, "FileDivisionEnd without a FileDivisionBegin before it");
    } else {
      --divisions_;
    }
  }

  const Config& config_;
  const Dialect dialect_;
  const CtrlZWatch& watch_;
  WarningContext warnings_;
  const std::function<void(const CheckFinding&)>& report_;
  CheckCounts counts_;
  NameTable names_;
  std::string scratch_;
  // The open area: its first line (0 when none is open) and which of the
  // value lines it has given that Maximus needs.
  long area_line_ = 0;
  bool has_access_ = false;
  bool has_download_ = false;
  bool seen_area_ = false;
  long first_text_line_ = 0;  // neither empty nor a comment
  std::string_view division_;  // the divisions of the line being checked
  long divisions_ = 0;        // open divisions
  long division_line_ = 0;    // the outermost open division
  bool crlf_ = false;         // a CR LF line end seen
  bool hidden_ = false;       // in a block a Ctrl-Z hides from Maximus 3
  long padding_line_ = 0;     // the first of the lines of NULs just read
  long mark_line_ = 0;        // an End line with the first Ctrl-Z, text behind it unknown
  long stopped_line_ = 0;     // Maximus 2: the line of the first Ctrl-Z
  long unread_lines_ = 0;     // Maximus 2: the lines after it
};

}  // namespace

CheckCounts CheckControlFile(Scanner::ReadFn read, const Config& config,
                             const std::function<void(const CheckFinding&)>& report) {
  CtrlZWatch watch;
  ControlCheck check(config, watch, report);
  Scanner scanner(watch.Watch(std::move(read)));
  ScannedLine line;
  while (scanner.Next(line)) check.Line(line, scanner.division());
  return check.End();
}

}  // namespace varnock
