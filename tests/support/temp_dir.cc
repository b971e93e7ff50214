/*
 * Makes a uniquely named directory under /tmp for a test, gives access to files in it, and removes
 * the tree at the end. The constructor picks one of two makers by the letters allowed in the name.
 * The destructor tries a plain removal first and restores permissions only if that fails. Write
 * and Read go through the free functions WriteBytes and ReadBytes, which also serve paths
 * elsewhere.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace varnock {
namespace {

namespace fs = std::filesystem;

constexpr char kParent[] = "/tmp/";
constexpr int kSuffixLength = 6;

[[noreturn]] void ThrowCannotMake(const std::string& what, int error) {
  throw std::runtime_error("cannot make the temporary directory " + what + ": " +
                           std::strerror(error));
}

std::string MakeWithMkdtemp(std::string_view prefix) {
  std::string pattern = kParent + std::string(prefix) + std::string(kSuffixLength, 'X');
  // mkdtemp needs the six X characters at the end and overwrites them in place, so pattern then
  // holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) ThrowCannotMake(pattern, errno);
  return pattern;
}

// As mkdtemp, with a suffix of upper-case letters and digits.
std::string MakeUpperCase(std::string_view prefix) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937 random{std::random_device{}()};
  // sizeof is 37 with the closing null, so the highest index is 35, the digit 9.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  const std::string base = kParent + std::string(prefix);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = base;
    for (int i = 0; i < kSuffixLength; ++i) path += kAlphabet[pick(random)];
    // mkdir checks and claims the name in one step, so two processes cannot both get it.
    if (mkdir(path.c_str(), 0700) == 0) return path;
    // Only a name already taken is worth another try; other errors would come back each time.
    if (errno != EEXIST) ThrowCannotMake(path, errno);
  }
  ThrowCannotMake(base + "*", EEXIST);
}

// Gives every directory in the tree at dir (links not followed) its
// owner's permissions back, so that its entries can be listed and removed.
void MakeRemovable(const fs::path& dir) {
  std::error_code ignored;
  // This must come before the listing, since a directory without read permission cannot be listed.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    // symlink_status looks at the link itself, so a link to a directory outside the tree is not
    // entered and its target keeps its permissions.
    if (it->symlink_status(ignored).type() == fs::file_type::directory) MakeRemovable(it->path());
  }
}

}  // namespace

TempDir::TempDir(std::string_view prefix, Letters letters)
    : path_(letters == Letters::kUpper ? MakeUpperCase(prefix) : MakeWithMkdtemp(prefix)) {}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code form does not throw on a failed removal, which in a destructor would end the
  // program.
  fs::remove_all(path_, error);
  if (!error) return;
  // A test took permissions away (which binds everyone but root).
  MakeRemovable(path_);
  error.clear();
  fs::remove_all(path_, error);
  if (error) std::cerr << "cannot remove " << path_ << ": " << error.message() << '\n';
}

std::string TempDir::Path(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string path = Path(name);
  WriteBytes(path, bytes);
  return path;
}

std::optional<std::string> TempDir::Read(std::string_view name) const {
  return ReadBytes(Path(name));
}

bool TempDir::Exists(std::string_view name) const { return fs::exists(Path(name)); }

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a late write error shows in fail() too, as does a
  // failed open.
  out.close();
  if (out.fail()) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace varnock
