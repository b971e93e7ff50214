// The rule set for area values on any values (parted by NUL bytes in the
// input): five of a file area in either dialect, or those of a message
// area's rows, with a control file that already has the areas FILES and
// NEWS (in the dialect and kind judged) and an ACCESS.CTL of three levels:
// a value is free of problems exactly when it holds what Maximus reads as
// typed, by a test written here on its own (for a message area's Style,
// also no Audit or Attach in a *.MSG area); a value left out (the upload,
// or for a message area every empty value, on a bit of the first byte) is
// not judged; every finding is of a value given (or of the area's Tag, for
// an echomail area without one), on line 0, with a text that names its
// field or keyword; the softer findings of an access level name words of
// the level that are neither numbers nor known names, those of a directory
// the place Maximus looks for it, and a message area's warnings hold
// exactly where their own test here says.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "areas/access_levels.h"
#include "areas/area_rules.h"
#include "areas/area_values.h"
#include "areas/control_kind.h"
#include "areas/findings.h"
#include "check.h"
#include "config/config.h"

namespace {

using varnock::Finding;
using varnock::FindingCode;
using varnock::KeywordId;
using varnock::Takes;
using varnock::fuzz::Check;

// The control file of each dialect and kind, each with the areas FILES and
// NEWS.
constexpr std::string_view kControlFile2 = "Area FILES\r\nEnd Area\r\n  area  news\r\n";
constexpr std::string_view kControlFile3 = "FileArea FILES\nEnd FileArea\n  filearea  news\n";
constexpr std::string_view kMessageFile = "MsgArea FILES\nEnd MsgArea\n  msgarea  news\n";
constexpr std::string_view kTaken[] = {"FILES", "NEWS"};
constexpr std::string_view kAccessFile =
    "Access Guest\n  Level 5\nEnd Access\naccess  member\nEnd Access\nAccess Sysop\n";
constexpr KeywordId kUploadId = 4;

void WriteFile(const std::string& path, std::string_view text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// MAXDIR: a directory of its own with the control files and ACCESS.CTL.
std::string MaxDirectory() {
  static const std::string path = [] {
    static const std::string name = varnock::fuzz::NewScratchDirectory();
    if (name.empty()) std::abort();
    static const std::string files[] = {name + "/FILEAREA.CTL", name + "/FILEAREA3.CTL",
                                        name + "/MSGAREA.CTL", name + "/ACCESS.CTL"};
    WriteFile(files[0], kControlFile2);
    WriteFile(files[1], kControlFile3);
    WriteFile(files[2], kMessageFile);
    WriteFile(files[3], kAccessFile);
    std::atexit([] {
      for (const std::string& file : files) std::remove(file.c_str());
      rmdir(name.c_str());
    });
    return name + "/";
  }();
  return path;
}

bool Has(std::string_view value, std::string_view any) {
  return value.find_first_of(any) != std::string_view::npos;
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const bool letter = (x | 0x20) >= 'a' && (x | 0x20) <= 'z';
           return x == y || (letter && (x | 0x20) == (y | 0x20));
         });
}

// Maximus keeps 63 characters of a name: a longer one is that of a taken
// area when its first 63 are.
bool Taken(std::string_view name) {
  return std::any_of(std::begin(kTaken), std::end(kTaken), [&](std::string_view taken) {
    return SameLetters(name.substr(0, 63), taken);
  });
}

// Maximus 3's compiler takes a directory with a drive ("C:", the letter or
// digit the program's path rule takes for a drive) and no backslash as it
// is written.
bool AsWrittenWithDrive(std::string_view directory) {
  return directory.size() >= 2 && directory[1] == ':' && IsAlnum(directory[0]) &&
         !Has(directory, "\\");
}

// The words of a value, parted by blanks and tabs.
std::vector<std::string_view> WordsOf(std::string_view value) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < value.size();) {
    if (IsBlank(value[at])) {
      ++at;
      continue;
    }
    const size_t end = std::min(value.find_first_of(" \t", at), value.size());
    words.push_back(value.substr(at, end - at));
    at = end;
  }
  return words;
}

