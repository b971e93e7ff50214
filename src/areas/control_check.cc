#include "areas/control_check.h"

#include <algorithm>
#include <cstdint>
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

namespace varnock {
namespace {

constexpr char kCtrlZ = 26;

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

// A word of the file for a message, cut to the length of an area name.
std::string Quoted(std::string_view word) {
  const bool cut = word.size() > kMaxAreaName;
  return "'" + std::string(word.substr(0, kMaxAreaName)) + (cut ? "...'" : "'");
}

int VersionOf(Dialect dialect) { return dialect == Dialect::kMaximus2 ? 2 : 3; }

// The findings of one control file, fed a line at a time.
class ControlCheck {
 public:
  ControlCheck(const Config& config, const std::function<void(const CheckFinding&)>& report)
      : config_(config), dialect_(DialectOf(config.MAXVER)), warnings_(config), report_(report) {}

  // Line number, of length characters, whose first ones are start.
  void Line(long number, std::string_view start, size_t length) {
    const bool was_in_area = area_line_ != 0;
    const KeywordLine words = SplitKeywordLine(start);
    if (!IsCommentLine(start) && !words.keyword.empty()) OnKeywordLine(number, words);
    if ((was_in_area || area_line_ != 0) && length > kMaxLineLength) {
      Report(number, false, LongLineProblem(length));
    }
  }

  void CrLf(long number) {
    if (dialect_ == Dialect::kMaximus3) {
      Report(number, false, "line ends in CR LF: Maximus 3 for Linux keeps the CR in every value");
    }
  }

  CheckCounts End() {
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
    return counts_;
  }

 private:
  void Report(long line, bool warning, std::string message) {
    ++(warning ? counts_.warnings : counts_.problems);
    report_(CheckFinding{line, warning, std::move(message)});
  }

  void OnKeywordLine(long number, const KeywordLine& words) {
    const Dialect other = OtherDialect(dialect_);
    Keyword keyword = KeywordOf(words, dialect_);
    if (keyword == Keyword::kUnknown && IsOnlyKeywordOf(words, other)) {
      keyword = KeywordOf(words, other);
      Report(number, false, ForeignKeywordProblem(words));
    } else if (dialect_ == Dialect::kMaximus3) {
      CheckKnown(number, keyword, words.keyword);
    }
    if (keyword == Keyword::kArea) BeginArea(number, words.rest);
    if (keyword == Keyword::kEnd) EndLine(number);
    if (area_line_ == 0) Division(number, keyword);
    const std::optional<AreaField> field = FieldOf(keyword);
    if (field && area_line_ != 0) Value(number, *field, words.rest);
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
    has_access_ = has_download_ = has_upload_ = false;
    Value(number, AreaField::kAreaName, rest);
    const std::string_view name = SplitKeywordLine(rest).keyword;
    if (name.empty()) return;
    if (const long first = names_.FindOrAdd(name, number)) {
      Report(number, false, DuplicateNameProblem(first));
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

  // Maximus takes a value line missing from the open area as an empty one.
  void MissingValues() {
    const std::pair<bool, AreaField> needed[] = {{has_access_, AreaField::kAccessLevel},
                                                 {has_download_, AreaField::kDownloadDir},
                                                 {has_upload_, AreaField::kUploadDir}};
    for (const auto& [has, field] : needed) {
      if (has) continue;
      for (std::string& problem : ValueProblems(field, "")) {
        Report(area_line_, false, std::move(problem));
      }
    }
  }

  void Value(long number, AreaField field, std::string_view value) {
    has_access_ |= field == AreaField::kAccessLevel;
    has_download_ |= field == AreaField::kDownloadDir;
    has_upload_ |= field == AreaField::kUploadDir;
    for (std::string& problem : ValueProblems(field, value, ValueLength::kNotChecked)) {
      Report(number, false, std::move(problem));
    }
    for (std::string& warning : ValueWarnings(field, value, warnings_)) {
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
  WarningContext warnings_;
  const std::function<void(const CheckFinding&)>& report_;
  CheckCounts counts_;
  NameTable names_;
  // The open area: its first line (0 when none is open) and which of the
  // values Maximus needs it has given.
  long area_line_ = 0;
  bool has_access_ = false;
  bool has_download_ = false;
  bool has_upload_ = false;
  long divisions_ = 0;      // open divisions
  long division_line_ = 0;  // the outermost open division
};

// A read that ends at the first Ctrl-Z, as the check has always read.
Scanner::ReadFn UpToCtrlZ(Scanner::ReadFn read) {
  return [read = std::move(read), ended = false](char* buf, size_t size) mutable -> size_t {
    if (ended) return 0;
    const size_t count = read(buf, size);
    const void* ctrl_z = std::memchr(buf, kCtrlZ, count);
    if (ctrl_z == nullptr) return count;
    ended = true;
    return static_cast<size_t>(static_cast<const char*>(ctrl_z) - buf);
  };
}

// The line's head without its NULs, which the check passes over; scratch
// holds it when there are any.
std::string_view HeadText(const ScannedLine& line, std::string& scratch) {
  if (line.head.find('\0') == std::string::npos) return line.head;
  scratch = line.head;
  scratch.erase(std::remove(scratch.begin(), scratch.end(), '\0'), scratch.end());
  return scratch;
}

}  // namespace

CheckCounts CheckControlFile(Scanner::ReadFn read, const Config& config,
                             const std::function<void(const CheckFinding&)>& report) {
  ControlCheck check(config, report);
  Scanner scanner(UpToCtrlZ(std::move(read)));
  ScannedLine line;
  std::string scratch;
  bool crlf = false;
  while (scanner.Next(line)) {
    check.Line(line.number, HeadText(line, scratch), line.length());
    if (!crlf && line.end == ScanEnd::kCrLf) check.CrLf(line.number);
    crlf = crlf || line.end == ScanEnd::kCrLf;
  }
  return check.End();
}

}  // namespace varnock
