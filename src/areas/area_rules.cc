/*
 * Judges the values meant for an area and returns what is wrong with them as a list of findings.
 * ValueProblems looks at the text of one value alone, while ValueWarnings also asks the disk and
 * the known access levels, through a WarningContext that keeps the answers for the next value.
 * CheckAdd leads an append through both: it first reads the control file without the lock for its
 * dialect, a taken name and a Ctrl-Z, then judges the given values one by one, and last those of a
 * message area together. MessageChangeWarnings compares an existing block with the changes asked
 * for it.
 */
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

// The line is 0 because a value judged on its own stands in no line yet. The severity is a
// problem; callers with a softer finding lower it afterwards, as WarningOf does.
Finding Of(FindingCode code, const ControlKind& kind, KeywordId keyword,
           std::vector<std::string> values = {}) {
  return {code, Severity::kProblem, 0, keyword, kind.dialect, std::move(values), kind.kind};
}

// An empty name ends the check, which also keeps front() below from reading an empty view. The
// other rules do not exclude each other: ".a b" gets kNameBlank, kNamePoint and
// kNameFirstCharacter.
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
  // Empty text needs its own test, since all_of is true for no characters at all.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names an access level expression uses: the words between "|", "&",
// "!", brackets and blanks, each without its "/keys".
std::vector<std::string_view> AccessNames(std::string_view level) {
  std::vector<std::string_view> names;
  size_t start = 0;
  // "Sysop/AB|!Normal" gives "Sysop" and "Normal": the word up to "|" loses its keys, the empty
  // word between "|" and "!" is dropped, and the last word runs to the end of the text. The names
  // are views into level, which must outlive them.
  while (start <= level.size()) {
    const std::string_view rest = level.substr(start);
    // With no separator left the search gives npos, and min turns that into the end of the text.
    const size_t end = start + std::min(FindAnyOf(rest, "|&!() \t"), rest.size());
    std::string_view word = level.substr(start, end - start);
    word = word.substr(0, word.find('/'));
    if (!word.empty()) names.push_back(word);
    // One past the separator; after the last word this is level.size() + 1, which ends the loop.
    start = end + 1;
  }
  return names;
}

bool IsKnown(std::string_view name, const std::vector<std::string>& known) {
  return std::any_of(known.begin(), known.end(),
                     [&](const std::string& level) { return EqualsIgnoringCase(level, name); });
}

// The size is tested first, so that a short or empty directory is not read past its end. A digit
// before the colon counts as a drive too.
bool HasDrive(std::string_view directory) {
  return directory.size() >= 2 && directory[1] == ':' && IsLetterOrDigit(directory[0]);
}

// What follows the drive decides: "C:\files" is absolute, while "C:files" and "C:" are not.
bool IsAbsolute(std::string_view directory) {
  const std::string_view rest = HasDrive(directory) ? directory.substr(2) : directory;
  return !rest.empty() && (rest.front() == '/' || rest.front() == '\\');
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into value, and empty when value holds nothing but blanks.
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
  // A name has its own rule for blanks anywhere in it, and an empty value has no ends to look at.
  if (takes == Takes::kName || value.empty()) return;
  if (IsBlank(value.front())) found.push_back(Of(FindingCode::kLeadingBlanks, kind, keyword));
  // A value of blanks alone is reported once, as leading blanks. Past this line the value has
  // another character, which the search below for the last one relies on.
  if (!IsBlank(value.back()) || TrimmedBlanks(value).empty()) return;
  // Looks for a tab among the trailing blanks: a path "msg", a space and a tab gets kPathTab, and
  // "msg" with spaces alone gets kPathTrailingBlanks. A tab before the last other character does
  // not count here.
  if (takes == Takes::kMessagePath &&
      value.find('\t', value.find_last_not_of(" \t") + 1) != std::string_view::npos) {
    found.push_back(Of(FindingCode::kPathTab, kind, keyword));
  } else if (takes == Takes::kDirectory || takes == Takes::kMessagePath) {
    found.push_back(Of(FindingCode::kPathTrailingBlanks, kind, keyword));
  } else if (takes == Takes::kAccessLevel || takes == Takes::kText || takes == Takes::kFile) {
    // A tag, an origin and an owner keep them too; their own rules judge
    // them.
    Finding finding = Of(FindingCode::kValueTrailingBlanks, kind, keyword);
    if (takes == Takes::kText) finding.severity = Severity::kWarning;
    found.push_back(std::move(finding));
  }
}

