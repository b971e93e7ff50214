#include "areas/area_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "areas/access_levels.h"
#include "base/fatal_error.h"
#include "base/text.h"
#include "files/append.h"
#include "files/input_file.h"
#include "files/path_map.h"

namespace varnock {
namespace {

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z');
}

Finding Of(FindingCode code, const ControlKind& kind, KeywordId keyword,
           std::vector<std::string> values = {}) {
  return {code, Severity::kProblem, 0, keyword, kind.dialect, std::move(values), kind.kind};
}

void NameProblems(const ControlKind& kind, std::string_view name, std::vector<Finding>& found) {
  const KeywordId id = kNameKeyword;
  if (name.empty()) {
    found.push_back(Of(FindingCode::kNameEmpty, kind, id));
    return;
  }
  if (FindAnyOf(name, " \t") != std::string_view::npos) {
    found.push_back(Of(FindingCode::kNameBlank, kind, id));
  }
  if (name.find('.') != std::string_view::npos) {
    found.push_back(Of(FindingCode::kNamePoint, kind, id));
  }
  if (!IsLetterOrDigit(name.front())) {
    found.push_back(Of(FindingCode::kNameFirstCharacter, kind, id));
  }
  if (name.size() > kMaxAreaName) found.push_back(Of(FindingCode::kNameLong, kind, id));
}

bool IsNumber(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// The names an access level expression uses: the words between "|", "&",
// "!", brackets and blanks, each without its "/keys".
std::vector<std::string_view> AccessNames(std::string_view level) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= level.size()) {
    const std::string_view rest = level.substr(start);
    const size_t end = start + std::min(FindAnyOf(rest, "|&!() \t"), rest.size());
    std::string_view word = level.substr(start, end - start);
    word = word.substr(0, word.find('/'));
    if (!word.empty()) names.push_back(word);
    start = end + 1;
  }
  return names;
}

bool IsKnown(std::string_view name, const std::vector<std::string>& known) {
  return std::any_of(known.begin(), known.end(),
                     [&](const std::string& level) { return EqualsIgnoringCase(level, name); });
}

bool HasDrive(std::string_view directory) {
  return directory.size() >= 2 && directory[1] == ':' && IsLetterOrDigit(directory[0]);
}

bool IsAbsolute(std::string_view directory) {
  const std::string_view rest = HasDrive(directory) ? directory.substr(2) : directory;
  return !rest.empty() && (rest.front() == '/' || rest.front() == '\\');
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimmedBlanks(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  return value;
}

// Blanks at either end of a value given: Maximus skips those before every
// value; it keeps those after an access level (no class has that name),
// a description (harmless: a warning) or a file, and drops them from a
// path (another directory than the one given).
void BlanksAround(const ControlKind& kind, KeywordId keyword, std::string_view value,
                  std::vector<Finding>& found) {
  const Takes takes = kind[keyword].takes;
  if (takes == Takes::kName || value.empty()) return;
  if (IsBlank(value.front())) found.push_back(Of(FindingCode::kLeadingBlanks, kind, keyword));
  if (!IsBlank(value.back()) || TrimmedBlanks(value).empty()) return;
  if (takes == Takes::kDirectory) {
    found.push_back(Of(FindingCode::kPathTrailingBlanks, kind, keyword));
  } else if (kind[keyword].keeps_blanks) {
    Finding finding = Of(FindingCode::kValueTrailingBlanks, kind, keyword);
    if (takes == Takes::kText) finding.severity = Severity::kWarning;
    found.push_back(std::move(finding));
  }
}

}  // namespace

bool UnconvertedDrive(std::string_view directory) {
  return HasDrive(directory) && directory.find('\\') == std::string_view::npos;
}

