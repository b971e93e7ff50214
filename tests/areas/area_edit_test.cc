/*
 * Checks edits of area blocks in a control file's text, from finding the block to the changed
 * bytes. ScanBlocks splits the text into blocks, FindEditTarget picks one by name or gives a
 * refusal, PlanSet or PlanRemove turns the wish into splices, and ApplySplices makes the new text.
 * The splices hold offsets into the text that was scanned, so after an edit the text has to be
 * scanned again before the next one. The tables compare whole texts, so a byte changed outside the
 * wanted values fails too.
 */
#include "areas/area_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/area_entries.h"

namespace varnock {
namespace {

// One value asked for: the keyword and its new text.
struct Wanted {
  KeywordId keyword;
  std::string value;
};

// A keyword that is not listed gets no entry and its line is left alone. An empty text is a
// request of its own: for the upload directory it removes the line.
AreaChanges ChangesOf(const std::vector<Wanted>& wanted) {
  AreaChanges changes;
  for (const Wanted& w : wanted) changes[w.keyword] = w.value;
  return changes;
}

// Looked up by its word, as the add has no value for this keyword; it stands for the lines an edit
// must handle although the add does not write them.
const KeywordId kFileListId = FileAreas(Dialect::kMaximus3).Find("FileList");

// The text after the edit of the area name in text; fails the test when
// there is no target.
std::string SetIn(const std::string& text, const std::string& name,
                  const std::vector<Wanted>& wanted) {
  // Kept in a variable because the target refers to one of these blocks by pointer and PlanSet
  // still reads it.
  const std::vector<ScannedBlock> blocks = ScanBlocks(text);
  const EditTarget target = FindEditTarget(blocks, name, EditKind::kSet);
  if (target.block == nullptr) {
    // Records the failure with the refusal as its text. An ASSERT would not compile here, since it
    // returns without a value.
    ADD_FAILURE() << target.refusal;
    return {};
  }
  return ApplySplices(text, PlanSet(text, *target.block, ChangesOf(wanted)).splices);
}

std::string RemoveFrom(const std::string& text, const std::string& name) {
  const std::vector<ScannedBlock> blocks = ScanBlocks(text);
  const EditTarget target = FindEditTarget(blocks, name, EditKind::kRemove);
  if (target.block == nullptr) {
    ADD_FAILURE() << target.refusal;
    return {};
  }
  // A removal is one splice, block and empty lines together, so it is wrapped in a list of one.
  return ApplySplices(text, {PlanRemove(text, *target.block)});
}

struct SetCase {
  const char* name;
  std::string before;
  // Matched without regard to case, either as the block's own name or with its division in front,
  // as in DL.games for Games inside dl.
  std::string area;
  std::vector<Wanted> wanted;
  // The whole file, not just the block, so comments, neighbouring blocks and line ends are
  // compared as well.
  std::string after;
};

// A comment behind a description or an access level moves to a line of its own above, with the
// same indentation, because the blanks left before it would count as part of the value. Behind a
// directory it stays on the line after one blank. A ';' glued to a value, as in a;b, begins no
// comment and is replaced with it. In a header ';' belongs to the value too, so the name replaces
// it all; the blanks that end the header line stay.
TEST(AreaEditTest, SetChangesOnlyTheValueBytes) {
  // A missing line goes right before the End line and copies the indentation and line end of the
  // block's lines. Its value is aligned with theirs: in "   acs    Normal" the value starts in
  // column 11, so Desc gets three blanks. With "    Download  /b" it starts in column 15, which
  // FileAccess already reaches, so one blank follows the keyword and the value starts in column
  // 16. A block without keyword lines gets the add's layout, with the value in column 25. The
  // keywords follow the block's own header, not the other blocks of the file.
  const std::vector<SetCase> cases = {
      {"Maximus 3, LF, comment and empty line kept",
       "% games\n\nFileArea Games\n  ACS   Normal\n  Desc  Games\n  Download /g\nEnd FileArea\n",
       "games",
       {{kAccessId, "Priv"}},
       "% games\n\nFileArea Games\n  ACS   Priv\n  Desc  Games\n  Download /g\nEnd FileArea\n"},
      // Maximus keeps a description's blanks before a comment: the comment
      // moves to a line of its own above.
      {"Maximus 2, CR LF, a comment behind the value",
       "Area FILES\r\n        FileAccess      Normal\r\n        FileInfo        Old ; note\r\n"
       "End Area\r\n",
       "FILES",
       {{kInfoId, "New files"}},
       "Area FILES\r\n        FileAccess      Normal\r\n        ; note\r\n"
       "        FileInfo        New files\r\nEnd Area\r\n"},
      {"keyword's case and odd spacing kept",
       "FileArea A\n   aCs \t  Normal   \n   DOWNLOAD\t/old  % was\nend fileArea\n",
       "a",
       {{kAccessId, "Twit"}, {kDownloadId, "/new/dir"}},
       "FileArea A\n   aCs \t  Twit\n   DOWNLOAD\t/new/dir % was\nend fileArea\n"},
      {"a whole header value replaced by the new name, a ';' in it no comment",
       "FileArea  My Files ; mine  \r\n  ACS Normal\r\nEnd FileArea\r\n",
       "MY",
       {{kNameKeyword, "Games"}},
       "FileArea  Games  \r\n  ACS Normal\r\nEnd FileArea\r\n"},
      {"a header's ';' is a byte of its name",
       "Area Old;c\nEnd Area\n",
       "old;C",
       {{kNameKeyword, "New"}},
       "Area New\nEnd Area\n"},
      {"a value line without a value",
       "FileArea A\n  Download\n  Upload    \nEnd FileArea\n",
       "A",
       {{kDownloadId, "/d"}, {kUploadId, "/u"}},
       "FileArea A\n  Download /d\n  Upload    /u\nEnd FileArea\n"},
      {"a value line holding only a comment",
       "FileArea A\n  ACS ;none yet\nEnd FileArea\n",
       "A",
       {{kAccessId, "Normal"}},
       "FileArea A\n  ;none yet\n  ACS Normal\nEnd FileArea\n"},
      {"a value glued to a ';' replaced whole",
       "FileArea A\n  Desc a;b\nEnd FileArea\n",
       "A",
       {{kInfoId, "c"}},
       "FileArea A\n  Desc c\nEnd FileArea\n"},
      {"trailing blanks and tabs replaced with the value",
       "FileArea A\n  Desc Prog Src Misc \t\n  Upload files/up/ \t\nEnd FileArea\n",
       "A",
       {{kInfoId, "Prog Src Misc"}, {kUploadId, "files/new/"}},
       "FileArea A\n  Desc Prog Src Misc\n  Upload files/new/\nEnd FileArea\n"},
      {"an access level's blanks before a comment",
       "FileArea A\n    ACS Normal  % c\nEnd FileArea\n",
       "A",
       {{kAccessId, "Worthy"}},
       "FileArea A\n    % c\n    ACS Worthy\nEnd FileArea\n"},
      {"the rest of a line longer than Maximus reads",
       "FileArea A\n  Desc  " + std::string(120, 'd') + " ; c\nEnd FileArea\n",
       "A",
       {{kInfoId, "New"}},
       "FileArea A\n  ; c\n  Desc  New\nEnd FileArea\n"},
      {"no value line: the layout of another keyword line",
       "FileArea A\n\tType\tCD\n\tFileList\t/x\nEnd FileArea\n",
       "A",
       {{kAccessId, "Normal"}},
       "FileArea A\n\tType\tCD\n\tFileList\t/x\n\tACS\tNormal\nEnd FileArea\n"},
      {"a missing line in the block's layout, tabs kept",
       "FileArea T\n\tACS\tNormal\n\tDownload\t/x\nEnd FileArea\n",
       "T",
       {{kUploadId, "/u"}},
       "FileArea T\n\tACS\tNormal\n\tDownload\t/x\n\tUpload\t/u\nEnd FileArea\n"},
      {"a missing line at the column of the others",
       "FileArea A\n   acs    Normal\nEnd\n",
       "A",
       {{kInfoId, "Text"}},
       "FileArea A\n   acs    Normal\n   Desc   Text\nEnd\n"},
      {"Maximus 2 lines for a block of no value lines, CR LF",
       "Area X\r\nEnd Area\r\n",
       "X",
       {{kAccessId, "Normal"}, {kInfoId, "Ex"}},
       "Area X\r\n        FileAccess      Normal\r\n        FileInfo        Ex\r\nEnd Area\r\n"},
      {"Maximus 2 keywords in a file of Maximus 3 blocks",
       "FileArea A\n  ACS x\nEnd FileArea\nArea B\n    Download  /b\nEnd Area\n",
       "B",
       {{kAccessId, "Normal"}, {kInfoId, "Bee"}, {kUploadId, "/u"}},
       "FileArea A\n  ACS x\nEnd FileArea\nArea B\n    Download  /b\n    FileAccess Normal\n"
       "    FileInfo  Bee\n    Upload    /u\nEnd Area\n"},
      {"a keyword the add does not write",
       "FileArea A\n  ACS    x\n  FileList  /old.bbs\nEnd FileArea\n",
       "A",
       {{kFileListId, "/new.bbs"}, {kInfoId, "D"}},
       "FileArea A\n  ACS    x\n  FileList  /new.bbs\n  Desc   D\nEnd FileArea\n"},
      {"an End line without a line end",
       "FileArea A\n ACS x\nEnd FileArea",
       "A",
       {{kInfoId, "y"}},
       "FileArea A\n ACS x\n Desc y\nEnd FileArea"},
      {"the line end of the block's value lines",
       "FileArea A\n  ACS x\r\nEnd FileArea\n",
       "A",
       {{kInfoId, "y"}},
       "FileArea A\n  ACS x\r\n  Desc y\r\nEnd FileArea\n"},
      {"an empty upload directory removes the Upload line",
       "Area A\r\n  Upload  /u ; old\r\n  Download /d\r\nEnd Area\r\n",
       "A",
       {{kUploadId, ""}},
       "Area A\r\n  Download /d\r\nEnd Area\r\n"},
      {"an empty upload directory without an Upload line",
       "Area A\n  Download /d\nEnd Area\n",
       "A",
       {{kUploadId, ""}},
       "Area A\n  Download /d\nEnd Area\n"},
      {"by the name with its division, other blocks untouched",
       "FileDivisionBegin dl x\nFileArea Games\n ACS x\nEnd FileArea\nFileDivisionEnd\n"
       "FileArea Other\n ACS x\nEnd FileArea\n",
       "DL.games",
       {{kAccessId, "y"}, {kNameKeyword, "Play"}},
       "FileDivisionBegin dl x\nFileArea Play\n ACS y\nEnd FileArea\nFileDivisionEnd\n"
       "FileArea Other\n ACS x\nEnd FileArea\n"},
      {"by its own name inside a division",
       "FileDivisionBegin dl\nFileArea Games\nEnd FileArea\nFileDivisionEnd\n",
       "GAMES",
       {{kDownloadId, "/g"}},
       "FileDivisionBegin dl\nFileArea Games\n        Download        /g\nEnd FileArea\n"
       "FileDivisionEnd\n"},
      {"every change at once",
       "\n\nArea OLD\r\n  FileAccess Normal\r\n  Upload /u\r\nEnd Area\r\n",
       "old",
       {{kNameKeyword, "NEW"},
        {kAccessId, "Priv"},
        {kInfoId, "New files"},
        {kDownloadId, "/d"},
        {kUploadId, ""}},
       "\n\nArea NEW\r\n  FileAccess Priv\r\n  FileInfo   New files\r\n  Download   /d\r\n"
       "End Area\r\n"},
  };
  // The edits go through the same steps as a real one, so a case can also fail because its area is
  // not found.
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetIn(c.before, c.area, c.wanted), c.after);
  }
}