std::string_view SkippedBlanks(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  return value;
}

bool HasLetterOrDigit(std::string_view value) {
  return std::any_of(value.begin(), value.end(), IsLetterOrDigit);
}

Finding WarningOf(FindingCode code, const ControlKind& kind, KeywordId keyword,
                  std::vector<std::string> values = {}) {
  Finding finding = Of(code, kind, keyword, std::move(values));
  finding.severity = Severity::kWarning;
  return finding;
}

// Style words: those Maximus does not know among the first 15, and the
// words past them, which it ignores; a comment's words are no words.
void StyleProblems(const ControlKind& kind, KeywordId keyword, std::string_view value,
                   std::vector<Finding>& found) {
  // Cuts the value at its first comment character; without one, npos leaves it whole.
  value = value.substr(0, FindAnyOf(value, ";%"));
  const std::vector<std::string_view> words = SplitWords(value);
  for (size_t at = 0; at < words.size() && at < kStyleLineWords; ++at) {
    if (!FindStyleWord(words[at])) {
      found.push_back(Of(FindingCode::kUnknownWord, kind, keyword, {std::string(words[at])}));
    }
  }
  if (words.size() <= kStyleLineWords) return;
  // The pointer differences are offsets into value, so the words must be views into it and not
  // copies. They quote the ignored stretch as it was written, blanks between the words included.
  // The return above makes sure that words[kStyleLineWords] exists.
  const size_t begin = static_cast<size_t>(words[kStyleLineWords].data() - value.data());
  const size_t end = static_cast<size_t>(words.back().data() + words.back().size() - value.data());
  found.push_back(
      WarningOf(FindingCode::kWordsIgnored, kind, keyword,
                {std::to_string(kStyleLineWords), std::string(value.substr(begin, end - begin))}));
}

// A Renum N: digits only, of at most 65535.
bool IsRenumNumber(std::string_view value) {
  if (!IsNumber(value)) return false;
  while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
  // With the leading zeros gone, two texts of five digits compare as their numbers do: "00065535"
  // passes and "65536" does not. The loop above keeps one digit, so "000" is judged as "0".
  return value.size() < 5 || (value.size() == 5 && value <= "65535");
}

