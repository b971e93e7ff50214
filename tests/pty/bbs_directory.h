#ifndef VARNOCK_TESTS_PTY_BBS_DIRECTORY_H_
#define VARNOCK_TESTS_PTY_BBS_DIRECTORY_H_

#include <string>
#include <string_view>
#include <vector>

#include "pty/pty_process.h"

namespace varnock::e2e {

// A temporary BBS directory, removed with everything in it at the end. Its
// name is in lower case only, so the upper-cased MAXDIR of the settings
// finds it again without ambiguity. It starts with a VARNOCK.CFG whose
// MAXDIR points at it and no control file.
class BbsDirectory {
 public:
  BbsDirectory();
  ~BbsDirectory();
  BbsDirectory(const BbsDirectory&) = delete;
  BbsDirectory& operator=(const BbsDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const;

  void WriteFile(std::string_view name, std::string_view contents) const;
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void Remove(std::string_view name) const;

  // MAXDIR as the settings should hold it: the directory and a backslash.
  std::string MaxDir() const { return path_ + "\\"; }
  // VARNOCK.CFG with MAXDIR, MAXVER=2, FILECTL=FILEAREA.CTL, MORE=Y and the
  // standard colours, then extra_lines; CR LF line ends.
  void WriteConfig(const std::vector<std::string>& extra_lines = {}) const;

  // Runs program here: working directory this one, VCFG naming its
  // VARNOCK.CFG, TERM=xterm-256color, LANG=C.UTF-8, a minimal PATH and HOME.
  SpawnOptions Options(const std::string& program, std::vector<std::string> args = {}) const;

 private:
  std::string path_;
};

// Lines joined with CR LF, each ended by it.
std::string DosLines(const std::vector<std::string>& lines);

}  // namespace varnock::e2e

#endif  // VARNOCK_TESTS_PTY_BBS_DIRECTORY_H_