// Values as Maximus stores them already change nothing: a directory's
// "/" is what Maximus appends, blanks a description keeps are its own.
TEST(AreaEditTest, SetOfTheValuesAlreadyThereChangesNothing) {
  // The description ends in two blanks, which belong to its value, while the blank before the
  // comment on the Download line does not. There is no Upload line, so an empty upload directory
  // has nothing to remove.
  const std::string text =
      "FileArea Games\n  ACS Normal\n  Desc Old games  \n  Download /g ; c\n"
      "  FileList files/x\nEnd FileArea\n";
  const std::vector<ScannedBlock> blocks = ScanBlocks(text);
  const EditTarget target = FindEditTarget(blocks, "Games", EditKind::kSet);
  ASSERT_NE(target.block, nullptr) << target.refusal;
  const BlockEdit edit = PlanSet(text, *target.block,
                                 ChangesOf({{kNameKeyword, "Games"},
                                            {kAccessId, "Normal"},
                                            {kInfoId, "Old games  "},
                                            {kDownloadId, "/g/"},
                                            {kUploadId, ""},
                                            {kFileListId, "files/x"}}));
  // Both lists must be empty: a line reported as changed without a splice would announce an edit
  // that does not happen.
  EXPECT_TRUE(edit.splices.empty());
  EXPECT_TRUE(edit.lines.empty());
  // What Maximus would store otherwise is a change.
  const BlockEdit other =
      PlanSet(text, *target.block, ChangesOf({{kInfoId, "Old games"}, {kDownloadId, "/g "}}));
  // Two values were asked for, but one line changes. "Old games" lacks the two blanks stored in
  // the file; "/g " differs from /g by a blank at the end, which does not count for a directory.
  ASSERT_EQ(other.lines.size(), 1u);
  EXPECT_EQ(other.lines[0].keyword, kInfoId);
}

