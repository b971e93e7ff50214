/*
 * Checks what a message area's Style, Path and Renum lines come to once Maximus has read them.
 * BlockOf wraps a few body lines in a MsgArea and scans them, and the functions under test then
 * work on the scanned block, in some cases with AreaChanges laid over it. The parts build on each
 * other: the style words decide the format, the format decides how the path is stored, and both
 * decide which warnings a change brings.
 */
#include "areas/message_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "areas/area_rules.h"
#include "base/text.h"
#include "support/area_entries.h"

namespace varnock {
namespace {

// The kind has to be given along with the dialect, so that MsgArea is taken as a header and the
// keyword ids are those of the message rows.
constexpr ScanOptions kMessageFile = {Dialect::kMaximus3, AreaKind::kMessage};

// The one block of a message area with body as its lines.
ScannedBlock BlockOf(const std::string& body) {
  // The body must end in a newline, or End MsgArea would run on from its last line.
  const std::vector<ScannedBlock> blocks =
      ScanBlocks("MsgArea A\n" + body + "End MsgArea\n", kMessageFile);
  // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns one. The fallback below keeps front() from being called on an empty
  // vector.
  EXPECT_EQ(blocks.size(), 1u);
  return blocks.empty() ? ScannedBlock() : blocks.front();
}

// Makes owned strings of the views so that they compare with the expected lists. The iterator pair
// constructs each string explicitly, as a string_view does not turn into one by itself.
std::vector<std::string> Strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

TEST(MessageStyleTest, TheWordsAreThoseOfTheStyleRow) {
  // Ties two tables together: the spellings listed in the style row and the words that
  // FindStyleWord knows. A spelling added to the row alone fails the loop below.
  const KeywordRow& style = MessageAreas()[MessageRows().style];
  ASSERT_FALSE(style.word_set.empty());
  size_t first_spellings = 0;
  for (const std::string_view word : style.word_set) {
    const std::optional<StyleWord> found = FindStyleWord(word);
    ASSERT_TRUE(found) << word;
    EXPECT_EQ(FindStyleWord(AsciiUpper(word)), found) << word;
    // Several spellings can lead to one StyleWord, but only one of them is its name. "sdm" finds
    // kMsg, whose name is "*.MSG", so it would add nothing; the sum must come to one for each
    // word.
    first_spellings += StyleWordName(*found) == word;
  }
  EXPECT_EQ(first_spellings, kStyleWordCount);
  // Near misses: two words joined by a comma, "MSG" without its "*.", a longer "*.msgs" and a
  // shortened "Privat". A match must cover the whole word.
  for (const char* word : {"", "Pvt,Echo", "Squishy", "MSG", "*.msgs", "Privat"}) {
    EXPECT_FALSE(FindStyleWord(word)) << word;
  }
  EXPECT_EQ(FindStyleWord("sdm"), StyleWord::kMsg);
  EXPECT_EQ(StyleWordName(StyleWord::kMsg), "*.MSG");
}

TEST(MessageStyleTest, TheWordsMaximusAppliesForABlock) {
  // Fifteen words fill all the places that count, so the Pvt added after them in its case is the
  // sixteenth and has no effect. The repeated Hidden shows up once in the result.
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += " Hidden";
  const struct {
    std::string body;
    // The format comes first, then the words in the set's order. Where nothing is said, Squish and
    // Pub stand in, so "Style Pvt" gives Squish and Pvt without Pub.
    std::vector<std::string> words;
  } cases[] = {
      {"", {"Squish", "Pub"}},
      {"  Style\n", {"Squish", "Pub"}},
      {"  Style Pvt\n", {"Squish", "Pvt"}},
      {"  Style private PUBLIC\n", {"Squish", "Pvt", "Pub"}},
      // Lines add up; the last format wins.
      {"  Style *.MSG\n  Style Squish\n  Style sdm Echo\n", {"*.MSG", "Pub", "Echo"}},
      {"  Style Pvt\n  Style Squish\n", {"Squish", "Pvt"}},
      // Net, Echo and Conf together are none of them.
      {"  Style Net\n  Style EchoMail Loc\n", {"Squish", "Pub", "Loc"}},
      {"  Style Conference\n", {"Squish", "Pub", "Conf"}},
      // Audit and Attach are Squish's.
      {"  Style Audit Attach Sdm Hidden\n", {"*.MSG", "Pub", "Hidden"}},
      {"  Style Audit Attach\n", {"Squish", "Pub", "Audit", "Attach"}},
      // Unknown words and those past the fifteenth, and a comment's.
      {"  Style Colour Pvt,Echo ReadOnly\n", {"Squish", "Pub", "ReadOnly"}},
      {"  Style" + fifteen + " Pvt\n", {"Squish", "Pub", "Hidden"}},
      {"  Style Pvt;Echo\n", {"Squish", "Pvt"}},
      // In the set's order, each by its first spelling.
      {"  Style NoMailCheck Anonymous HighBit Matrix Public\n",
       {"Squish", "Pub", "HiBit", "Net", "Anon", "NoMailCheck"}},
      {"  Style NoMailCheck Attach Hidden Audit Alias RealName NoNameKludge Anon Local Conf HiBit"
       " ReadOnly Pub Pvt Squish\n",
       {"Squish", "Pvt", "Pub", "ReadOnly", "HiBit", "Conf", "Loc", "Anon", "NoNameKludge",
        "RealName", "Alias", "Audit", "Hidden", "Attach", "NoMailCheck"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const ScannedBlock block = BlockOf(c.body);
    EXPECT_EQ(Strings(AppliedStyle(block)), c.words);
    // The expected format is taken from the same list, whose first word is "Squish" or "*.MSG".
    // That way FormatOf and AppliedStyle cannot drift apart.
    EXPECT_EQ(FormatOf(block),
              c.words.front() == "Squish" ? MessageFormat::kSquish : MessageFormat::kMsg);
  }
  // The format once a Style value given replaces the block's lines.
  const ScannedBlock msg = BlockOf("  Style *.MSG Pvt\n");
  // Filled step by step, with each check building on the changes made so far.
  AreaChanges changes;
  EXPECT_EQ(FormatOf(msg, changes), MessageFormat::kMsg);
  // A change to another keyword leaves the format to the block's own Style line.
  changes[MessageRows().path] = "msg/a";
  EXPECT_EQ(FormatOf(msg, changes), MessageFormat::kMsg);
  // This value names no format, and the block's *.MSG no longer counts, so the default Squish
  // applies.
  changes[MessageRows().style] = "Pvt Echo";
  EXPECT_EQ(FormatOf(msg, changes), MessageFormat::kSquish);
  // Read by the same rules as a line: Sdm comes after Squish and wins, and the ';' ends the value
  // before the x.
  changes[MessageRows().style] = "Squish Sdm;x";
  EXPECT_EQ(FormatOf(BlockOf(""), changes), MessageFormat::kMsg);
}

// Trailing spaces go first, and a tab stops the trimming. Squish then drops one final '/', so
// "msg/a//" becomes "msg/a/", while *.MSG makes sure there is one, so "msg/a" becomes "msg/a/". A
// backslash does not count as that slash: "msg\\d4\\" gets a '/' as well.
TEST(MessageStyleTest, ThePathMaximusStores) {
  const auto squish = MessageFormat::kSquish;
  const auto msg = MessageFormat::kMsg;
  const struct {
    // "/" ends up empty for Squish, which later means that the area has no base. For *.MSG an
    // empty value stays empty, but one of blanks around a tab becomes "/".
    std::string value;  // after the keyword; none for no Path line
    MessageFormat format;
    std::string stored;
  } cases[] = {
      {"msg/a", squish, "msg/a"},
      {"msg/a/", squish, "msg/a"},
      {"msg/a//", squish, "msg/a/"},
      {"msg/a  ", squish, "msg/a"},
      {"msg/a\t ", squish, "msg/a\t"},
      {"msg/a \t \t ", squish, "msg/a \t \t"},
      {"msg\\a\\", squish, "msg\\a\\"},
      {"/", squish, ""},
      {"", squish, ""},
      {"   ", squish, ""},
      {"msg/a", msg, "msg/a/"},
      {"msg/a/", msg, "msg/a/"},
      {"msg\\d4\\", msg, "msg\\d4\\/"},
      {"msg/a\t", msg, "msg/a\t/"},
      {"msg/a  ", msg, "msg/a/"},
      {"/", msg, "/"},
      {"", msg, ""},
      {" \t ", msg, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"" + (c.format == squish ? ", Squish" : ", *.MSG"));
    EXPECT_EQ(StoredMessagePath(c.value, c.format), c.stored);
    // A block's line of it, the format given before or after it.
    const std::string style = c.format == squish ? "  Style Pvt\n" : "  Style *.MSG\n";
    // An empty value writes the keyword alone, without a blank after it.
    const std::string path = "  Path" + (c.value.empty() ? "" : " " + c.value) + "\n";
    EXPECT_EQ(StoredMessagePath(BlockOf(style + path)), c.stored);
    // Two rules at once: a later Path line replaces an earlier one, and the format applies to the
    // path even when its Style line comes last.
    EXPECT_EQ(StoredMessagePath(BlockOf("  Path other\n" + path + style)), c.stored);
  }
  // Without a Path line no slash is added, although the format is *.MSG.
  EXPECT_EQ(StoredMessagePath(BlockOf("  Style *.MSG\n")), "");
  EXPECT_EQ(StoredMessagePath(BlockOf("  Path msg/a ; the base\n")), "msg/a");
}

// The warnings compare the block as scanned with the block after the changes. What counts is the
// stored path and the format in effect, not how they are spelled.
TEST(MessageStyleTest, ASetWarnsOfWhatAnExistingBaseKeeps) {
  using C = FindingCode;
  const MessageRowIds& rows = MessageRows();
  const auto warning = [](FindingCode code, KeywordId keyword, std::string value) {
    return Finding{code,
                   Severity::kWarning,
                   0,
                   keyword,
                   Dialect::kMaximus3,
                   {std::move(value)},
                   AreaKind::kMessage};
  };
  // A case makes a single change, keyword to value, on the block that body describes. An empty
  // value takes the line away; fault only names the case in a failure.
  struct Case {
    std::string fault;
    std::string body;
    KeywordId keyword;
    std::string value;
    std::vector<Finding> warnings;
  };
  // The path ends in a slash on purpose: Squish stores it as "msg/a", so setting "msg/a" is no
  // change and warnings quote it without the slash.
  const std::string squish = "  Path msg/a/\n  Renum Max 200\n  Renum Days 30\n";
  // Limits are compared as the numbers Maximus stored. "00" is 0, and 70000 does not fit in 16
  // bits, leaving 70000 - 65536 = 4464, the number the warning shows. A limit that was 0 or absent
  // has nothing to keep, and a *.MSG area gets no such warning.
  const std::vector<Case> cases = {
      // A Squish base keeps a limit it has.
      {"Renum Max removed",
       squish,
       rows.renum_max,
       "",
       {warning(C::kRenumLimitKept, rows.renum_max, "200")}},
      {"Renum Max set to 0",
       squish,
       rows.renum_max,
       "00",
       {warning(C::kRenumLimitKept, rows.renum_max, "200")}},
      {"Renum Days set to 0",
       squish,
       rows.renum_days,
       "0",
       {warning(C::kRenumLimitKept, rows.renum_days, "30")}},
      {"Renum Max changed", squish, rows.renum_max, "100", {}},
      {"Renum Max added as 0", "  Path msg/a\n", rows.renum_max, "0", {}},
      {"a limit of 0 removed", "  Path msg/a\n  Renum Max 0\n", rows.renum_max, "", {}},
      {"the limit Maximus stored",
       "  Path msg/a\n  Renum Max 70000\n",
       rows.renum_max,
       "",
       {warning(C::kRenumLimitKept, rows.renum_max, "4464")}},
      {"of a *.MSG area", "  Style *.MSG\n" + squish, rows.renum_max, "", {}},
      // Another base: the messages stay in the old one.
      {"the same path", squish, rows.path, "msg/a", {}},
      {"another path", squish, rows.path, "msg/b", {warning(C::kMessagesStay, rows.path, "msg/a")}},
      {"the path of no base", "  Path\n", rows.path, "msg/b", {}},
      {"a path of no letter", "  Path /\n", rows.path, "msg/b", {}},
      {"no path before", "", rows.path, "msg/b", {}},
      {"another format",
       squish,
       rows.style,
       "*.MSG Pvt",
       {warning(C::kMessagesStay, rows.style, "msg/a")}},
      {"the same format", squish, rows.style, "Squish Echo", {}},
      {"the Style removed",
       "  Style *.MSG\n  Path msg/a\n",
       rows.style,
       "",
       {warning(C::kMessagesStay, rows.style, "msg/a/")}},
      {"a *.MSG path with its slash", "  Style Sdm\n  Path msg/a\n", rows.path, "msg/a/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    AreaChanges changes;
    changes[c.keyword] = c.value;
    EXPECT_EQ(MessageChangeWarnings(BlockOf(c.body), changes), c.warnings);
  }
  // Both at once, in the rows' order.
  AreaChanges both;
  // Style and path change together but give one kMessagesStay, not two. The limit's warning comes
  // first, although its change is entered last.
  both[rows.style] = "*.MSG";
  both[rows.path] = "msg/a";
  both[rows.renum_days] = "";
  EXPECT_EQ(CodesOf(MessageChangeWarnings(BlockOf(squish), both)),
            (std::vector{C::kRenumLimitKept, C::kMessagesStay}));
  // Without changes there is nothing to warn of, even on a block with a base and limits.
  EXPECT_EQ(MessageChangeWarnings(BlockOf(squish), AreaChanges{}), std::vector<Finding>{});
}

}  // namespace
}  // namespace varnock