std::vector<Finding> ValueProblems(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value, ValueLength length) {
  std::vector<Finding> found;
  const Takes takes = kind[keyword].takes;
  if (takes == Takes::kName) NameProblems(kind, value, found);
  if (takes == Takes::kAccessLevel && value.empty()) {
    found.push_back(Of(FindingCode::kAccessEmpty, kind, keyword));
  }
  BlanksAround(kind, keyword, value, found);
  if (takes == Takes::kAccessLevel &&
      FindAnyOf(TrimmedBlanks(value), " \t") != std::string_view::npos) {
    found.push_back(Of(FindingCode::kAccessBlank, kind, keyword));
  }
  if (takes == Takes::kDirectory && value.empty()) {
    found.push_back(Of(FindingCode::kDirectoryEmpty, kind, keyword));
  }
  if (takes == Takes::kDirectory && kind.dialect == Dialect::kMaximus3 &&
      UnconvertedDrive(value)) {
    found.push_back(Of(FindingCode::kDriveLetter, kind, keyword));
  }
  // The name is bounded more tightly above; every other value is indented.
  if (length == ValueLength::kAsWritten && takes != Takes::kName && value.size() > kMaxLineValue) {
    found.push_back(Of(FindingCode::kValueLong, kind, keyword));
  }
  if (const size_t at = FindAnyOf(value, ";%"); at != std::string_view::npos) {
    found.push_back(Of(FindingCode::kCommentCharacter, kind, keyword, {std::string(1, value[at])}));
  }
  return found;
}

Finding LongLineFinding(long line, size_t length) {
  Finding finding{FindingCode::kLongLine, Severity::kProblem, 0, kNoKeyword, Dialect::kMaximus3, {}};
  finding.line = line;
  finding.values = {std::to_string(length)};
  return finding;
}

bool SameAreaName(std::string_view a, std::string_view b) {
  return EqualsIgnoringCase(a.substr(0, kMaxAreaName), b.substr(0, kMaxAreaName));
}

Finding NameTakenFinding(long line) {
  return {FindingCode::kNameTaken, Severity::kProblem, 0, kNameKeyword, Dialect::kMaximus3,
          {std::to_string(line)}};
}

Finding NameUsedBeforeFinding(long line, long first_line) {
  return {FindingCode::kNameUsedBefore, Severity::kProblem, line, kNameKeyword,
          Dialect::kMaximus3, {std::to_string(first_line)}};
}

std::optional<Finding> DivisionNameFinding(std::string_view division, std::string_view name) {
  const size_t length = division.size() + 1 + name.size();
  if (division.empty() || length <= kMaxDivisionName) return std::nullopt;
  return Finding{FindingCode::kDivisionNameLong, Severity::kProblem, 0, kNameKeyword,
                 Dialect::kMaximus3, {std::to_string(length)}};
}

long FindAreaName(Scanner::ReadFn read, std::string_view name) {
  if (name.empty()) return 0;
  Scanner scanner(std::move(read));
  ScannedLine line;
  std::string full;
  while (scanner.Next(line)) {
    if (line.line_class != ScanClass::kHeader) continue;
    // The header opened the block: the divisions are those it lies in.
    full = scanner.division();
    if (!full.empty()) full += '.';
    full += HeaderName(line);
    if (SameAreaName(full, name)) return line.number;
  }
  return 0;
}

long FindAreaName(std::string_view path, std::string_view name) {
  if (name.empty()) return 0;
  try {
    InputFile file(path);
    return FindAreaName([&file](char* buf, size_t size) { return file.Read(buf, size); }, name);
  } catch (const FatalError&) {
    // Unreadable: the write reports its own error.
  }
  return 0;
}

