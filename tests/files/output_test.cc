#include "files/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal_error.h"

namespace varnock {
namespace {

// Where a test's output goes.
enum class Target {
  kReaderGone,  // a pipe whose reading end is closed
  kFull,        // /dev/full
  kReadOnly,    // a descriptor open for reading only, as a closed stream's stand-in
};

// A descriptor of target; -1 when it cannot be made.
int Open(Target target) {
  if (target == Target::kFull) return open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (target == Target::kReadOnly) return open("/dev/null", O_RDONLY | O_CLOEXEC);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

// What writing a line and flushing came to.
struct Outcome {
  int number = 0;            // of the FatalError thrown; 0 for none
  std::string path;          // of that error
  bool reader_gone = false;  // ReaderGone thrown
  bool said_gone = false;    // reader_gone() afterwards
};

Outcome WriteLine(int fd, WhenReaderGone when) {
  Outcome outcome;
  Output out(fd, "standard output", when);
  try {
    out.Write("a line");
    out.Write('\n');
    out.Flush();
    // Later writes, past the buffer's size, make no error of their own.
    out.Write(std::string(Output::kBufferSize + 1, 'x'));
    out.Flush();
  } catch (const FatalError& error) {
    outcome.number = error.number();
    outcome.path = error.path();
  } catch (const ReaderGone&) {
    outcome.reader_gone = true;
  }
  outcome.said_gone = out.reader_gone();
  return outcome;
}

class OutputTest : public testing::Test {
 protected:
  // A write to a pipe without a reader is EPIPE, not death by SIGPIPE.
  void SetUp() override { old_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, old_); }

 private:
  sighandler_t old_ = SIG_DFL;
};

struct FailureCase {
  const char* name;
  Target target;
  WhenReaderGone when;
  int number;  // of the FatalError; 0 for none
  bool reader_gone_thrown;
  bool reader_gone_said;
};

TEST_F(OutputTest, AReaderGoneIsAFailureAStopOrTheEndOfOutputAsAsked) {
  const std::vector<FailureCase> cases = {
      {"reader gone, fail", Target::kReaderGone, WhenReaderGone::kFail, error::kDeviceIo, false,
       false},
      {"reader gone, stop", Target::kReaderGone, WhenReaderGone::kStop, 0, true, true},
      {"reader gone, discard", Target::kReaderGone, WhenReaderGone::kDiscard, 0, false, true},
      // Any other failure stays one.
      {"full, stop", Target::kFull, WhenReaderGone::kStop, error::kDiskFull, false, false},
      {"full, discard", Target::kFull, WhenReaderGone::kDiscard, error::kDiskFull, false, false},
      {"read only, fail", Target::kReadOnly, WhenReaderGone::kFail, error::kDeviceIo, false, false},
      {"read only, stop", Target::kReadOnly, WhenReaderGone::kStop, error::kDeviceIo, false, false},
      {"read only, discard", Target::kReadOnly, WhenReaderGone::kDiscard, error::kDeviceIo, false,
       false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = Open(c.target);
    ASSERT_GE(fd, 0) << errno;
    const Outcome outcome = WriteLine(fd, c.when);
    close(fd);
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.path, c.number != 0 ? "standard output" : "");
    EXPECT_EQ(outcome.reader_gone, c.reader_gone_thrown);
    EXPECT_EQ(outcome.said_gone, c.reader_gone_said);
  }
}

TEST_F(OutputTest, AReaderThereGetsEveryByteInEveryMode) {
  for (const WhenReaderGone when :
       {WhenReaderGone::kFail, WhenReaderGone::kStop, WhenReaderGone::kDiscard}) {
    SCOPED_TRACE(static_cast<int>(when));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    {
      Output out(ends[1], "standard output", when);
      out.Write("line one\n");
      out.Write('2');
      out.Flush();
      out.Write('\n');
      EXPECT_FALSE(out.reader_gone());
    }  // the destructor writes what is left
    close(ends[1]);
    std::string got;
    char buffer[64];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    close(ends[0]);
    EXPECT_EQ(got, "line one\n2\n");
  }
}

// Many buffers' worth in pieces of every size, by all three ways of
// writing; piece n holds bytes that tell where they stand.
std::string LongText(size_t size) {
  std::string text;
  for (size_t n = 0; text.size() < size; ++n) {
    text += std::to_string(n) + ':' + std::string(n * 7919 % 3001, static_cast<char>('a' + n % 26));
  }
  return text;
}

void WriteLong(Output& out, const std::string& text) {
  size_t at = 0;
  for (size_t n = 0; at < text.size(); ++n) {
    const size_t size = std::min(text.size() - at, n * 104729 % (Output::kBufferSize + 5000));
    if (n % 3 == 0) {
      out.Write(text.substr(at, size));
    } else if (n % 3 == 1) {
      for (size_t i = 0; i < std::min<size_t>(size, 100); ++i) out.Write(text[at + i]);
      at += std::min<size_t>(size, 100);
      continue;
    } else {
      const size_t part = std::min(size, Output::kBufferSize / 2);
      char* room = out.Reserve(part);
      text.copy(room, part, at);
      out.Commit(room + part);
      at += part;
      continue;
    }
    at += size;
  }
}

// Bytes of several buffers go out whole and in order, whichever way they
// were written, and Flush returns once the reader can have them all.
TEST_F(OutputTest, ALongOutputReachesTheReaderWhole) {
  const std::string text = LongText(3 * 1000 * 1000);
  for (const WhenReaderGone when :
       {WhenReaderGone::kFail, WhenReaderGone::kStop, WhenReaderGone::kDiscard}) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string got;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    });
    {
      Output out(ends[1], "standard output", when);
      WriteLong(out, text);
      out.Flush();
      EXPECT_FALSE(out.reader_gone());
      out.Write("after the flush");
    }  // the destructor writes what is left
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(got == text + "after the flush") << "got " << got.size() << " bytes";
  }
}