// What a message area's Style words set, read here on their own: the
// first 15 words of the value, up to a comment.
struct Style {
  bool known = true;  // every one of those words is a Style word
  bool msg = false;   // the last format word is *.MSG or Sdm
  bool squish_named = false;
  bool msg_named = false;
  bool audit_or_attach = false;
  int kinds = 0;  // how many of Net, Echo and Conf, by either spelling
  bool echo = false;
};

Style StyleOf(std::string_view value) {
  static constexpr std::string_view kWords[] = {
      "Squish",   "*.MSG",      "Sdm",     "Pvt",    "Private", "Pub",        "Public",
      "ReadOnly", "HiBit",      "HighBit", "Net",    "Matrix",  "Echo",       "EchoMail",
      "Conf",     "Conference", "Loc",     "Local",  "Anon",    "Anonymous",  "NoNameKludge",
      "RealName", "Alias",      "Audit",   "Hidden", "Attach",  "NoMailCheck"};
  Style style;
  bool net = false;
  bool conf = false;
  std::vector<std::string_view> words = WordsOf(value.substr(0, value.find_first_of(";%")));
  if (words.size() > 15) words.resize(15);
  for (const std::string_view word : words) {
    const auto is = [&](std::string_view known) { return SameLetters(word, known); };
    style.known = style.known && std::any_of(std::begin(kWords), std::end(kWords), is);
    if (is("Squish")) style.squish_named = true, style.msg = false;
    if (is("*.MSG") || is("Sdm")) style.msg_named = true, style.msg = true;
    style.audit_or_attach = style.audit_or_attach || is("Audit") || is("Attach");
    net = net || is("Net") || is("Matrix");
    style.echo = style.echo || is("Echo") || is("EchoMail");
    conf = conf || is("Conf") || is("Conference");
  }
  style.kinds = net + style.echo + conf;
  return style;
}

