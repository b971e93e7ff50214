/*
 * Checks the sentence that MessageOf builds for a finding. Of packs a code, a dialect, a keyword
 * id and the values into a Finding, and one table pairs such findings with their full expected
 * text, so wording, plural forms and filled-in values are compared as one string. The keyword ids
 * come from Find in the dialect the finding names, because the message prints that dialect's own
 * word.
 */
#include "areas/findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnock {
namespace {

Finding Of(FindingCode code, Dialect dialect, KeywordId keyword, std::vector<std::string> values,
           Severity severity = Severity::kProblem) {
  // The braces fill Finding's fields by position, keyword before dialect, although the parameters
  // come the other way round.
  return {code, severity, 1, keyword, dialect, std::move(values)};
}

// The texts the check prints: each fills in its keyword's words of the
// dialect, the kind's lines and the finding's values.
TEST(FindingsTest, MessagesFillInKeywordsAndValues) {
  const Dialect two = Dialect::kMaximus2;
  const Dialect three = Dialect::kMaximus3;
  const KeywordId access = FileAreas(three).Find("ACS");
  const KeywordId download = FileAreas(two).Find("Download");
  const KeywordId barricade = FileAreas(three).Find("Barricade");
  // The first three cases share a code and differ only in the count of lines never read: "0"
  // speaks of the rest of this line, "1" of the line after it, and "12" gives the plural with its
  // number.
  const struct {
    Finding finding;
    // Written out in full, except where a long keyword is cut: of 64 letters k the message keeps
    // 63 and adds "...".
    std::string message;
  } cases[] = {
      {Of(FindingCode::kMaximus2Stops, two, kNoKeyword, {"0"}),
       "Maximus 2 stops reading here: the rest of this line is never read"},
      {Of(FindingCode::kMaximus2Stops, two, kNoKeyword, {"1"}),
       "Maximus 2 stops reading here: the line after it is never read"},
      {Of(FindingCode::kMaximus2Stops, two, kNoKeyword, {"12"}),
       "Maximus 2 stops reading here: the 12 lines after it are never read"},
      {Of(FindingCode::kLongTopLine, three, kNoKeyword, {"300"}),
       "line is 300 characters long: outside an area Maximus reads 254 and takes the rest as a "
       "line of its own"},
      {Of(FindingCode::kMissingLine, three, access, {}, Severity::kWarning),
       "no ACS line: Maximus lets every caller in"},
      {Of(FindingCode::kMissingLine, two, FileAreas(two).Find("FileAccess"), {},
          Severity::kWarning),
       "no FileAccess line: Maximus lets every caller in"},
      {Of(FindingCode::kEmptyValue, two, download, {}),
       "Download is empty: Maximus treats the area as absent, no caller sees it"},
      {Of(FindingCode::kOnlyBlanks, three, FileAreas(three).Find("Upload"), {}),
       "Upload holds only blanks: uploads go to the root directory /"},
      {Of(FindingCode::kValueTrailingBlanks, three, access, {}),
       "access level ends in blanks or tabs: Maximus keeps them: no class has that name, nobody "
       "gets in"},
      {Of(FindingCode::kNoEnd, two, kNoKeyword, {}),
       "area has no End Area before the end of the file"},
      {Of(FindingCode::kForeignKeyword, three, kNoKeyword, {"End Area", "2", "3", "3"}),
       "End Area is a Maximus 2 keyword; MAXVER 3 makes this a Maximus 3 control file"},
      {Of(FindingCode::kHeaderInArea, three, kNoKeyword, {"FileArea", "7"}),
       "'FileArea' inside the area of line 7, which has no End line: Maximus reads it as an "
       "unknown statement and the lines after it as the open area's"},
      {Of(FindingCode::kUnknownInArea, three, kNoKeyword, {std::string(64, 'k')}),
       "Maximus 3 does not know the keyword '" + std::string(63, 'k') + "...' in a file area"},
      {Of(FindingCode::kTooFewWords, three, barricade, {"2"}),
       "Barricade takes 2 words: Maximus reports an error and stores what was given"},
      {Of(FindingCode::kWordsIgnored, three, barricade, {"2", "x y"}, Severity::kWarning),
       "Barricade takes 2 words: Maximus ignores 'x y'"},
      {Of(FindingCode::kControlByte, three, kNoKeyword, {"0x1B"}),
       "line holds a control character (0x1B): Maximus keeps it in the value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(MessageOf(c.finding), c.message);
  }
}

}  // namespace
}  // namespace varnock
