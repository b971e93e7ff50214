#include "screens/add_area.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "areas/access_levels.h"
#include "areas/area_rules.h"
#include "areas/control_session.h"
#include "base/text.h"
#include "config/config.h"
#include "console/console.h"
#include "screens/block_screens.h"

namespace varnock {
namespace {

constexpr std::array<std::string_view, 4> kHeader = {
    "Quillet's File Area Adding Utility for Maximus BBS's",
    "",
    "Type HELP in (almost) any column to get help on a certain topic",
    "For Special Menus for topics type MENU.",
};

constexpr int kHeaderColour = 4;
constexpr int kHelpColour = 7;
constexpr int kChooseColour = 2;
constexpr int kProblemColour = 12;

// The help of each prompt, in the order they are asked.
const std::vector<std::string_view>& HelpLines(KeywordId keyword) {
  static const std::vector<std::string_view> kAreaName = {
      "Area Numbering Help",
      "",
      "Area Numbering determines the area name of your file areas.  If you",
      "were entering it in FILEAREA.CTL it would be whats after 'AREA'    ",
      "Examples : -",
      "Area 0        or",
      "Area FILE1    or",
      "Area WHY",
      "",
      "Note : Do Not Type 'Area' Before The Area Name In This Program!",
  };
  static const std::vector<std::string_view> kAccessLevel = {
      "This is the access level required to access the current area...",
      "Examples : -",
      "FileAccess       Twit",
      "",
      "Note: Do Not Type 'FileAccess' in this program!!!",
  };
  static const std::vector<std::string_view> kDescription = {
      "This is the description of the current area. ",  "Example : -",
      "FileInfo         Tarnwick BBS : Special Files",  "",
      "Note : Do Not Type 'FileInfo' in this program.",
  };
  static const std::vector<std::string_view> kDownloadDir = {
      "This is the directory where the files that a user can download.",
      "Example : -",
      "Download         \\Max\\File\\AGeneral\\",
      "",
      "Note: Do Not Type 'Download' in this program!!!",
  };
  static const std::vector<std::string_view> kUploadDir = {
      "This is where files uploaded by a user will end up!",
      "Example : -",
      "Upload           \\Max\\File\\IBMCheck\\",
      "",
      "Note : Do Not Type 'Upload' In This Program!!!",
  };
  static const std::vector<std::string_view>* const kHelp[] = {
      &kAreaName, &kAccessLevel, &kDescription, &kDownloadDir, &kUploadDir};
  return *kHelp[std::min<size_t>(keyword, std::size(kHelp) - 1)];
}

// The whole value, a to z taken as A to Z, equals the keyword.
bool IsKeyword(std::string_view value, std::string_view keyword) {
  return EqualsIgnoringCase(value, keyword);
}

constexpr size_t kLetters = 26;
constexpr std::string_view kChooseQuestion = "Type the letter of the access level: ";

std::string ChoiceText(size_t index, const std::string& name) {
  return std::string(1, static_cast<char>('A' + index)) + ") " + name;
}

// Keeps the choices that fit on the screen with the question and the next
// prompt below them, so that nothing scrolls away.
void FitToScreen(std::vector<std::string>& names) {
  int rows = 0;
  size_t kept = 0;
  while (kept < names.size() && kept < kLetters) {
    const int length = static_cast<int>(ChoiceText(kept, names[kept]).size());
    const int needed = (length + kColumns - 1) / kColumns;
    if (rows + needed > kTextRows - 2) break;
    rows += needed;
    ++kept;
  }
  names.resize(kept);
}

std::vector<std::string> AccessChoices(const Config& config) {
  std::vector<std::string> names;
  const Dialect dialect = DialectOf(config.MAXVER);
  if (dialect == Dialect::kMaximus3) names = ReadAccessNames(ControlFileOf(config), kLetters);
  FitToScreen(names);
  if (names.empty()) names = StandardLevels(dialect);
  return names;
}

// Asks for one field until the answer is neither HELP nor MENU (MENU at the
// access level answers through the quick-choose list).
std::string AskField(Console& console, const Config& config, const ControlKind& kind,
                     KeywordId keyword) {
  const KeywordRow& row = kind[keyword];
  for (;;) {
    console.SetColour(row.prompt_colour);
    console.PrintText(row.prompt);
    std::string value = console.InputLine();
    if (IsKeyword(value, "HELP")) {
      ShowFieldHelp(console, keyword);
    } else if (IsKeyword(value, "MENU") && row.takes == Takes::kAccessLevel) {
      return QuickChooseAccess(console, config);
    } else if (IsKeyword(value, "MENU")) {
      ShowNoMenuNotice(console);
    } else {
      return value;
    }
  }
}

// One line for each finding of the values (the rule set) and of the
// control file, in light red; the preview that follows is in the colour of
// the last prompt again. Returns the codes shown.
std::vector<FindingCode> ShowProblems(Console& console, const std::vector<Finding>& problems,
                                      int text_colour) {
  std::vector<FindingCode> shown;
  if (problems.empty()) return shown;
  console.SetColour(kProblemColour);
  for (const Finding& problem : problems) {
    console.PrintLine(MessageOf(problem));
    shown.push_back(problem.code);
  }
  console.SetColour(text_colour);
  return shown;
}

// Waits for Y or N in either case; every other key is dropped.
bool Confirmed(Console& console) {
  for (;;) {
    const KeyValue key = console.WaitKey();
    if (key == "Y" || key == "y") return true;
    if (key == "N" || key == "n") return false;
  }
}

}  // namespace

bool AddArea(Console& console, const Config& config) {
  console.SetColour(kHeaderColour);
  console.ClearScreen();
  for (std::string_view line : kHeader) console.PrintLine(line);
  const ControlKind& kind = FileAreas(DialectOf(config.MAXVER));
  AreaEntry entry;
  int last_colour = 0;
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (kind[id].prompt.empty()) continue;
    entry[id] = AskField(console, config, kind, id);
    last_colour = kind[id].prompt_colour;
  }
  // A Y accepts the problems shown; a name taken that turns up only under
  // the lock keeps the block out.
  const AddCheck check = CheckAdd(entry, ControlFileOf(config), false);
  Accepted accepted;
  accepted.shown = ShowProblems(console, check.findings, last_colour);
  ShowAreaBlock(console, entry, check.dialect);
  console.PrintText("Is this correct ? (Y or N) ");
  if (!Confirmed(console)) return false;
  return WriteAreaBlock(console, entry, config, accepted);
}

void ShowFieldHelp(Console& console, KeywordId keyword) {
  console.ClearScreen();
  console.SetColour(kHelpColour);
  for (std::string_view line : HelpLines(keyword)) console.PrintLine(line);
}

void ShowNoMenuNotice(Console& console) {
  console.SetColour(kHelpColour);
  console.PrintLine("A Menu Is Not Available For That Option");
}

std::string QuickChooseAccess(Console& console, const Config& config) {
  const std::vector<std::string> names = AccessChoices(config);
  console.ClearScreen();
  console.SetColour(kChooseColour);
  for (size_t i = 0; i < names.size(); ++i) console.PrintLine(ChoiceText(i, names[i]));
  console.PrintText(kChooseQuestion);
  for (;;) {
    const KeyValue key = console.WaitKey();
    const char letter = key.size() == 1 ? AsciiUpper(key[0]) : '\0';
    if (letter < 'A' || letter > 'Z') continue;
    const size_t index = static_cast<size_t>(letter - 'A');
    if (index >= names.size()) continue;
    console.PrintLine(names[index]);
    return names[index];
  }
}

}  // namespace varnock