std::string MaximusDirectory(std::string_view directory, const ControlFile& control,
                             PathCache* cache) {
  const bool absolute = IsAbsolute(directory);
  if (control.dialect == Dialect::kMaximus2) {
    return MapPath(absolute ? std::string(directory) : control.maxdir + std::string(directory),
                   cache);
  }
  if (HasDrive(directory)) directory.remove_prefix(2);
  std::string path = absolute ? std::string() : MapPath(control.maxdir, cache);
  if (!path.empty() && path.back() != '/') path += '/';
  path += directory;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

const std::vector<std::string>& WarningContext::KnownLevels() {
  if (!known_levels) known_levels = KnownAccessLevels(control);
  return *known_levels;
}

bool WarningContext::IsDirectory(const std::string& path) {
  const auto [at, added] = directories.try_emplace(path, false);
  if (added) {
    ++lookups;
    struct stat info;
    at->second = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return at->second;
}

std::vector<Finding> ValueWarnings(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value, WarningContext& context) {
  std::vector<Finding> found;
  const Takes takes = kind[keyword].takes;
  // Maximus skips the blanks before a value and drops those after a path.
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  if (takes == Takes::kDirectory) {
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  }
  // Maximus 3 looks for a drive letter's path as written: no place to name.
  const bool unconverted = kind.dialect == Dialect::kMaximus3 && UnconvertedDrive(value);
  if (takes == Takes::kDirectory && !value.empty() && !unconverted) {
    const std::string path = MaximusDirectory(value, context.control, &context.paths);
    if (!context.IsDirectory(path)) {
      Finding finding = Of(FindingCode::kDirectoryMissing, kind, keyword, {path});
      finding.severity = Severity::kWarning;
      found.push_back(std::move(finding));
    }
  }
  if (takes == Takes::kAccessLevel) {
    for (std::string_view name : AccessNames(value)) {
      if (!IsNumber(name) && !IsKnown(name, context.KnownLevels())) {
        Finding finding = Of(FindingCode::kAccessUnknown, kind, keyword, {std::string(name)});
        finding.severity = Severity::kWarning;
        found.push_back(std::move(finding));
      }
    }
  }
  return found;
}

namespace {

// What one read of the control file without the lock tells of an append:
// the line of the area that has the name, and that of a first Ctrl-Z with
// text after it (0 for none). Nothing when the file is missing or cannot
// be read: the append reports its own error.
struct UnlockedFacts {
  long name_line = 0;
  long ctrl_z_line = 0;
  std::optional<Dialect> dialect;  // of the first area block
};

UnlockedFacts ReadUnlocked(const ControlFile& control, std::string_view name) {
  UnlockedFacts facts;
  try {
    InputFile file(control.path);
    CtrlZSearch search;
    Scanner scanner(
        [&](char* buf, size_t size) {
          const size_t count = file.Read(buf, size);
          search.Feed(std::string_view(buf, count));
          return count;
        },
        nullptr, ScanOptions{control.dialect, control.kind});
    std::string full;
    for (ScannedLine line; scanner.Next(line);) {
      if (line.line_class != ScanClass::kHeader) continue;
      if (!facts.dialect) facts.dialect = line.dialect;
      if (facts.name_line != 0 || name.empty()) continue;
      full = scanner.division();
      if (!full.empty()) full += '.';
      full += HeaderName(line);
      if (SameAreaName(full, name)) facts.name_line = line.number;
    }
    facts.ctrl_z_line = search.Result().ctrl_z_line;
  } catch (const FatalError&) {
    facts = {};
  }
  return facts;
}

}  // namespace

Finding CtrlZTextFinding(long line) {
  return {FindingCode::kCtrlZText, Severity::kProblem, 0, kNoKeyword, Dialect::kMaximus3,
          {std::to_string(line)}};
}

std::vector<Finding> CheckArea(const AreaEntry& entry, const ControlFile& control,
                               bool warnings) {
  return CheckAdd(entry, control, warnings).findings;
}

AddCheck CheckAdd(const AreaEntry& entry, const ControlFile& control, bool warnings) {
  const UnlockedFacts facts = ReadUnlocked(control, entry.ValueOr(kNameKeyword));
  // The new block is written in the dialect of the file's blocks.
  const Dialect dialect = facts.dialect.value_or(control.dialect);
  const ControlKind& kind = KindOf(control.kind, dialect);
  AddCheck check{{}, dialect};
  std::vector<Finding>& findings = check.findings;
  if (control.kind == AreaKind::kFile && control.maxver_given && dialect != control.dialect) {
    findings.push_back({FindingCode::kDialectOfBlocks, Severity::kWarning, 0, kNoKeyword,
                        dialect, {std::to_string(control.maxver), std::to_string(VersionOf(dialect))}});
  }
  std::optional<WarningContext> context;
  if (warnings) context.emplace(control);
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (!entry[id]) continue;
    const std::string& value = *entry[id];
    for (Finding& problem : ValueProblems(kind, id, value)) findings.push_back(std::move(problem));
    if (id == kNameKeyword && facts.name_line != 0) {
      findings.push_back(NameTakenFinding(facts.name_line));
    }
    if (!context) continue;
    for (Finding& warning : ValueWarnings(kind, id, value, *context)) {
      findings.push_back(std::move(warning));
    }
  }
  if (facts.ctrl_z_line != 0) findings.push_back(CtrlZTextFinding(facts.ctrl_z_line));
  return check;
}

}  // namespace varnock
