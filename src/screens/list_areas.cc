/*
 * Lists a control file line by line, coloured by line class, either in pages or as a timed scroll.
 * ListFile reads, ListLine classifies and prints, and then MORE picks the page prompt or the
 * continuous step. Both of these may change config while the listing runs, so the mode can switch
 * between two lines, and the changed settings remain with the caller afterwards.
 */
#include "screens/list_areas.h"

#include <string>
#include <string_view>

#include "areas/control_kind.h"
#include "base/text.h"
#include "config/config.h"
#include "console/console.h"
#include "files/input_file.h"
#include "listing/list_text.h"

namespace varnock {
namespace {

constexpr int kPromptColour = 7;

// These are lengths handed to BusyWait after a line, so a smaller number means a faster scroll.
constexpr float kSpeedStep = 1000;
constexpr float kFastestSpeed = 1000;
constexpr float kHighestRaisable = 39000;
constexpr float kResetSpeed = 20000;

}  // namespace

LineClass ViewedClassOf(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return LineClass::kOther;
  const std::string_view text = line.substr(start);
  if (text.front() == '%' || text.front() == ';') return LineClass::kComment;
  const ControlKind& kind = FileAreas(Dialect::kMaximus2);
  for (KeywordId id = 0; id < kind.size(); ++id) {
    // Without the blank, a longer word that merely begins with the header's word would be classed
    // as a header.
    const std::string word = std::string(kind[id].word) + (id == kNameKeyword ? " " : "");
    if (StartsWithIgnoringCase(text, word)) return kind[id].line_class;
  }
  if (StartsWithIgnoringCase(text, kind.end)) return LineClass::kAreaEnd;
  return LineClass::kOther;
}

namespace {

// The working state of one listing, fresh at every start.
struct Listing {
  float line_count = 0;  // lines read since the start or the last page prompt
  float area_count = 0;  // area end lines in the same span
  bool stop = false;
};

bool PageDue(const Listing& listing, LineClass line_class) {
  return listing.area_count == 2 || listing.line_count >= 24 ||
         (line_class == LineClass::kAreaEnd && listing.line_count > 10);
}

void PagePrompt(Console& console, Config& config, Listing& listing) {
  console.SetColour(kPromptColour);
  console.PrintLine("More (Y/n/=)");
  const KeyValue key = console.WaitKey();
  if (key == "N" || key == "n") listing.stop = true;
  if (key == "=") config.MORE = 0;
  listing.line_count = 0;
  listing.area_count = 0;
  console.ClearScreen();
}

// One poll per listed line; the speed tests run in this order, each on the
// value the one before left.
void ContinuousStep(Console& console, Config& config) {
  const KeyValue key = console.PollKey();
  // From 2000, a plus lowers the speed to 1000 and the next test then beeps. A minus at 39000
  // raises it to 40000 silently, because its beep test has already run; the next minus beeps and
  // changes nothing.
  if (key == "+" && config.CONTSPEED > kFastestSpeed) config.CONTSPEED -= kSpeedStep;
  if (key == "+" && config.CONTSPEED <= kFastestSpeed) console.Beep();
  if (key == "-" && config.CONTSPEED > kHighestRaisable) console.Beep();
  if (key == "-" && config.CONTSPEED <= kHighestRaisable) config.CONTSPEED += kSpeedStep;
  if (key == "=") config.CONTSPEED = kResetSpeed;
  if (key == " ") config.MORE = 1;
  console.BusyWait(config.CONTSPEED);
}

void ListLine(Console& console, Config& config, const std::string& line, Listing& listing) {
  listing.line_count += 1;
  const LineClass line_class = ViewedClassOf(line);
  console.SetColour(ColourOf(line_class, config));
  if (line_class == LineClass::kAreaEnd) listing.area_count += 1;
  console.PrintLine(line);
  if (config.MORE > 0 && PageDue(listing, line_class)) PagePrompt(console, config, listing);
  // MORE is read again here, so an equals sign at the page prompt starts the scroll with this same
  // line.
  if (config.MORE == 0) ContinuousStep(console, config);
}

// A file without any line lists nothing; otherwise the first line is read
// before the first end-of-file test.
void ListFile(Console& console, Config& config, const std::string& path) {
  InputFile file(path);
  LineReader& reader = file.lines();
  Listing listing;
  std::string line;
  bool have_line = reader.ReadLine(line);
  while (have_line) {
    ListLine(console, config, line, listing);
    if (listing.stop || reader.AtEnd()) break;
    have_line = reader.ReadLine(line);
  }
}

}  // namespace

void ListAreas(Console& console, Config& config, const std::string& path) {
  ListFile(console, config, path);
  console.SetColour(kPromptColour);
  WaitAnyKey(console);
}

void WaitAnyKey(Console& console) {
  console.PrintLine("");
  console.PrintLine("--- Press Any Key To Continue ---");
  console.WaitKey();
}

}  // namespace varnock