// The rules of a message area's own keywords.
void MessageProblems(const ControlKind& kind, KeywordId keyword, std::string_view value,
                     std::optional<MessageFormat> format, std::vector<Finding>& found) {
  const KeywordRow& row = kind[keyword];
  // Maximus skips the blanks before a value, so the lengths below are counted without them. Blanks
  // at the end stay in and count.
  const std::string_view judged = SkippedBlanks(value);
  switch (row.takes) {
    case Takes::kStyle:
      StyleProblems(kind, keyword, value, found);
      break;
    case Takes::kMessagePath:
      // A path such as "/" or ".." has no letter or digit and so names no base.
      if (!HasLetterOrDigit(judged)) found.push_back(Of(FindingCode::kPathNoName, kind, keyword));
      // The remaining path rules differ by format and are left out when the caller does not know
      // it.
      if (format) {
        for (Finding& problem : MessagePathProblems(kind, keyword, value, *format)) {
          found.push_back(std::move(problem));
        }
      }
      break;
    case Takes::kTag:
      // A blank at the end of a tag is caught here as well, because BlanksAround leaves tags to
      // this rule.
      if (FindAnyOf(judged, " \t") != std::string_view::npos) {
        found.push_back(Of(FindingCode::kTagBlank, kind, keyword));
      }
      // 63 characters pass and 64 do not; the finding carries the length.
      if (judged.size() >= 64) {
        found.push_back(Of(FindingCode::kTagLong, kind, keyword, {std::to_string(judged.size())}));
      }
      break;
    case Takes::kRenum:
      // A row without a qualifier is refused whatever its value is; the number is judged for
      // qualified rows.
      if (row.qualifier.empty()) {
        found.push_back(Of(FindingCode::kRenumForm, kind, keyword));
      } else if (const std::string_view number = TrimmedBlanks(value); !IsRenumNumber(number)) {
        // The finding shows the number as given and as it would be stored: "70000" is reported
        // together with 4464, which is 70000 - 65536.
        found.push_back(Of(FindingCode::kRenumNumber, kind, keyword,
                           {std::string(number), std::to_string(RenumStored(number))}));
      }
      break;
    case Takes::kOwner:
      if (judged.size() > 4) found.push_back(Of(FindingCode::kOwnerLong, kind, keyword));
      break;
    default:
      break;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number of an address at the front of rest, taken from it: 1 to 5
// digits of at most 65535.
bool TakeAddressNumber(std::string_view& rest) {
  size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  // IsRenumNumber skips leading zeros and would let "000001" pass, so the count of digits is
  // tested as well. When the number is refused, rest stays as it was.
  if (digits == 0 || !IsRenumNumber(rest.substr(0, digits)) || digits > 5) return false;
  rest.remove_prefix(digits);
  return true;
}

bool TakeChar(std::string_view& rest, char c) {
  if (rest.empty() || rest.front() != c) return false;
  rest.remove_prefix(1);
  return true;
}

}  // namespace

// Takes the word apart from the front, each step shortening rest: number, ":", number, "/",
// number, then an optional "." with a number and an optional "@" with a name. "1:2/3.4@net"
// passes; "1:2", "1:2/3." and "1:2/3@" do not. A lone "." is accepted in place of an address.
bool IsNetworkAddress(std::string_view word) {
  if (word == ".") return true;
  std::string_view rest = word;
  if (!TakeAddressNumber(rest) || !TakeChar(rest, ':') || !TakeAddressNumber(rest) ||
      !TakeChar(rest, '/') || !TakeAddressNumber(rest)) {
    return false;
  }
  // Without a "." the first test fails and the number is not asked for, so an address without that
  // part goes on.
  if (TakeChar(rest, '.') && !TakeAddressNumber(rest)) return false;
  if (TakeChar(rest, '@')) {
    if (rest.empty()) return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) {
      return IsLetterOrDigit(c) || c == '.' || c == '-' || c == '_';
    });
  }
  // Text that no step took, like the "x" of "1:2/3x", makes the word no address.
  return rest.empty();
}

// Works out the 16 bits kept of a value: blanks and one sign are passed over, digits are read up
// to the first other character, and the low 16 bits of the result remain. "12x" gives 12, "65536"
// gives 0, "-1" gives 65535, and a value without digits gives 0.
uint16_t RenumStored(std::string_view value) {
  value = SkippedBlanks(value);
  const bool negative = !value.empty() && value.front() == '-';
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
  // The magnitude, held at 2^63 once past it, as strtol clamps.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (const char c : value) {
    if (!IsDigit(c)) break;
    // Comparing with a quotient before multiplying keeps the sum within 64 bits. Once magnitude is
    // kLimit, further digits leave it there.
    magnitude = magnitude > (kLimit - static_cast<uint64_t>(c - '0')) / 10
                    ? kLimit
                    : magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  // The two clamps end differently: a number too large becomes 2^63 - 1, whose low 16 bits are
  // 65535, and one too small becomes -2^63, whose low 16 bits are 0.
  if (!negative && magnitude == kLimit) magnitude = kLimit - 1;  // LONG_MAX
  const uint64_t number = negative ? 0 - magnitude : magnitude;
  return static_cast<uint16_t>(number);
}

