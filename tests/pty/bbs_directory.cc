/*
 * Gives an end-to-end test its own BBS directory on disk and the spawn options that run a program
 * inside it. The constructor makes the directory under the system's temporary path and at once
 * writes VARNOCK.CFG there; the destructor deletes the whole tree. The file helpers take names
 * relative to that directory and go through PathOf, so path_ is the one piece of state they share.
 * Options only builds a description, and starting the program is left to the process classes.
 */
#include "pty/bbs_directory.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;

std::string LowerCaseTempDirectory() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> letter(0, 25);
  // create_directory gives false both for a name already taken and for an error; either way the
  // next round draws ten new letters, and after 100 failures the function throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "varnock-e2e-";
    for (int i = 0; i < 10; ++i) name += static_cast<char>('a' + letter(random));
    fs::path candidate = fs::temp_directory_path() / name;
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate.string();
  }
  throw std::runtime_error("no temporary BBS directory could be made");
}

}  // namespace

BbsDirectory::BbsDirectory() : path_(LowerCaseTempDirectory()) { WriteConfig(); }

BbsDirectory::~BbsDirectory() {
  std::error_code ignored;
  // Owner rights are put back first, because a directory a test has locked could not be emptied.
  // The error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string BbsDirectory::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void BbsDirectory::WriteFile(std::string_view name, std::string_view contents) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A failed open or write leaves the stream in a failed state, and flushing brings out errors
  // still hidden in the buffer, so all of them end in this throw.
  if (!out.flush()) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string BbsDirectory::ReadFile(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + PathOf(name));
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool BbsDirectory::Exists(std::string_view name) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(PathOf(name), ignored));
}

void BbsDirectory::Remove(std::string_view name) const {
  std::error_code ignored;
  fs::remove(PathOf(name), ignored);
}

void BbsDirectory::WriteConfig(const std::vector<std::string>& extra_lines) const {
  std::vector<std::string> lines = {
      "' Varnock settings for a test BBS",
      "MAXDIR=" + MaxDir(),
      "MAXVER=2",
      "FILECTL=FILEAREA.CTL",
      "CONTSPEED=20000",
      "MORE=Y",
      "COLOUR1=9",
      "COLOUR2=10",
      "COLOUR3=11",
      "COLOUR4=12",
      "COLOUR5=13",
      "COLOUR6=14",
      "COLOUR7=7",
  };
  lines.insert(lines.end(), extra_lines.begin(), extra_lines.end());
  WriteFile("VARNOCK.CFG", DosLines(lines));
}

SpawnOptions BbsDirectory::Options(const std::string& program,
                                   std::vector<std::string> args) const {
  SpawnOptions options;
  options.argv.push_back(program);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = {
      "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + path_, "TERM=xterm-256color", "LANG=C.UTF-8",
      "VCFG=" + PathOf("VARNOCK.CFG"),
  };
  options.working_dir = path_;
  return options;
}

std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  // {"a", "b"} gives "a\r\nb\r\n", and an empty list gives an empty text.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace varnock::e2e
