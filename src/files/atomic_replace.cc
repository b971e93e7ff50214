// The atomic replace of a locked file: the check that it can be replaced
// faithfully, the temporary file beside it given the old file's owner,
// mode and extended attributes, the rename over it, the directory sync, and
// the removal of what a killed replace left.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/os_error.h"
#include "files/extended_attributes.h"
#include "files/locked_file.h"
#include "files/locked_file_testing.h"
#include "files/write_support.h"

namespace varnock {
namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kModeBits = 07777;

ReplaceFault& CurrentFault() {
  static ReplaceFault fault;
  return fault;
}

// The errno a fault set by a test makes the step fail with; 0 lets it run.
int InjectedFault(ReplaceStep step) {
  const ReplaceFault& fault = CurrentFault();
  return fault ? fault(step) : 0;
}

// Runs one step of a replace; call returns 0 or the errno it failed with.
// A fault set by a test fails the step before it is made.
template <typename Call>
int RunStep(ReplaceStep step, Call call) {
  if (const int injected = InjectedFault(step); injected != 0) return injected;
  return call();
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether a new file can be made in dir. The superuser's access ignores
// the write bits, so they are tested here as well.
bool DirectoryWritable(const std::string& dir) {
  if (access(dir.c_str(), W_OK | X_OK) != 0) return false;
  struct stat status;
  return geteuid() != 0 || (stat(dir.c_str(), &status) == 0 && (status.st_mode & kAnyWriteBit));
}

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Why a new file could not be given the owner and group of the file with
// status held; empty when it can.
std::string OwnerProblem(const struct stat& held) {
  if (geteuid() == 0) return "";
  if (held.st_uid != geteuid()) {
    return "the file belongs to another user: the new file could not be given its owner";
  }
  if (!InGroup(held.st_gid)) {
    return "the file's group is not one of the user's: the new file could not be given its group";
  }
  return "";
}

FatalError Refusal(int number, const std::string& path, std::string why) {
  return FatalError(number).set_path(path).set_detail(std::move(why));
}

// The failure to give the new file the old one's attribute name. For one
// that takes privileges (security.*, trusted.*) a refusal, as for an owner
// that cannot be kept; otherwise the error of the failed write.
FatalError AttributeFailure(int failure, const std::string& name, const std::string& path) {
  const bool not_permitted = failure == EPERM || failure == EACCES || failure == ENOTSUP;
  const int number = NeedsPrivilege(name) && not_permitted
                         ? error::kPathFileAccess
                         : ErrorNumberFor(failure, FileOp::kWrite, path);
  return Refusal(number, path,
                 "the file has the extended attribute " + name +
                     ", which the new file could not be given");
}

// Removes the temporary files that a killed replace of the file name left in
// dir: "NAME.", a unique part, kTempSuffix. Best effort: one that stays
// harms nothing.
void RemoveLeftovers(const std::string& dir, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) return;
  const std::string prefix = name + ".";
  const std::string_view suffix = LockedFile::kTempSuffix;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name.size() > prefix.size() + suffix.size() && entry_name.starts_with(prefix) &&
        entry_name.ends_with(suffix)) {
      unlinkat(dirfd(listing.get()), entry->d_name, 0);
    }
  }
}

int SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int failure = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return failure;
}

// The new file of a replace, beside the old one: closed and removed again
// unless it was renamed over the old one.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty() && !renamed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Makes a new file "target.XXXXXX" + kTempSuffix; returns 0 or errno.
  int Create(const std::string& target) {
    std::string pattern = target + ".XXXXXX" + std::string(LockedFile::kTempSuffix);
    const int fd =
        mkostemps(pattern.data(), static_cast<int>(LockedFile::kTempSuffix.size()), O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    path_ = std::move(pattern);
    return 0;
  }
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return CloseFd(fd);
  }
  void Renamed() { renamed_ = true; }

 private:
  int fd_ = -1;
  std::string path_;
  bool renamed_ = false;
};

// Gives the new file fd the old file's attributes, kept; an access ACL that
// it took from its directory's default ACL goes when the old file had
// none. Returns 0 or the errno of the failure, with the name of an
// attribute that could not be given in failed. A fault set by a test fails
// the step's first call.
int CopyAttributes(int fd, const std::vector<ExtendedAttribute>& kept, std::string& failed) {
  const int injected = InjectedFault(ReplaceStep::kAttributes);
  bool had_acl = false;
  for (const ExtendedAttribute& attribute : kept) {
    had_acl = had_acl || attribute.name == kAccessAcl;
    const int failure = injected != 0 ? injected : GiveAttribute(fd, attribute);
    if (failure != 0) {
      failed = attribute.name;
      return failure;
    }
  }
  if (injected != 0) return injected;
  return had_acl ? 0 : DropAttribute(fd, kAccessAcl);
}