std::vector<Finding> MessagePathProblems(const ControlKind& kind, KeywordId keyword,
                                         std::string_view path, MessageFormat format) {
  std::vector<Finding> found;
  // Blanks at the end would hide a closing "//" from the test below. Each of the two rules belongs
  // to one format, so format must be the one the area will have.
  path = TrimmedBlanks(path);
  if (format == MessageFormat::kSquish && path.ends_with("//")) {
    found.push_back(Of(FindingCode::kSquishDoubleSlash, kind, keyword));
  }
  if (format == MessageFormat::kMsg && path.find('\\') != std::string_view::npos) {
    found.push_back(Of(FindingCode::kMsgPathBackslash, kind, keyword));
  }
  return found;
}

// "C:/msg" and "C:" are unconverted; one backslash anywhere, as in "C:\msg", is enough to make the
// answer no.
bool UnconvertedDrive(std::string_view directory) {
  return HasDrive(directory) && directory.find('\\') == std::string_view::npos;
}

std::vector<Finding> ValueProblems(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value, ValueLength length,
                                   std::optional<MessageFormat> format) {
  // The checks run independently and their findings keep this order. An empty access level or
  // directory gets its own finding, and BlanksAround then adds nothing.
  std::vector<Finding> found;
  const Takes takes = kind[keyword].takes;
  if (takes == Takes::kName) NameProblems(kind, value, found);
  if (takes == Takes::kAccessLevel && value.empty()) {
    found.push_back(Of(FindingCode::kAccessEmpty, kind, keyword));
  }
  BlanksAround(kind, keyword, value, found);
  // Looks at the blanks inside the level; those at its ends are reported by BlanksAround, so they
  // are trimmed off first.
  if (takes == Takes::kAccessLevel &&
      FindAnyOf(TrimmedBlanks(value), " \t") != std::string_view::npos) {
    found.push_back(Of(FindingCode::kAccessBlank, kind, keyword));
  }
  if (takes == Takes::kDirectory && value.empty()) {
    found.push_back(Of(FindingCode::kDirectoryEmpty, kind, keyword));
  }
  if ((takes == Takes::kDirectory || takes == Takes::kMessagePath) &&
      kind.dialect == Dialect::kMaximus3 && UnconvertedDrive(value)) {
    found.push_back(Of(FindingCode::kDriveLetter, kind, keyword));
  }
  if (kind.kind == AreaKind::kMessage) MessageProblems(kind, keyword, value, format, found);
  // The name is bounded more tightly above; every other value is indented.
  if (length == ValueLength::kAsWritten && takes != Takes::kName && value.size() > kMaxLineValue) {
    found.push_back(Of(FindingCode::kValueLong, kind, keyword));
  }
  // Reports the first comment character, whichever of the two it is, and puts it into the finding.
  if (const size_t at = FindAnyOf(value, ";%"); at != std::string_view::npos) {
    found.push_back(Of(FindingCode::kCommentCharacter, kind, keyword, {std::string(1, value[at])}));
  }
  return found;
}

Finding LongLineFinding(long line, size_t length) {
  // The finding is about a whole line and not about a value, hence kNoKeyword; line is where it
  // stands, and its length goes into the values.
  Finding finding{
      FindingCode::kLongLine, Severity::kProblem, 0, kNoKeyword, Dialect::kMaximus3, {}};
  finding.line = line;
  finding.values = {std::to_string(length)};
  return finding;
}

// Names that differ only after their first kMaxAreaName characters count as the same area. A
// shorter name is compared whole, since substr stops at its end.
bool SameAreaName(std::string_view a, std::string_view b) {
  return EqualsIgnoringCase(a.substr(0, kMaxAreaName), b.substr(0, kMaxAreaName));
}

Finding NameTakenFinding(long line) {
  // The line of the area that has the name goes into the values; the finding's own line stays 0,
  // because the new area is not in the file yet.
  return {FindingCode::kNameTaken, Severity::kProblem,    0, kNameKeyword,
          Dialect::kMaximus3,      {std::to_string(line)}};
}

