/*
 * Compares UnifiedDiff with GNU diff run as a program, with literal hunks, and with what patch
 * makes of its output. Numbered builds most of the texts, and GnuDiff writes a pair of them into a
 * temporary directory and returns the reference output; tests that run these programs skip
 * themselves when one is absent. The fixed cases ask for the same output byte for byte, the random
 * ones only for as many changed lines and a diff that patch can apply.
 */
#include "base/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/command_output.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

// The lines first to last ("1\n" to "last\n"), with replaced[i] for the
// lines numbered in at (from 1).
std::string Numbered(int last, std::vector<std::pair<int, std::string>> replaced = {}) {
  std::string text;
  for (int line = 1; line <= last; ++line) {
    std::string own = std::to_string(line) + "\n";
    for (const auto& [at, other] : replaced) {
      if (at == line) own = other;
    }
    text += own;
  }
  return text;
}

// What GNU diff -u makes of the two texts, labelled A and B.
std::string GnuDiff(const TempDir& dir, const std::string& old_text, const std::string& new_text,
                    int context) {
  // Both files stay in dir after the call; the random test needs "old" there when it runs patch.
  const std::string old_path = dir.Write("old", old_text);
  const std::string new_path = dir.Write("new", new_text);
  // The labels replace the file names and time stamps in the header lines, which would otherwise
  // differ from run to run.
  return CommandOutput("diff -U " + std::to_string(context) + " --label A --label B '" + old_path +
                       "' '" + new_path + "'");
}

struct DiffCase {
  std::string name;
  std::string old_text;
  std::string new_text;
  int context = 3;
};