// A reader that goes after some of a long output: the writer learns of it
// by a later write or by Flush, as asked, and the reader got only bytes of
// the output, in order.
TEST_F(OutputTest, AReaderGoneFromALongOutputIsAFailureAStopOrTheEndOfOutput) {
  const std::string text = LongText(4 * 1000 * 1000);
  for (const FailureCase& c : std::vector<FailureCase>{
           {"fail", Target::kReaderGone, WhenReaderGone::kFail, error::kDeviceIo, false, false},
           {"stop", Target::kReaderGone, WhenReaderGone::kStop, 0, true, true},
           {"discard", Target::kReaderGone, WhenReaderGone::kDiscard, 0, false, true}}) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string got;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; got.size() < 300 * 1000 && (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
        got.append(buffer, n);
      }
      close(ends[0]);
    });
    Outcome outcome;
    {
      Output out(ends[1], "standard output", c.when);
      try {
        WriteLong(out, text);
        out.Flush();
      } catch (const FatalError& error) {
        outcome.number = error.number();
      } catch (const ReaderGone&) {
        outcome.reader_gone = true;
      }
      outcome.said_gone = out.reader_gone();
    }
    reader.join();
    close(ends[1]);
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.reader_gone, c.reader_gone_thrown);
    EXPECT_EQ(outcome.said_gone, c.reader_gone_said);
    EXPECT_GE(got.size(), 300u * 1000);
    EXPECT_TRUE(text.starts_with(got));
  }
}

TEST_F(OutputTest, ALongOutputToAFullDiskFailsInEveryMode) {
  const std::string text = LongText(1000 * 1000);
  for (const WhenReaderGone when :
       {WhenReaderGone::kFail, WhenReaderGone::kStop, WhenReaderGone::kDiscard}) {
    const int fd = Open(Target::kFull);
    ASSERT_GE(fd, 0);
    int number = 0;
    {
      Output out(fd, "standard output", when);
      try {
        WriteLong(out, text);
        out.Flush();
      } catch (const FatalError& error) {
        number = error.number();
      }
    }
    close(fd);
    EXPECT_EQ(number, error::kDiskFull);
  }
}

}  // namespace
}  // namespace varnock