// A set run twice writes nothing the second time, whatever the value.
TEST(AreaEditTest, ASecondSetOfTheSameValueChangesNothing) {
  // These are values that could read back differently from how they were given: blanks or a tab at
  // the end, a ';' inside, a directory without its last slash. If the comparison did not allow for
  // that, the second set would write again.
  const std::vector<std::pair<KeywordId, std::string>> values = {
      {kInfoId, "foo  "},       {kAccessId, "Normal"}, {kInfoId, "a;b"},
      {kDownloadId, "files/c"}, {kUploadId, "/u\t"},   {kNameKeyword, "B;x"}};
  for (const auto& [keyword, value] : values) {
    SCOPED_TRACE(value);
    // Two of the lines carry comments, so the first set may also have to move one. The second set
    // must then recognise the value on the line that was rebuilt.
    std::string text = "FileArea A\n  ACS Normal % c\n  Desc x ; y\n  Download /d\nEnd FileArea\n";
    const std::string name = keyword == kNameKeyword ? value : "A";
    const AreaChanges changes = ChangesOf({{keyword, value}});
    text = ApplySplices(text, PlanSet(text, ScanBlocks(text)[0], changes).splices);
    // The edit shifted the bytes, so the blocks of the first scan no longer fit this text. Exactly
    // one block must come back: a value that broke the header or the End line would show here.
    const std::vector<ScannedBlock> again = ScanBlocks(text);
    ASSERT_EQ(again.size(), 1u) << text;
    EXPECT_TRUE(PlanSet(text, again[0], changes).splices.empty()) << text;
  }
}