Finding NameUsedBeforeFinding(long line, long first_line) {
  // Both areas are in the file here: line is where the name comes again, and first_line, in the
  // values, where it stood first.
  return {FindingCode::kNameUsedBefore, Severity::kProblem,          line, kNameKeyword,
          Dialect::kMaximus3,           {std::to_string(first_line)}};
}

std::optional<Finding> DivisionNameFinding(std::string_view division, std::string_view name) {
  // Counts the full name with the point between its parts: "Files" and "New" make 5 + 1 + 3 = 9. A
  // name outside any division is not judged here.
  const size_t length = division.size() + 1 + name.size();
  if (division.empty() || length <= kMaxDivisionName) return std::nullopt;
  return Finding{
      FindingCode::kDivisionNameLong, Severity::kProblem, 0, kNameKeyword, Dialect::kMaximus3,
      {std::to_string(length)}};
}

std::string MaximusDirectory(std::string_view directory, const ControlFile& control,
                             PathCache* cache) {
  // Asked before the drive is removed, though the answer is the same for the rest: it looks past
  // the drive itself.
  const bool absolute = IsAbsolute(directory);
  if (control.dialect == Dialect::kMaximus2) {
    return MapPath(absolute ? std::string(directory) : control.maxdir + std::string(directory),
                   cache);
  }
  // For Maximus 3 the drive is dropped and only maxdir goes through MapPath. If maxdir maps to
  // "/max", "files\new" gives "/max/files/new", and "C:\files" gives "/files".
  if (HasDrive(directory)) directory.remove_prefix(2);
  std::string path = absolute ? std::string() : MapPath(control.maxdir, cache);
  // An absolute directory starts from an empty path and brings its own slash, so none is added for
  // it.
  if (!path.empty() && path.back() != '/') path += '/';
  path += directory;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

const std::vector<std::string>& WarningContext::KnownLevels() {
  // Filled at the first question and kept, so that the levels are gathered once for all the values
  // judged with this context, and not at all when no value needs them.
  if (!known_levels) known_levels = KnownAccessLevels(control);
  return *known_levels;
}

const std::vector<std::string>& WarningContext::KnownLevels(Dialect dialect) {
  if (dialect == control.dialect) return KnownLevels();
  // other_levels is not marked with its dialect, so it relies on there being a single dialect
  // besides the control file's own. The lookup works on a copy, which leaves control as it is.
  if (!other_levels) {
    ControlFile other = control;
    other.dialect = dialect;
    other_levels = KnownAccessLevels(other);
  }
  return *other_levels;
}

bool WarningContext::IsDirectory(const std::string& path) {
  // A full cache is emptied as a whole, and only for a path it does not hold. Paths asked about
  // before are then looked up again.
  if (directories.size() >= kMostDirectories && !directories.contains(path)) directories.clear();
  // try_emplace finds or adds the path in one step, and added tells whether the disk must be
  // asked.
  const auto [at, added] = directories.try_emplace(path, false);
  if (added) {
    ++lookups;
    struct stat info;
    // A path that cannot be looked up, for whatever reason, counts as no directory. stat follows
    // symbolic links, so a link to a directory counts as one.
    at->second = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return at->second;
}

namespace {

// Where Maximus 3 looks for a message area's base: the directory of a
// Squish base, a *.MSG area's directory; none where it takes the path as
// written or in a place no one finds (a problem says so).
std::optional<std::string> MessageDirectory(std::string_view path, MessageFormat format,
                                            WarningContext& context) {
  // No directory means no lookup, and so no warning about a missing one.
  if (!HasLetterOrDigit(path) || UnconvertedDrive(path)) return std::nullopt;
  std::string_view directory = path;
  if (format == MessageFormat::kMsg) {
    if (path.find('\\') != std::string_view::npos) return std::nullopt;
  } else {
    // The last part of a Squish path names the base and not a directory: "msg/local" and
    // "msg/local/" both give "msg/". A path without a slash gives an empty directory, which
    // MaximusDirectory turns into maxdir.
    if (directory.ends_with('/')) directory.remove_suffix(1);
    const size_t slash = directory.find_last_of("/\\");
    directory =
        slash == std::string_view::npos ? std::string_view() : directory.substr(0, slash + 1);
  }
  if (context.control.dialect == Dialect::kMaximus3) {
    return MaximusDirectory(directory, context.control, &context.paths);
  }
  // Message areas are Maximus 3's, whatever MAXVER says.
  ControlFile three = context.control;
  three.dialect = Dialect::kMaximus3;
  return MaximusDirectory(directory, three, &context.paths);
}

// The softer findings of a message area's own keywords.
void MessageWarnings(const ControlKind& kind, KeywordId keyword, std::string_view value,
                     WarningContext& context, std::optional<MessageFormat> format,
                     std::vector<Finding>& found) {
  const Takes takes = kind[keyword].takes;
  if (takes == Takes::kMessagePath && format) {
    std::string_view path = value;
    while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
    // The format decides which part of the path is a directory, so without one nothing is looked
    // up. The finding carries the directory that was tried, not the value.
    if (const std::optional<std::string> directory = MessageDirectory(path, *format, context);
        directory && !context.IsDirectory(*directory)) {
      found.push_back(WarningOf(FindingCode::kDirectoryMissing, kind, keyword, {*directory}));
    }
  }
  if (takes == Takes::kOrigin) {
    const std::vector<std::string_view> words = SplitWords(value);
    // The first two words must be addresses, and what is missing is told apart from what is
    // malformed. "1:2/3" alone passes as primary, then gets kOriginAddressMissing for seen-by and
    // kOriginNoText.
    for (size_t at = 0; at < 2; ++at) {
      const std::string which = at == 0 ? "primary" : "seen-by";
      if (at >= words.size()) {
        found.push_back(WarningOf(FindingCode::kOriginAddressMissing, kind, keyword, {which}));
      } else if (!IsNetworkAddress(words[at])) {
        found.push_back(
            WarningOf(FindingCode::kOriginAddress, kind, keyword, {which, std::string(words[at])}));
      }
    }
    if (words.size() < 3) found.push_back(WarningOf(FindingCode::kOriginNoText, kind, keyword));
  }
  // The caller has trimmed the value, so a path of blanks alone counts as empty too.
  if (keyword == MessageRows().attach_path && value.empty()) {
    found.push_back(WarningOf(FindingCode::kAttachPathEmpty, kind, keyword));
  }
}

}  // namespace

std::vector<Finding> ValueWarnings(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value, WarningContext& context,
                                   std::optional<MessageFormat> format) {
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
    // The finding names the path looked up on this system, so a sysop sees where a relative value
    // leads.
    const std::string path = MaximusDirectory(value, context.control, &context.paths);
    if (!context.IsDirectory(path)) {
      Finding finding = Of(FindingCode::kDirectoryMissing, kind, keyword, {path});
      finding.severity = Severity::kWarning;
      found.push_back(std::move(finding));
    }
  }
  if (kind.kind == AreaKind::kMessage) {
    MessageWarnings(kind, keyword, TrimmedBlanks(value), context, format, found);
  }
  if (takes == Takes::kAccessLevel) {
    for (std::string_view name : AccessNames(value)) {
      // The levels of a message area are those of Maximus 3, whatever the control file's dialect;
      // a file area uses the control file's own.
      const Dialect levels =
          kind.kind == AreaKind::kMessage ? Dialect::kMaximus3 : context.control.dialect;
      // The number test comes first, so an expression of numbers alone never causes the levels to
      // be gathered.
      if (!IsNumber(name) && !IsKnown(name, context.KnownLevels(levels))) {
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
  // The first header that matches; 0 while there is none.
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
          // The search is fed the same bytes the scanner gets, so one pass over the file answers
          // both questions.
          search.Feed(std::string_view(buf, count));
          return count;
        },
        nullptr, ScanOptions{control.dialect, control.kind});
    std::string full;
    // The loop goes on after the name is found, because the Ctrl-Z search sees no more of the file
    // than the scanner has read.
    for (ScannedLine line; scanner.Next(line);) {
      if (line.line_class != ScanClass::kHeader) continue;
      if (!facts.dialect) facts.dialect = line.dialect;
      if (facts.name_line != 0 || name.empty()) continue;
      // The area's full name: the header opened the block, so the divisions
      // open are those it lies in.
      full = scanner.division();
      // A header "New" within the division "Files" is compared as "Files.New"; outside a division
      // the name stands alone, without a point.
      if (!full.empty()) full += '.';
      full += HeaderName(line);
      if (SameAreaName(full, name)) facts.name_line = line.number;
    }
    facts.ctrl_z_line = search.Result().ctrl_z_line;
  } catch (const FatalError&) {
    // An error halfway discards what was found so far, so the facts come from a whole read or are
    // empty.
    facts = {};
  }
  return facts;
}

}  // namespace

