#include "areas/area_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "areas/access_levels.h"
#include "areas/grammar.h"
#include "base/fatal_error.h"
#include "base/text.h"
#include "files/input_file.h"
#include "files/path_map.h"

namespace varnock {
namespace {

constexpr std::array<AreaField, 5> kFields = {AreaField::kAreaName, AreaField::kAccessLevel,
                                               AreaField::kDescription, AreaField::kDownloadDir,
                                               AreaField::kUploadDir};

bool IsDirectory(AreaField field) {
  return field == AreaField::kDownloadDir || field == AreaField::kUploadDir;
}

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z');
}

std::string Named(AreaField field, std::string_view rest) {
  return std::string(FieldName(field)) + std::string(rest);
}

void NameProblems(std::string_view name, std::vector<std::string>& problems) {
  const AreaField field = AreaField::kAreaName;
  if (name.empty()) {
    problems.push_back(Named(field, " is empty: callers cannot select the area"));
    return;
  }
  if (FindAnyOf(name, " \t") != std::string_view::npos) {
    problems.push_back(Named(field, " holds a blank: Maximus keeps only its first word"));
  }
  if (name.find('.') != std::string_view::npos) {
    problems.push_back(Named(field, " holds a '.': Maximus reads it as a division and an area"));
  }
  if (!IsLetterOrDigit(name.front())) {
    problems.push_back(
        Named(field, " does not begin with a letter or digit: callers cannot select it"));
  }
  if (name.size() > kMaxAreaName) {
    problems.push_back(Named(field, " is longer than 63 characters: Maximus keeps only 63"));
  }
}

// The first of ";" and "%" in value, the characters where Maximus's
// comments begin; 0 when there is none.
char CommentCharacter(std::string_view value) {
  const size_t at = FindAnyOf(value, ";%");
  return at == std::string_view::npos ? '\0' : value[at];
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

bool IsExistingDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsAbsolute(std::string_view directory) {
  const bool drive = directory.size() >= 2 && directory[1] == ':';
  const std::string_view rest = drive ? directory.substr(2) : directory;
  return !rest.empty() && (rest.front() == '/' || rest.front() == '\\');
}

}  // namespace

std::vector<std::string> ValueProblems(AreaField field, std::string_view value,
                                       ValueLength length) {
  std::vector<std::string> problems;
  if (field == AreaField::kAreaName) NameProblems(value, problems);
  if (field == AreaField::kAccessLevel && value.empty()) {
    problems.push_back(Named(field, " is empty: Maximus lets every caller in"));
  }
  if (field == AreaField::kAccessLevel && FindAnyOf(value, " \t") != std::string_view::npos) {
    problems.push_back(Named(field, " holds a blank: Maximus reads only its first word"));
  }
  if (IsDirectory(field) && value.empty()) {
    problems.push_back(Named(field, " is empty: Maximus uses the root directory"));
  }
  // The name is bounded more tightly above; every other value is indented.
  if (length == ValueLength::kAsWritten && field != AreaField::kAreaName &&
      value.size() > kMaxLineValue) {
    problems.push_back(Named(field, " is longer than 95 characters: its line passes the 119 "
                                    "characters Maximus reads"));
  }
  if (const char comment = CommentCharacter(value)) {
    problems.push_back(Named(field, std::string(" holds '") + comment +
                                        "': Maximus takes the rest of the line as a comment"));
  }
  return problems;
}

std::string LongLineProblem(size_t length) {
  return "line is " + std::to_string(length) +
         " characters long: Maximus reads 119 and takes the rest as a line of its own";
}

bool SameAreaName(std::string_view a, std::string_view b) {
  return EqualsIgnoringCase(a.substr(0, kMaxAreaName), b.substr(0, kMaxAreaName));
}

std::string DuplicateNameProblem(long line) {
  return Named(AreaField::kAreaName, " is already in the control file (line " +
                                         std::to_string(line) +
                                         "): callers reach only the first");
}

std::string DivisionNameProblem(std::string_view division, std::string_view name) {
  const size_t length = division.size() + 1 + name.size();
  if (division.empty() || length <= kMaxDivisionName) return {};
  return Named(AreaField::kAreaName, " with its division prefix is " + std::to_string(length) +
                                         " characters long: Maximus's compiler overruns its "
                                         "buffer from 120");
}

std::string NameUsedBeforeProblem(long first_line) {
  return Named(AreaField::kAreaName, " already used on line " + std::to_string(first_line) +
                                         ": callers reach only the first");
}

long FindAreaName(Scanner::ReadFn read, std::string_view name) {
  if (name.empty()) return 0;
  Scanner scanner(std::move(read));
  ScannedLine line;
  while (scanner.Next(line)) {
    if (line.line_class == ScanClass::kHeader && SameAreaName(HeaderName(line), name)) {
      return line.number;
    }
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

std::string MaximusDirectory(std::string_view directory, const Config& config,
                             PathCache* cache) {
  const bool absolute = IsAbsolute(directory);
  if (DialectOf(config.MAXVER) == Dialect::kMaximus2) {
    return MapPath(absolute ? std::string(directory) : config.MAXDIR + std::string(directory),
                   cache);
  }
  if (directory.size() >= 2 && directory[1] == ':') directory.remove_prefix(2);
  std::string path = absolute ? std::string() : MapPath(config.MAXDIR, cache);
  if (!path.empty() && path.back() != '/') path += '/';
  path += directory;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

const std::vector<std::string>& WarningContext::KnownLevels() {
  if (!known_levels) known_levels = KnownAccessLevels(config);
  return *known_levels;
}

std::vector<std::string> ValueWarnings(AreaField field, std::string_view value,
                                       WarningContext& context) {
  std::vector<std::string> warnings;
  if (IsDirectory(field) && !value.empty()) {
    const std::string path = MaximusDirectory(value, context.config, &context.paths);
    if (!IsExistingDirectory(path)) {
      warnings.push_back(Named(field, " does not exist: Maximus looks for " + path));
    }
  }
  if (field == AreaField::kAccessLevel) {
    for (std::string_view name : AccessNames(value)) {
      if (!IsNumber(name) && !IsKnown(name, context.KnownLevels())) {
        warnings.push_back(Named(field, " '" + std::string(name) +
                                            "' is neither a number nor a known access level"));
      }
    }
  }
  return warnings;
}

std::vector<AreaFinding> CheckArea(const AreaEntry& entry, const Config& config,
                                   bool warnings, UploadLine upload) {
  std::vector<AreaFinding> findings;
  std::optional<WarningContext> context;
  if (warnings) context.emplace(config);
  for (const AreaField field : kFields) {
    if (field == AreaField::kUploadDir && upload == UploadLine::kLeftOut) continue;
    const std::string& value = ValueOf(entry, field);
    for (std::string& problem : ValueProblems(field, value)) {
      findings.push_back({field, false, std::move(problem)});
    }
    if (field == AreaField::kAreaName) {
      if (const long line = FindAreaName(config.ControlFilePath(), value)) {
        findings.push_back({field, false, DuplicateNameProblem(line)});
      }
    }
    if (!context) continue;
    for (std::string& warning : ValueWarnings(field, value, *context)) {
      findings.push_back({field, true, std::move(warning)});
    }
  }
  return findings;
}

}  // namespace varnock