// The lines come without their line ends, in the order name, access level, download directory. Two
// replace lines of the block and the third is new.
TEST(AreaEditTest, SetGivesTheWholeLinesItMakes) {
  const std::string text = "FileArea\tA  \r\n\tACS\tNormal ; who\r\nEnd FileArea\r\n";
  const std::vector<ScannedBlock> blocks = ScanBlocks(text);
  const EditTarget target = FindEditTarget(blocks, "A", EditKind::kSet);
  ASSERT_NE(target.block, nullptr) << target.refusal;
  const BlockEdit edit =
      PlanSet(text, *target.block,
              ChangesOf({{kNameKeyword, "B"}, {kAccessId, "Priv"}, {kDownloadId, "/d"}}));
  ASSERT_EQ(edit.lines.size(), 3u);
  EXPECT_EQ(edit.lines[0].keyword, kNameKeyword);
  // The tab and the two blanks at the end belong to the old line and stay around the new name.
  EXPECT_EQ(edit.lines[0].line, "FileArea\tB  ");
  EXPECT_EQ(edit.lines[1].keyword, kAccessId);
  EXPECT_EQ(edit.lines[1].value, "Priv");
  // The comment "; who" is not part of this line, since an access level's comment moves above it.
  EXPECT_EQ(edit.lines[1].line, "\tACS\tPriv");
  EXPECT_EQ(edit.lines[2].keyword, kDownloadId);
  EXPECT_EQ(edit.lines[2].value, "/d");
  // No such line was there; its tabs are copied from the ACS line.
  EXPECT_EQ(edit.lines[2].line, "\tDownload\t/d");
}

