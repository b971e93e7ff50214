/*
 * Starts the program in the test's own BBS directory, with bbs_ giving the start options and
 * RunPiped the result, and reads back the control file named at construction.
 */
#include "bbs_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace varnock::e2e {

BbsTest::BbsTest(std::string_view control_file) : control_file_(control_file) {}

SpawnOptions BbsTest::Options(std::vector<std::string> args) const {
  return bbs_.Options(VARNOCK_BINARY, std::move(args));
}

PipeResult BbsTest::Run(std::vector<std::string> args, long long file_size_limit) const {
  return RunPiped(Options(std::move(args)), file_size_limit);
}

PipeResult BbsTest::Shell(const std::string& command) const {
  // After -c and the command, sh takes the next argument as $0.
  return RunPiped(bbs_.Options("/bin/sh", {"-c", command, VARNOCK_BINARY}));
}

std::string BbsTest::Path() const { return bbs_.PathOf(control_file_); }

std::optional<std::string> BbsTest::ControlFile(std::string_view name) const {
  if (name.empty()) name = control_file_;
  std::error_code error;
  // With an error_code a failed look-up gives false instead of throwing, so it ends as nullopt
  // too.
  if (!std::filesystem::is_regular_file(bbs_.PathOf(name), error)) return std::nullopt;
  return bbs_.ReadFile(name);
}

std::string BbsTest::Said(std::string_view message) const {
  return "varnock: " + Path() + ": " + std::string(message) + "\n";
}

ino_t BbsTest::Inode() const {
  struct stat status {};
  stat(Path().c_str(), &status);
  return status.st_ino;
}

}  // namespace varnock::e2e