// Gives temp the owner, group, mode and attributes of the old file (status
// old, attributes kept), writes content and syncs and closes it; returns 0
// or the errno of the failure, naming in failed_attribute an attribute that
// could not be given.
int FillTemp(TempFile& temp, const struct stat& old, const std::vector<ExtendedAttribute>& kept,
             std::string_view content, std::string& failed_attribute) {
  const int fd = temp.fd();
  int failure =
      RunStep(ReplaceStep::kOwner, [&] { return ErrnoOf(fchown(fd, old.st_uid, old.st_gid)); });
  if (failure == 0) {
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    failure =
        RunStep(ReplaceStep::kMode, [&] { return ErrnoOf(fchmod(fd, old.st_mode & kModeBits)); });
  }
  // After the mode, which an access ACL sets again as it was.
  if (failure == 0) failure = CopyAttributes(fd, kept, failed_attribute);
  if (failure == 0)
    failure = RunStep(ReplaceStep::kWrite, [&] { return WriteAll(fd, content, 0); });
  if (failure == 0) failure = RunStep(ReplaceStep::kSync, [&] { return ErrnoOf(fsync(fd)); });
  if (failure == 0) failure = RunStep(ReplaceStep::kClose, [&] { return temp.Close(); });
  return failure;
}

}  // namespace

void SetReplaceFaultForTesting(ReplaceFault fault) { CurrentFault() = std::move(fault); }

std::string LockedFile::TargetPath() const {
  char* const resolved = realpath(host_path_.c_str(), nullptr);
  if (resolved == nullptr) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
  std::string target = resolved;
  free(resolved);
  return target;
}

void LockedFile::CheckReplaceable() const {
  RequireWritable();
  const struct stat held = Status();
  if (held.st_nlink > 1) {
    throw Refusal(error::kPathFileAccess, host_path_,
                  "the file has " + std::to_string(held.st_nlink) +
                      " hard links, which a replace would split");
  }
  if (const std::string why = OwnerProblem(held); !why.empty()) {
    throw Refusal(error::kPathFileAccess, host_path_, why);
  }
  const std::string dir = DirectoryOf(TargetPath());
  if (!DirectoryWritable(dir)) {
    throw Refusal(error::kPathFileAccess, host_path_,
                  "the directory " + dir +
                      " is not writable: a replace writes a new file beside the old one");
  }
}

void LockedFile::Replace(std::string_view content) {
  CheckReplaceable();
  const struct stat old = Status();
  const std::string target = TargetPath();
  const std::string dir = DirectoryOf(target);
  std::vector<ExtendedAttribute> kept;
  if (const int failure = ReadKeptAttributes(file_.get(), kept)) {
    ThrowFileError(failure, FileOp::kRead, host_path_);
  }
  WriteGuard guard;
  RemoveLeftovers(dir, NameOf(target));
  TempFile temp;
  if (const int failure = RunStep(ReplaceStep::kCreate, [&] { return temp.Create(target); })) {
    ThrowFileError(failure, FileOp::kCreate, host_path_);
  }
  std::string failed_attribute;
  int failure = FillTemp(temp, old, kept, content, failed_attribute);
  if (failure != 0 && !failed_attribute.empty()) {
    throw AttributeFailure(failure, failed_attribute, host_path_);
  }
  if (failure == 0) {
    failure = RunStep(ReplaceStep::kRename,
                      [&] { return ErrnoOf(rename(temp.path().c_str(), target.c_str())); });
  }
  if (failure != 0) ThrowFileError(failure, FileOp::kWrite, host_path_);
  temp.Renamed();
  file_.Disown();
  finished_ = replaced_ = true;
  failure = RunStep(ReplaceStep::kSyncDirectory, [&] { return SyncDirectory(dir); });
  if (failure != 0) {
    throw FatalError(ErrorNumberFor(failure, FileOp::kWrite, dir))
        .set_path(host_path_)
        .set_detail("the new content is in place, but the directory " + dir +
                    " could not be synced: a crash may yet bring back the old file");
  }
}

}  // namespace varnock