struct RemoveCase {
  const char* name;
  std::string before;
  std::string area;
  std::string after;
};

// The add writes two empty lines before a header, so taking up to two of them undoes an add. With
// three, the first one stays.
TEST(AreaEditTest, RemoveTakesTheBlockAndUpToTwoEmptyLinesBeforeIt) {
  // The empty lines are counted upwards from the header and the count stops at the first line with
  // text. So a comment right above the header keeps itself and the empty line over it, and a
  // FileDivisionBegin line stays as well. Removing the sole block of a file leaves an empty text.
  const std::vector<RemoveCase> cases = {
      {"two empty lines, the comment before them kept",
       "% keep\n\n\nFileArea A\n ACS x\nEnd FileArea\nFileArea B\nEnd FileArea\n", "a",
       "% keep\nFileArea B\nEnd FileArea\n"},
      {"only two of three empty lines",
       "Area A\r\nEnd Area\r\n\r\n\r\n\r\nArea B\r\n  FileAccess x\r\nEnd Area\r\n", "B",
       "Area A\r\nEnd Area\r\n\r\n"},
      {"blank and tab lines count as empty",
       "; one\r\n \t\r\n  \r\nArea A\r\nEnd Area\r\n; two\r\n", "A", "; one\r\n; two\r\n"},
      {"a comment right before the header stays",
       "Area Z\nEnd Area\n\n; about A\nArea A\nEnd Area\n", "A", "Area Z\nEnd Area\n\n; about A\n"},
      {"the first block of the file", "\n\nArea A\nEnd Area\nArea B\nEnd Area\n", "A",
       "Area B\nEnd Area\n"},
      {"the last block without a line end", "Area A\nEnd Area\n\n\nArea B\nEnd Area", "b",
       "Area A\nEnd Area\n"},
      {"inside a division, by its full name",
       "FileDivisionBegin dl\n\nFileArea G\nEnd FileArea\nFileDivisionEnd\n", "dl.g",
       "FileDivisionBegin dl\nFileDivisionEnd\n"},
      {"a block with a doubled keyword", "Area A\n  FileAccess x\n  FileAccess y\nEnd Area\n", "A",
       ""},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal gives an empty text, which is also the right result of the last case; there the
    // failure recorded in RemoveFrom tells the two apart.
    EXPECT_EQ(RemoveFrom(c.before, c.area), c.after);
  }
}

struct NameCase {
  const char* name;
  std::string text;
  std::string area;
  // Matters for a doubled keyword: a set could not tell which line to change and is refused, while
  // a removal takes the whole block anyway.
  EditKind kind;
  std::string refusal;  // empty: the target is the block of header line found
  // Counted from 1, so the 0 that refused cases keep is no line of the file.
  long found = 0;
};