Finding CtrlZTextFinding(long line) {
  return {FindingCode::kCtrlZText, Severity::kProblem,    0, kNoKeyword,
          Dialect::kMaximus3,      {std::to_string(line)}};
}

std::vector<Finding> CheckArea(const AreaEntry& entry, const ControlFile& control, bool warnings) {
  return CheckAdd(entry, control, warnings).findings;
}

AddCheck CheckAdd(const AreaEntry& entry, const ControlFile& control, bool warnings) {
  // Comes first because the dialect found here picks the table of keywords for all that follows.
  // No lock is held, so the file can change before the append, and the facts are only a snapshot.
  const UnlockedFacts facts = ReadUnlocked(control, entry.ValueOr(kNameKeyword));
  // The new block is written in the dialect of the file's blocks.
  const Dialect dialect = facts.dialect.value_or(control.dialect);
  const ControlKind& kind = KindOf(control.kind, dialect);
  AddCheck check{{}, dialect};
  std::vector<Finding>& findings = check.findings;
  // Tells a sysop who gave a version that the file's blocks are of the other dialect, which the
  // new block will follow. It is added even when warnings is false.
  if (control.kind == AreaKind::kFile && control.maxver_given && dialect != control.dialect) {
    findings.push_back({FindingCode::kDialectOfBlocks,
                        Severity::kWarning,
                        0,
                        kNoKeyword,
                        dialect,
                        {std::to_string(control.maxver), std::to_string(VersionOf(dialect))}});
  }
  // One context serves all the values, so directories and levels looked up for one are there for
  // the next. Left empty, it switches the warnings off in the loop below.
  std::optional<WarningContext> context;
  if (warnings) context.emplace(control);
  std::optional<MessageFormat> format;
  // Style is read ahead of the loop, since the message path is judged by the format it sets,
  // wherever the two stand in the table.
  if (kind.kind == AreaKind::kMessage) {
    StyleReading style;
    if (const std::optional<std::string>& given = entry[MessageRows().style]) {
      style.AddLine(*given);
    }
    format = style.format();
  }
  for (KeywordId id = 0; id < kind.size(); ++id) {
    // A keyword not given is passed over, while one given with an empty value is judged.
    if (!entry[id]) continue;
    const std::string& value = *entry[id];
    for (Finding& problem : ValueProblems(kind, id, value, ValueLength::kAsWritten, format)) {
      findings.push_back(std::move(problem));
    }
    if (id == kNameKeyword && facts.name_line != 0) {
      findings.push_back(NameTakenFinding(facts.name_line));
    }
    if (!context) continue;
    for (Finding& warning : ValueWarnings(kind, id, value, *context, format)) {
      findings.push_back(std::move(warning));
    }
  }
  // Comes after the single values, since these rules weigh Style and the tag against each other.
  if (kind.kind == AreaKind::kMessage) {
    for (Finding& finding : MessageAreaFindings(entry, warnings)) {
      findings.push_back(std::move(finding));
    }
  }
  if (facts.ctrl_z_line != 0) findings.push_back(CtrlZTextFinding(facts.ctrl_z_line));
  return check;
}

