/*
 * Adds areas to real control files in temporary directories and checks the bytes that result.
 * AppendArea runs the sequence under test: open a session, plan the add against the file, then
 * append unless the plan has problems or it is a dry run. The fixture supplies a Maximus 2
 * configuration and the path of its control file, which tests fill before the add and read back
 * after it. A refused add returns its problems in the outcome, while a file that cannot be used
 * ends in a FatalError.
 */
#include "areas/control_session.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "areas/area_block.h"
#include "areas/area_rules.h"
#include "base/fatal_error.h"
#include "support/area_entries.h"
#include "support/config_values.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

// The name is in capitals while some files below hold "Area files", so finding it taken also shows
// that case is ignored.
const AreaEntry kArea = FileEntry("FILES", "Normal", "New files", "/srv/dl", "/srv/ul");

// What an add asks of the session: the problems accepted, and whether it
// only plans.
struct AppendOptions {
  Accepted accepted;
  bool dry_run = false;
};

// The text is empty whenever problems is not, so comparing it with a block also fails a refused
// add. On a dry run it holds the planned block, though nothing is written.
struct AppendOutcome {
  std::vector<Finding> problems;
  std::string text;
};

// An add as the commands make it: the session opened (nothing created on a
// dry run), the block planned and, unless refused or a dry run, appended.
AppendOutcome AppendArea(const AreaEntry& entry, const Config& config,
                         const AppendOptions& options) {
  ControlSession session(ControlFileOf(config), options.dry_run ? LockedFile::Create::kNever
                                                                : LockedFile::Create::kIfMissing);
  const AddPlan plan = session.PlanAdd(entry, options.accepted);
  // Accepted problems are left out of plan.problems, so an empty list means the add may go ahead,
  // not that the file holds nothing unusual.
  if (plan.problems.empty() && !options.dry_run) session.Append(plan);
  return {plan.problems, plan.problems.empty() ? plan.text : std::string()};
}

class AreaAppendTest : public testing::Test {
 protected:
  // The options accepting every problem when all, else those shown.
  static AppendOptions Accepting(bool all, std::vector<FindingCode> shown = {}) {
    AppendOptions options;
    options.accepted.all = all;
    options.accepted.shown = std::move(shown);
    return options;
  }

  // The error number AppendArea throws with options, 0 when it returns.
  int AppendError(const AppendOptions& options) {
    // Only a FatalError counts: 0 also comes back when the add is refused with problems, so
    // callers accept everything first.
    try {
      AppendArea(kArea, config_, options);
    } catch (const FatalError& error) {
      return error.number();
    }
    return 0;
  }

  TempDir dir_{"varnock-area-append-"};
  // Must stay below dir_, since members are built in the order declared and this one reads
  // dir_.path().
  Config config_ = SystemIn(dir_.path(), 2);
  std::string path_ = dir_.Path("FILEAREA.CTL");
};

TEST_F(AreaAppendTest, ACtrlZWithTextAfterItIsWrittenPastOnlyWhenAccepted) {
  struct Case {
    const char* name;
    std::string before;
    long ctrl_z_line;  // 0: the block goes at the Ctrl-Z, cutting the padding
  };
  const std::string area_a = "Area A\r\nEnd Area\r\n";
  const std::string area_b = "Area B\r\nEnd Area\r\n";
  const std::vector<Case> cases = {
      {"padding near the end", area_a + "\x1A\r\n", 0},
      {"padding far from the end", area_a + "\x1A" + std::string(1000, '\0'), 0},
      {"text near the end", area_a + "\x1A" + area_b, 3},
      {"text far from the end", area_a + "\x1A" + std::string(1000, '\0') + area_b, 3},
      {"text, then padding", area_a + "\x1A" + area_b + "\x1A", 3},
  };
  const std::string block = BlockText(kArea, Dialect::kMaximus2, LineEnd::kCrLf);
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (force ? ", forced" : ""));
      WriteBytes(path_, c.before);
      const AppendOutcome outcome = AppendArea(kArea, config_, Accepting(force));
      if (c.ctrl_z_line == 0) {
        EXPECT_TRUE(outcome.problems.empty());
        // Only padding followed the Ctrl-Z, so both go and the block starts where the Ctrl-Z
        // stood, at byte 18 right after area_a.
        EXPECT_EQ(ReadBytes(path_), area_a + block);
      } else if (force) {
        EXPECT_TRUE(outcome.problems.empty());
        // Once text follows the first Ctrl-Z nothing is cut: in the last case even the closing
        // Ctrl-Z stays, and the block comes after it.
        EXPECT_EQ(ReadBytes(path_), c.before + block) << "every old byte kept";
      } else {
        ASSERT_EQ(CodesOf(outcome.problems), std::vector{FindingCode::kCtrlZText});
        EXPECT_EQ(outcome.problems[0].values, std::vector{std::to_string(c.ctrl_z_line)});
        EXPECT_EQ(ReadBytes(path_), c.before) << "refused: not a byte changed";
      }
    }
  }
}