TEST(AreaEditTest, FindEditTargetMatchesAsMaximusAndRefusesWithTheLines) {
  // The header and the name asked for differ first in their 64th character, x against y, so they
  // count as the same area.
  const std::string long_name(63, 'n');
  // A header inside an open block starts no block, so the next End line closes the outer one. The
  // word End closes a block of either dialect, but not from within a comment. Desc and Description
  // count as the same keyword when doubled lines are looked for. The text with the NUL is built
  // with its length, because the constructor would otherwise stop at that byte.
  const std::vector<NameCase> cases = {
      {"no such area", "Area A\nEnd Area\n", "B", EditKind::kSet, "no area B"},
      {"an empty name", "Area\nEnd Area\n", "", EditKind::kSet, "no area "},
      {"any case", "Area A\nEnd Area\nArea Files\nEnd Area\n", "fILES", EditKind::kSet, "", 3},
      {"the first 63 characters", "Area " + long_name + "x\nEnd Area\n", long_name + "y",
       EditKind::kSet, "", 1},
      {"a header's first word", "Area My Files\nEnd Area\n", "My", EditKind::kSet, "", 1},
      {"not the whole header value", "Area My Files\nEnd Area\n", "My Files", EditKind::kSet,
       "no area My Files"},
      {"two blocks of the name",
       "Area A\nEnd Area\nArea x\nEnd Area\nArea a\nEnd Area\nFileArea A\nEnd FileArea\n", "a",
       EditKind::kRemove, "area a has more than one block (lines 1, 5 and 7)"},
      {"an own name and a division's",
       "FileArea A\nEnd FileArea\nFileDivisionBegin d\nFileArea a\nEnd FileArea\n"
       "FileDivisionEnd\n",
       "A", EditKind::kSet, "area A has more than one block (lines 1 and 4)"},
      {"the full name tells them apart",
       "FileArea A\nEnd FileArea\nFileDivisionBegin d\nFileArea a\nEnd FileArea\n"
       "FileDivisionEnd\n",
       "D.A", EditKind::kSet, "", 4},
      {"a doubled keyword refuses a change",
       "FileArea A\n  Desc x\n  ACS y\n  Description z\nEnd FileArea\n", "A", EditKind::kSet,
       "area A has more than one Desc line (lines 2 and 4)"},
      {"a doubled Maximus 2 keyword",
       "Area A\r\n Upload /a\r\n Upload /b\r\n upload /c\r\nEnd Area\r\n", "A", EditKind::kSet,
       "area A has more than one Upload line (lines 2, 3 and 4)"},
      {"a doubled keyword does not refuse a removal",
       "Area A\n FileAccess x\n FileAccess y\nEnd Area\n", "A", EditKind::kRemove, "", 1},
      {"a header inside an open block is no block of its own",
       "Area A\n FileAccess x\nArea B\nEnd Area\n", "b", EditKind::kRemove, "no area b"},
      {"the block it is in ends at the next End line", "Area A\n FileAccess x\nArea B\nEnd Area\n",
       "a", EditKind::kSet, "", 1},
      {"a ';' outside a block begins no comment", "Area Old;c\nEnd Area\n", "old", EditKind::kSet,
       "no area old"},
      {"a NUL ends the header's name", std::string("Area Old\0c\nEnd Area\n", 19), "old",
       EditKind::kSet, "", 1},
      {"a block open at the end of the file", "Area A\nArea B\nEnd Area\nArea C\n", "C",
       EditKind::kSet, "area C (line 4) has no End line"},
      {"an End line of the other dialect closes it too", "FileArea A\nEnd Area\n", "A",
       EditKind::kSet, "", 1},
      {"an End line inside a comment does not", "FileArea A\n  ; End FileArea\n  Desc x ; End\n",
       "A", EditKind::kSet, "area A (line 1) has no End line"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScannedBlock> blocks = ScanBlocks(c.text);
    const EditTarget target = FindEditTarget(blocks, c.area, c.kind);
    // Compared for the found cases too, where it must be empty: a result is either a target or a
    // refusal, not both.
    EXPECT_EQ(target.refusal, c.refusal);
    if (c.refusal.empty()) {
      // Stops the test here, as the next line would read through a null pointer.
      ASSERT_NE(target.block, nullptr);
      EXPECT_EQ(target.block->header_line, c.found);
    } else {
      EXPECT_EQ(target.block, nullptr);
    }
  }
}

TEST(AreaEditTest, ApplySplicesKeepsTheBytesBetween) {
  // Each digit is its own offset, so the expected texts can be read off the splices.
  const std::string text = "0123456789";
  EXPECT_EQ(ApplySplices(text, {}), text);
  // A splice replaces the bytes from its first offset up to, but not including, its second,
  // counted in the original text and given in ascending order. Here < goes in before 0, ab
  // replaces 23, + goes in before 6 and the 9 is dropped. Equal offsets insert without removing
  // anything.
  EXPECT_EQ(ApplySplices(text, {{0, 0, "<"}, {2, 4, "ab"}, {6, 6, "+"}, {9, 10, ""}}),
            "<01ab45+678");
  EXPECT_EQ(ApplySplices(text, {{0, 10, "x"}}), "x");
  // An offset equal to the length is valid and appends, which an edit at the very end of a file
  // needs.
  EXPECT_EQ(ApplySplices(text, {{10, 10, "!"}}), "0123456789!");
}

}  // namespace
}  // namespace varnock