namespace {

// Words joined as a message says them: "Net and Echo", "Net, Echo and Conf".
std::string Joined(const std::vector<StyleWord>& words) {
  std::string text;
  for (size_t at = 0; at < words.size(); ++at) {
    if (at > 0) text += at + 1 == words.size() ? " and " : ", ";
    text += StyleWordName(words[at]);
  }
  return text;
}

}  // namespace

std::vector<Finding> MessageAreaFindings(const AreaEntry& entry, bool warnings) {
  const MessageRowIds& rows = MessageRows();
  StyleReading style;
  if (entry[rows.style]) style.AddLine(*entry[rows.style]);
  // A tag of blanks alone counts as no tag.
  return MessageAreaFindings(style, !TrimmedBlanks(entry.ValueOr(rows.tag)).empty(), warnings);
}

std::vector<Finding> MessageAreaFindings(const StyleReading& style, bool tagged, bool warnings) {
  const ControlKind& kind = MessageAreas();
  const MessageRowIds& rows = MessageRows();
  std::vector<Finding> found;
  // These are problems and so are added before the return that leaves out the warnings; both words
  // can be reported for one Style.
  if (style.format() == MessageFormat::kMsg) {
    for (const StyleWord word : {StyleWord::kAudit, StyleWord::kAttach}) {
      if (style.Given(word)) {
        found.push_back(
            Of(FindingCode::kStyleNotForMsg, kind, rows.style, {std::string(StyleWordName(word))}));
      }
    }
  }
  if (!warnings) return found;
  // When both formats are given, the finding names the one that is applied.
  if (style.BothFormats()) {
    found.push_back(
        WarningOf(FindingCode::kFormatTwice, kind, rows.style,
                  {std::string(StyleWordName(
                      style.Applied(StyleWord::kSquish) ? StyleWord::kSquish : StyleWord::kMsg))}));
  }
  if (const std::vector<StyleWord> kinds = style.Kinds(); kinds.size() > 1) {
    found.push_back(WarningOf(FindingCode::kNetEchoConf, kind, rows.style, {Joined(kinds)}));
  }
  if (style.Applied(StyleWord::kEcho) && !tagged) {
    found.push_back(WarningOf(FindingCode::kEchoWithoutTag, kind, rows.tag));
  }
  return found;
}