// A Renum N Maximus stores as typed: digits of at most 65535.
bool IsRenumNumber(std::string_view value) {
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  if (value.empty() ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const size_t first = std::min(value.find_first_not_of('0'), value.size() - 1);
  value.remove_prefix(first);
  return value.size() < 5 || (value.size() == 5 && value <= "65535");
}

// Whether Maximus reads value of row as typed, written apart from the rule
// set; msg: the area's format is *.MSG.
bool ReadAsTyped(const varnock::KeywordRow& row, bool maximus3, std::string_view value, bool msg) {
  const Takes takes = row.takes;
  if (Has(value, ";%")) return false;
  if (takes == Takes::kName) {
    return !value.empty() && value.size() <= 63 && IsAlnum(value[0]) && !Has(value, " \t.") &&
           !Taken(value);
  }
  // Maximus skips the blanks before a value: it is not stored as typed.
  if (value.size() > 95 || (!value.empty() && IsBlank(value.front()))) return false;
  const bool trailing = !value.empty() && IsBlank(value.back());
  switch (takes) {
    case Takes::kAccessLevel:
      return !value.empty() && !Has(value, " \t");
    case Takes::kDirectory:
      return !value.empty() && !trailing && !(maximus3 && AsWrittenWithDrive(value));
    case Takes::kFile:
      return !trailing;
    case Takes::kStyle: {
      const Style style = StyleOf(value);
      return style.known && !(style.msg && style.audit_or_attach);
    }
    case Takes::kMessagePath:
      return std::any_of(value.begin(), value.end(), IsAlnum) && !trailing &&
             !AsWrittenWithDrive(value) && !(msg ? Has(value, "\\") : value.ends_with("//"));
    case Takes::kTag:
      return value.size() < 64 && !Has(value, " \t");
    case Takes::kRenum:
      return !row.qualifier.empty() && IsRenumNumber(value);
    case Takes::kOwner:
      return value.size() <= 4;
    default:
      return true;
  }
}

// The network address of an Origin, read here on its own: "." or
// Z:N/F[.P][@DOMAIN], numbers of 1 to 5 digits up to 65535.
bool IsAddress(std::string_view word) {
  if (word == ".") return true;
  const size_t at = word.find('@');
  if (at != std::string_view::npos) {
    const std::string_view domain = word.substr(at + 1);
    if (domain.empty() || !std::all_of(domain.begin(), domain.end(), [](char c) {
          return IsAlnum(c) || c == '.' || c == '-' || c == '_';
        })) {
      return false;
    }
    word = word.substr(0, at);
  }
  // The numbers and the signs between them.
  std::string signs;
  std::vector<std::string_view> numbers;
  size_t begin = 0;
  for (size_t i = 0; i <= word.size(); ++i) {
    if (i < word.size() && word[i] >= '0' && word[i] <= '9') continue;
    numbers.push_back(word.substr(begin, i - begin));
    if (i < word.size()) signs += word[i];
    begin = i + 1;
  }
  if (signs != ":/" && signs != ":/.") return false;
  return std::all_of(numbers.begin(), numbers.end(), [](std::string_view number) {
    return !number.empty() && number.size() <= 5 && IsRenumNumber(number);
  });
}

// The message area's warnings the rule set must give exactly, by their own
// tests here.
void CheckMessageWarnings(const varnock::AreaEntry& entry, const std::vector<Finding>& findings) {
  const varnock::MessageRowIds& rows = varnock::MessageRows();
  const auto count = [&](FindingCode code) {
    return std::count_if(findings.begin(), findings.end(),
                         [&](const Finding& f) { return f.code == code; });
  };
  const Style style = StyleOf(entry.ValueOr(rows.style));
  Check(count(FindingCode::kFormatTwice) == (style.squish_named && style.msg_named));
  Check(count(FindingCode::kNetEchoConf) == (style.kinds > 1));
  const std::vector<std::string_view> tag = WordsOf(entry.ValueOr(rows.tag));
  Check(count(FindingCode::kEchoWithoutTag) == (style.echo && style.kinds == 1 && tag.empty()));
  if (entry[rows.origin]) {
    const std::vector<std::string_view> words = WordsOf(*entry[rows.origin]);
    Check(count(FindingCode::kOriginNoText) == (words.size() < 3));
    long addresses = 0;
    for (size_t at = 0; at < 2; ++at) addresses += at >= words.size() || !IsAddress(words[at]);
    Check(count(FindingCode::kOriginAddress) + count(FindingCode::kOriginAddressMissing) ==
          addresses);
  }
  if (entry[rows.attach_path]) {
    Check(count(FindingCode::kAttachPathEmpty) == WordsOf(*entry[rows.attach_path]).empty());
  }
}

// The control file of a MAXVER, of file areas or of message areas.
varnock::ControlFile ControlFileFor(int maxver, bool messages) {
  varnock::Config config;
  config.MAXDIR = MaxDirectory();
  config.MAXVER = static_cast<int16_t>(maxver);
  config.FILECTL = maxver == 3 ? "FILEAREA3.CTL" : "FILEAREA.CTL";
  varnock::ControlFile control = varnock::ControlFileOf(config);
  if (messages) {
    control.kind = varnock::AreaKind::kMessage;
    control.path = config.MAXDIR + "MSGAREA.CTL";
  }
  return control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool messages = (data[0] & 32) != 0;
  // Made once, each of the four.
  static const varnock::ControlFile controls[2][2] = {
      {ControlFileFor(2, false), ControlFileFor(2, true)},
      {ControlFileFor(3, false), ControlFileFor(3, true)}};
  const varnock::ControlFile& control = controls[(data[0] & 1) != 0][messages];
  const varnock::ControlKind& kind = control.areas();
  const bool maximus3 = kind.dialect == varnock::Dialect::kMaximus3;
  varnock::AreaEntry entry;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const KeywordId values = messages ? kind.size() : kUploadId + 1;
  for (KeywordId id = 0; id < values && (!messages || !rest.empty()); ++id) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    entry[id] = std::string(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  // Values left out: an area that takes no uploads; a message area's
  // empty values.
  for (KeywordId id = 0; id < values && (data[0] & 16) != 0; ++id) {
    if (!messages && id == kUploadId) entry[id].reset();
    if (messages && entry[id] && entry[id]->empty()) entry[id].reset();
  }
  // The softer findings look at the disk: an eighth of the runs ask for
  // them, chosen by the input's hash (a bit of it chose them before, and
  // most runs took them), every kind and dialect alike.
  const bool soft = (varnock::fuzz::InputHash(data, size) >> 29) == 7;
  const std::vector<Finding> findings = varnock::CheckArea(entry, control, soft);
  static const std::vector<std::string> known_2 =
      varnock::StandardLevels(varnock::Dialect::kMaximus2);
  // Maximus 3 takes its levels from ACCESS.CTL; Maximus 2 has the standard ones.
  static const std::vector<std::string> known_3 = {"Guest", "member", "Sysop"};
  const std::vector<std::string>& known = maximus3 ? known_3 : known_2;
  const bool msg = messages && StyleOf(entry.ValueOr(varnock::MessageRows().style)).msg;
  // The keywords with a problem, from one pass over the findings.
  std::bitset<256> problems;
  for (const Finding& f : findings) {
    if (!f.warning()) problems.set(f.keyword);
  }
  for (KeywordId id = 0; id < kind.size(); ++id) {
    Check(problems.test(id) == (entry[id] && !ReadAsTyped(kind[id], maximus3, *entry[id], msg)));
  }
  if (messages && soft) CheckMessageWarnings(entry, findings);
  for (const Finding& finding : findings) {
    // Without the softer findings, a value's own warnings: blanks after a
    // text, Style words past the fifteenth.
    Check(soft || !finding.warning() || finding.code == FindingCode::kValueTrailingBlanks ||
          finding.code == FindingCode::kWordsIgnored);
    Check(finding.line == 0 && finding.keyword < kind.size());
    Check(entry[finding.keyword] || finding.code == FindingCode::kEchoWithoutTag);
    // The rule set makes NameTakenFinding, the same in both dialects.
    Check((finding.dialect == kind.dialect && finding.area_kind == kind.kind) ||
          finding.code == FindingCode::kNameTaken);
    const std::string message = varnock::MessageOf(finding);
    const varnock::KeywordRow& row = kind[finding.keyword];
    const auto begins = [&](std::string_view word) {
      return message.starts_with(word) && message.size() > word.size() &&
             message[word.size()] == ' ';
    };
    Check(begins(row.field) || begins(row.word) || finding.code == FindingCode::kEchoWithoutTag);
    // A problem says what is wrong, then what Maximus makes of it.
    Check(finding.warning() || message.find(": ") != std::string::npos);
    if (!finding.warning()) continue;
    const std::string& value =
        finding.code == FindingCode::kEchoWithoutTag ? std::string() : *entry[finding.keyword];
    const Takes takes = row.takes;
    if (finding.code == FindingCode::kValueTrailingBlanks) {
      Check(takes == Takes::kText && !value.empty() && IsBlank(value.back()));
      continue;
    }
    if (finding.code == FindingCode::kWordsIgnored) {
      Check(takes == Takes::kStyle && WordsOf(value).size() > 15);
      continue;
    }
    if (takes == Takes::kDirectory) {
      // Maximus skips the blanks before a directory and drops those after
      // it; where it looks for one it takes as written is unknown.
      std::string_view looked = value;
      while (!looked.empty() && IsBlank(looked.front())) looked.remove_prefix(1);
      while (!looked.empty() && looked.back() == ' ') looked.remove_suffix(1);
      Check(finding.code == FindingCode::kDirectoryMissing && !looked.empty() &&
            !(maximus3 && AsWrittenWithDrive(looked)));
      Check(finding.values == std::vector<std::string>{varnock::MaximusDirectory(looked, control)});
      continue;
    }
    if (takes == Takes::kMessagePath) {
      // Under MAXDIR, which holds no directory but itself.
      Check(finding.code == FindingCode::kDirectoryMissing && finding.values.size() == 1 &&
            !AsWrittenWithDrive(value));
      continue;
    }
    if (takes != Takes::kAccessLevel) continue;  // a message area's, checked above
    // An access level's name that is a word of the level.
    Check(finding.code == FindingCode::kAccessUnknown);
    Check(finding.values.size() == 1);
    const std::string& name = finding.values[0];
    Check(!name.empty() && value.find(name) != std::string::npos);
    Check(!Has(name, "|&!() \t/"));
    Check(!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
    Check(std::none_of(known.begin(), known.end(),
                       [&](const std::string& level) { return SameLetters(level, name); }));
  }
  return 0;
}