std::vector<DiffCase> DiffCases() {
  return {
      {"change in the middle", Numbered(10), Numbered(10, {{5, "five\n"}})},
      {"change at the start", Numbered(10), Numbered(10, {{1, "one\n"}})},
      {"change at the end", Numbered(10), Numbered(10, {{10, "ten\n"}})},
      {"insertion", Numbered(10), Numbered(10, {{5, "5\nnew\nnewer\n"}})},
      {"insertion at the start", Numbered(5), "new\n" + Numbered(5)},
      {"insertion at the end", Numbered(5), Numbered(5) + "new\n"},
      {"deletion", Numbered(10), Numbered(10, {{4, ""}, {5, ""}})},
      {"deletion at the start", Numbered(10), Numbered(10, {{1, ""}})},
      {"lines for fewer others", Numbered(12), Numbered(12, {{6, "x\n"}, {7, ""}, {8, ""}})},
      {"two changes far apart", Numbered(20), Numbered(20, {{2, "two\n"}, {18, "eighteen\n"}})},
      {"two changes close", Numbered(20), Numbered(20, {{3, "three\n"}, {8, "eight\n"}})},
      {"six kept lines between", Numbered(12), Numbered(12, {{2, "X\n"}, {9, "Y\n"}})},
      {"seven kept lines between", Numbered(12), Numbered(12, {{2, "X\n"}, {10, "Y\n"}})},
      {"several changes mixed", "a\nb\nc\nd\ne\nf\n", "a\nX\nc\ne\nf\ng\n"},
      {"no context", Numbered(12), Numbered(12, {{2, "X\n"}, {4, ""}, {9, "9\nY\n"}}), 0},
      {"one line of context", Numbered(12), Numbered(12, {{3, "X\n"}, {6, "Y\n"}}), 1},
      {"old lacks the last newline", "a\nb", "a\nb\n"},
      {"new lacks the last newline", "a\nb\n", "a\nc"},
      {"both lack it, last line changed", "a\nb", "a\nc"},
      {"both lack it, kept as context", Numbered(9) + "10", Numbered(9, {{8, "eight\n"}}) + "10"},
      {"CR LF lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
      {"CR LF for LF", "a\nb\nc\n", "a\nb\r\nc\n"},
      {"empty old text", "", "a\nb\n"},
      {"empty new text", "a\nb\n", ""},
      {"empty old, new without newline", "", "x"},
      {"only a newline", "\n", "\n\n"},
      {"long text, two changes far apart", Numbered(100000),
       Numbered(100000, {{10, "ten\n"}, {99990, ""}})},
  };
}

TEST(UnifiedDiff, WritesWhatGnuDiffWrites) {
  if (!HaveProgram("diff")) GTEST_SKIP() << "no diff to compare with";
  TempDir dir("varnock-diff-");
  for (const DiffCase& c : DiffCases()) {
    const std::string gnu = GnuDiff(dir, c.old_text, c.new_text, c.context);
    // The two texts differ in each case, so an empty answer is no diff at all; unchecked, it would
    // match a UnifiedDiff that also returned nothing.
    ASSERT_NE(gnu, "") << c.name;
    EXPECT_EQ(UnifiedDiff(c.old_text, c.new_text, "A", "B", c.context), gnu) << c.name;
  }
}

// Lines that differ throughout, around one they share: more edits than the
// search takes, so all of them go, the shared one too, and the new come.
TEST(UnifiedDiff, PastTheEditBoundShowsAllRemovedThenAdded) {
  // Puts more differing lines on each side than the bound, whether it is odd or even: a bound of
  // 10 gives half 6, so 13 lines of which 12 differ.
  const int half = static_cast<int>(kMaxDiffEdits) / 2 + 1;
  std::string old_text, new_text, removed, added;
  for (int i = 0; i <= 2 * half; ++i) {
    const std::string old_line = i == half ? "shared\n" : "old" + std::to_string(i) + "\n";
    const std::string new_line = i == half ? "shared\n" : "new" + std::to_string(i) + "\n";
    old_text += old_line;
    new_text += new_line;
    removed += "-" + old_line;
    added += "+" + new_line;
  }
  const std::string lines = std::to_string(2 * half + 1);
  EXPECT_EQ(UnifiedDiff(old_text, new_text, "A", "B"),
            "--- A\n+++ B\n@@ -1," + lines + " +1," + lines + " @@\n" + removed + added);
}

TEST(UnifiedDiff, LiteralHunksAndNothingForEqualTexts) {
  EXPECT_EQ(UnifiedDiff("a\nb\nc\n", "a\nB\nc\n", "old", "new"),
            "--- old\n+++ new\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
  EXPECT_EQ(UnifiedDiff("", "x", "o", "n"),
            "--- o\n+++ n\n@@ -0,0 +1 @@\n+x\n\\ No newline at end of file\n");
  // A negative context is accepted. The carriage return belongs to the removed line and must come
  // through.
  EXPECT_EQ(UnifiedDiff("a\r\n", "", "o", "n", -5), "--- o\n+++ n\n@@ -1 +0,0 @@\n-a\r\n");
  for (const std::string& text : {std::string(), std::string("x"), Numbered(50)}) {
    EXPECT_EQ(UnifiedDiff(text, text, "A", "B"), "") << text;
  }
}

// Random texts of few distinct lines: the diff takes the old text to the
// new one (as patch applies it) and changes as few lines as GNU diff does.
TEST(UnifiedDiff, RandomTextsPatchAndChangeAsFewLinesAsGnuDiff) {
  if (!HaveProgram("diff") || !HaveProgram("patch")) GTEST_SKIP() << "no diff or patch";
  TempDir dir("varnock-diff-random-");
  std::mt19937 random(7);
  auto text = [&] {
    std::string out;
    for (int lines = random() % 12; lines > 0; --lines) {
      out += "abc"[random() % 3] + std::string("\n");
    }
    if (random() % 4 == 0) out += "z";
    return out;
  };
  auto changed = [](const std::string& diff) {
    size_t count = 0;
    // Looks at the character after each newline, so "--- A" on the first line is not counted but
    // "+++ B" is, in both diffs alike. A diff replacing one line counts 3. Context lines begin
    // with a blank and never count, which lets the two diffs use different contexts.
    for (size_t at = 0; (at = diff.find('\n', at)) != std::string::npos; ++at) {
      if (at + 1 < diff.size() && (diff[at + 1] == '-' || diff[at + 1] == '+')) ++count;
    }
    return count;
  };
  for (int round = 0; round < 60; ++round) {
    const std::string old_text = text();
    const std::string new_text = text();
    const int context = static_cast<int>(random() % 3);
    const std::string diff = UnifiedDiff(old_text, new_text, "A", "B", context);
    const std::string gnu = GnuDiff(dir, old_text, new_text, 3);
    EXPECT_EQ(changed(diff), changed(gnu)) << old_text << "|" << new_text;
    dir.Write("patch", diff);
    CommandOutput("patch -s -o '" + dir.Path("patched") + "' '" + dir.Path("old") + "' < '" +
                  dir.Path("patch") + "' 2>&1");
    // For equal texts the diff is empty and patch is expected to write no file, so Read has
    // nothing to give and "none" stands in.
    EXPECT_EQ(dir.Read("patched").value_or("none"), diff.empty() ? "none" : new_text)
        << old_text << "|" << new_text << "\n"
        << diff;
    // Otherwise a later round with an empty diff would find this round's result.
    std::remove(dir.Path("patched").c_str());
  }
}

}  // namespace
}  // namespace varnock