std::vector<Finding> MessageChangeWarnings(const ScannedBlock& block, const AreaChanges& changes) {
  const ControlKind& kind = MessageAreas();
  const MessageRowIds& rows = MessageRows();
  const MessageFormat old_format = FormatOf(block);
  std::vector<Finding> found;
  for (const KeywordId id : {rows.renum_max, rows.renum_days}) {
    // Goes by the number as stored, so "65536" counts as 0 just as "0" does.
    if (!changes[id] || RenumStored(*changes[id]) != 0) continue;
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    if (lines.empty() || old_format != MessageFormat::kSquish) continue;
    // Of several lines with one limit the last is taken. An old limit of 10 changed to 0 is
    // reported with the 10; an old limit that was 0 already is not.
    if (const uint16_t limit = RenumStored(lines.back().text); limit != 0) {
      found.push_back(WarningOf(FindingCode::kRenumLimitKept, kind, id, {std::to_string(limit)}));
    }
  }
  const std::string old_path = StoredMessagePath(block);
  // Without a usable old path there is no old place to name, so only the findings on the limits
  // are returned.
  if (!HasLetterOrDigit(old_path)) return found;
  const MessageFormat new_format = FormatOf(block, changes);
  const bool path_given = changes[rows.path].has_value();
  // A new path is put into the form for the new format before the two are compared; without one
  // the old path stands, even if the format changes.
  const std::string new_path =
      path_given ? StoredMessagePath(*changes[rows.path], new_format) : old_path;
  if (new_format != old_format || new_path != old_path) {
    // If no path was given the two paths are equal and the format must differ, so the finding goes
    // to Style. It names the old path, where the messages are.
    found.push_back(WarningOf(FindingCode::kMessagesStay, kind, path_given ? rows.path : rows.style,
                              {old_path}));
  }
  return found;
}

}  // namespace varnock