TEST_F(AreaAppendTest, TheNameIsLookedForAgainInTheLockedFile) {
  const std::string before = "; areas\r\nArea files\r\nEnd Area\r\n";
  struct Case {
    const char* name;
    AppendOptions options;
    bool written;
  };
  const std::vector<Case> cases = {
      {"nothing accepted", Accepting(false), false},
      {"forced", Accepting(true), true},
      // What was shown before the lock does not count: the name may have
      // been added meanwhile.
      {"the name shown taken", Accepting(false, {FindingCode::kNameTaken}), false},
      {"another problem shown", Accepting(false, {FindingCode::kCtrlZText}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, before);
    const AppendOutcome outcome = AppendArea(kArea, config_, c.options);
    if (c.written) {
      EXPECT_TRUE(outcome.problems.empty());
      EXPECT_EQ(ReadBytes(path_), before + outcome.text);
    } else {
      EXPECT_EQ(outcome.problems, std::vector{NameTakenFinding(2)});
      EXPECT_EQ(ReadBytes(path_), before);
    }
  }
}

// An add reads the file as it streams past: a big file, here mostly a hole
// of a sparse file, is never held whole, and its areas are still found.
TEST_F(AreaAppendTest, AnAddHoldsNoCopyOfABigFile) {
  const std::string kTail = "\r\nArea more\r\nEnd Area\r\n";
  WriteBytes(path_, "Area files\r\nEnd Area\r\n");
  constexpr off_t kSize = 64 << 20;
  fs::resize_file(path_, kSize);
  {
    // Opening for both input and output keeps the contents; out alone would truncate the file. The
    // inner block closes the stream, so the tail is flushed before the add reads it.
    std::ofstream tail(path_, std::ios::binary | std::ios::in | std::ios::out);
    tail.seekp(kSize);
    tail << kTail;
  }
  AppendOutcome outcome;
  size_t largest = 0;
  {
    const LargestAllocation allocation;
    AreaEntry taken = kArea;
    taken[kNameKeyword] = "more";
    outcome = AppendArea(taken, config_, Accepting(false));
    largest = allocation.bytes();
  }
  EXPECT_EQ(outcome.problems, std::vector{NameTakenFinding(4)});
  // The limit is 1 MiB against a file of a little over 64 MiB, so a copy of the whole file would
  // go far over it.
  EXPECT_LT(largest, size_t{1} << 20);
  const AppendOutcome added = AppendArea(kArea, config_, Accepting(true));
  EXPECT_EQ(added.problems, std::vector<Finding>{});
  EXPECT_EQ(fs::file_size(path_), kSize + kTail.size() + added.text.size());
}

TEST_F(AreaAppendTest, ANewNameInAMissingFileMakesTheFile) {
  const AppendOutcome outcome = AppendArea(kArea, config_, Accepting(false));
  EXPECT_TRUE(outcome.problems.empty());
  EXPECT_EQ(outcome.text, BlockText(kArea, Dialect::kMaximus2, LineEnd::kCrLf));
  EXPECT_EQ(ReadBytes(path_), outcome.text);
}

TEST_F(AreaAppendTest, TheLineEndComesFromTheBlocksNeighbour) {
  struct Case {
    const char* name;
    int maxver;
    std::optional<std::string> before;
    LineEnd expected;
  };
  const std::vector<Case> cases = {
      {"Maximus 3, a CR LF comment on LF lines", 3, "; note\r\nFileArea A\nEnd FileArea\n",
       LineEnd::kLf},
      {"Maximus 2, LF lines and a CR LF last one", 2, "Area A\nEnd Area\r\n", LineEnd::kCrLf},
      {"Maximus 3, a new file", 3, std::nullopt, LineEnd::kLf},
      {"Maximus 2, a new file", 2, std::nullopt, LineEnd::kCrLf},
      {"Maximus 3, no line end before the Ctrl-Z", 3, "; x\x1A\r\n", LineEnd::kLf},
      // Maximus 3 would read a block of lone CRs as part of the line before.
      {"Maximus 3, a lone CR last", 3, "FileArea A\nEnd FileArea\r", LineEnd::kLf},
      {"Maximus 3, lone CRs only", 3, "; a\r; b\r", LineEnd::kLf},
      {"Maximus 2, lone CRs", 2, "% a\r% b\r", LineEnd::kCr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    const AppendOutcome outcome = AppendArea(kArea, config_, Accepting(false));
    EXPECT_EQ(outcome.text, BlockText(kArea, DialectOf(c.maxver), c.expected));
  }
}

TEST_F(AreaAppendTest, WithoutAnUploadLineTheBlockHasNone) {
  AreaEntry area = kArea;
  area[kUploadId].reset();
  const AppendOutcome outcome = AppendArea(area, config_, Accepting(false));
  EXPECT_EQ(outcome.text,
            "\r\n\r\nArea FILES\r\n        FileAccess      Normal\r\n\r\n"
            "        FileInfo        New files\r\n        Download        /srv/dl\r\nEnd Area\r\n");
  EXPECT_EQ(ReadBytes(path_), outcome.text);
}

TEST_F(AreaAppendTest, ADryRunFailsWhereTheAppendWouldAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir)> make;
    std::string file;  // the control file's name, under dir
    int expected;
  };
  const std::vector<Case> cases = {
      {"read-only file",
       [](const TempDir& dir) {
         dir.Write("FILEAREA.CTL", "Area OLD\r\n");
         chmod(dir.Path("FILEAREA.CTL").c_str(), 0444);
       },
       "FILEAREA.CTL", error::kPathFileAccess},
      {"dangling link",
       [](const TempDir& dir) {
         fs::create_symlink(dir.Path("NOWHERE"), dir.Path("FILEAREA.CTL"));
       },
       "FILEAREA.CTL", error::kPathFileAccess},
      {"directory", [](const TempDir& dir) { fs::create_directory(dir.Path("FILEAREA.CTL")); },
       "FILEAREA.CTL", error::kPathFileAccess},
      {"missing directory", [](const TempDir&) {}, "NOSUCH/FILEAREA.CTL", error::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("varnock-dry-run-");
    c.make(dir);
    config_ = SystemIn(dir.path(), 2);
    config_.FILECTL = c.file;
    const std::vector<std::string> before = dir.Entries();
    // This follows links, so it is false for the dangling one as well as for the directory and the
    // missing path; only the read-only file has bytes to compare.
    const bool regular = fs::is_regular_file(dir.Path(c.file));
    const std::optional<std::string> bytes = regular ? dir.Read(c.file) : std::nullopt;
    // With everything accepted no problem can refuse the add, so the number returned depends on
    // the file alone.
    AppendOptions dry_run = Accepting(true);
    dry_run.dry_run = true;
    EXPECT_EQ(AppendError(dry_run), c.expected);
    EXPECT_EQ(AppendError(Accepting(true)), c.expected) << "the append itself";
    EXPECT_EQ(dir.Entries(), before);
    if (regular) {
      EXPECT_EQ(dir.Read(c.file), bytes);
    }
    // Opening a dangling link with creation allowed could make its target, so neither run may
    // leave a NOWHERE behind.
    EXPECT_FALSE(dir.Exists("NOWHERE"));
  }
}

TEST_F(AreaAppendTest, ADryRunPlansTheBlockTheAppendWouldWrite) {
  // The length 22 keeps the closing zero byte: two lines of 10 bytes each, the Ctrl-Z and the
  // zero. Without it the string would end at the Ctrl-Z.
  const std::vector<std::optional<std::string>> files = {
      std::nullopt, "Area OLD\nEnd Area\n", std::string("Area OLD\r\nEnd Area\r\n\x1A\0", 22)};
  for (const std::optional<std::string>& before : files) {
    SCOPED_TRACE(before.value_or("no file"));
    fs::remove(path_);
    if (before) WriteBytes(path_, *before);
    AppendOptions dry_run = Accepting(false);
    dry_run.dry_run = true;
    const AppendOutcome planned = AppendArea(kArea, config_, dry_run);
    EXPECT_EQ(ReadBytes(path_), before) << "nothing written, nothing created";
    const AppendOutcome written = AppendArea(kArea, config_, Accepting(false));
    EXPECT_EQ(planned.text, written.text);
  }
}

TEST_F(AreaAppendTest, TheCtrlZProblemIsReadWithoutTheLock) {
  struct Case {
    std::optional<std::string> before;
    long ctrl_z_line;  // 0: no problem
  };
  // A second Ctrl-Z and a CR LF count as padding, while a single semicolon is text enough for the
  // problem. The literal before "Area B" is split because its A would otherwise be read as a
  // further digit of the hex escape.
  const std::vector<Case> cases = {
      {std::nullopt, 0},
      {"Area A\r\n", 0},
      {"Area A\r\n\x1A\x1A\r\n", 0},
      {"Area A\r\nEnd Area\r\n\x1A"
       "Area B\r\n",
       3},
      {"\x1A;", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or("no file"));
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    // An entry of no values: only what the file holds is found.
    const std::vector<Finding> problems = CheckArea(AreaEntry{}, ControlFileOf(config_), true);
    if (c.ctrl_z_line == 0) {
      EXPECT_TRUE(problems.empty());
    } else {
      ASSERT_EQ(CodesOf(problems), std::vector{FindingCode::kCtrlZText});
      EXPECT_EQ(problems[0].values, std::vector{std::to_string(c.ctrl_z_line)});
    }
  }
  // The line number in the message comes from values. The sentence names Maximus 2 although this
  // finding carries kMaximus3, so that name does not follow the finding's dialect.
  Finding ctrl_z{
      FindingCode::kCtrlZText, Severity::kProblem, 0, kNoKeyword, Dialect::kMaximus3, {"3"}};
  EXPECT_EQ(MessageOf(ctrl_z),
            "the control file holds a Ctrl-Z on line 3 with text after it: Maximus 2 stops "
            "reading there");
}

}  // namespace
}  // namespace varnock
