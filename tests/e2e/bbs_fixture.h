#ifndef VARNOCK_TESTS_E2E_BBS_FIXTURE_H_
#define VARNOCK_TESTS_E2E_BBS_FIXTURE_H_

#include <sys/types.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty/bbs_directory.h"
#include "pty/pipe_process.h"
#include "pty/pty_process.h"

namespace varnock::e2e {

// A test of the real binary in a BBS directory of its own (BbsDirectory):
// the program started there, in a terminal or as a script runs it, and its
// control file read back.
class BbsTest : public testing::Test {
 protected:
  // control_file: the settings' control file, in the BBS directory.
  explicit BbsTest(std::string_view control_file = "FILEAREA.CTL");

  // The program with args, run in the BBS directory.
  SpawnOptions Options(std::vector<std::string> args = {}) const;
  // The program run as a script runs it (RunPiped, with its file size
  // limit).
  PipeResult Run(std::vector<std::string> args, long long file_size_limit = -1) const;
  // A shell command with $0 the program.
  PipeResult Shell(const std::string& command) const;

  // The control file's path.
  std::string Path() const;
  // The bytes of the control file, or of the file name in the BBS
  // directory; nullopt when no regular file is there.
  std::optional<std::string> ControlFile(std::string_view name = {}) const;
  // A message about the control file: "varnock: PATH: message".
  std::string Said(std::string_view message) const;
  // The control file's inode number: a replace gives it a new one.
  ino_t Inode() const;

  BbsDirectory bbs_;

 private:
  std::string control_file_;
};

}  // namespace varnock::e2e

#endif  // VARNOCK_TESTS_E2E_BBS_FIXTURE_H_
