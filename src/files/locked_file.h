#ifndef VARNOCK_FILES_LOCKED_FILE_H_
#define VARNOCK_FILES_LOCKED_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace varnock {

// How long a writer waits for another writer's lock on the file.
constexpr std::chrono::milliseconds kLockWait{5000};

// A text file opened for writing and locked against other writers: an
// exclusive open file description lock (F_OFD_SETLK), waited for at most
// lock_wait with back-off. Once it has the lock it makes sure the path still
// names the file it locked (an editor, or a replace, may have put another
// file under the name) and otherwise opens that one.
//
// The object owns the descriptor: whatever way it goes (a failure while
// opening, locking or writing, or the end of its scope), the descriptor is
// closed, the lock released, and a file that this object created and left
// empty is removed again (while the lock is still held, so that a waiting
// writer sees the name gone and makes the file anew).
//
// Readers take no lock: a check or a listing never holds a writer back.
//
// Its three jobs are three sources: the lock (opening, locking, reading:
// locked_file.cc), the in-place write (in_place_write.cc) and the atomic
// replace (atomic_replace.cc).
class LockedFile {
 public:
  enum class Create {
    kIfMissing,  // create the file when it is missing (an append)
    kNever,      // a missing file is an empty one; nothing is created (a dry run)
  };

  // The lock.

  // Opens host_path (already mapped with MapPath) for reading and writing,
  // locked. Only a writable regular file opens. Throws FatalError: "Path
  // not found", "Path/File access error", "Permission denied" with the
  // detail "locked by another process ..." when the lock does not come in
  // time, ...
  LockedFile(std::string host_path, Create create, std::chrono::milliseconds lock_wait = kLockWait);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  const std::string& host_path() const { return host_path_; }
  // False only for a missing file opened with Create::kNever.
  bool exists() const { return file_.get() >= 0; }
  off_t size() const { return size_; }
  // How many hard links the open file has (0 for a missing file).
  nlink_t links() const;

  // Up to count bytes from offset; a read error throws FatalError.
  std::string Read(off_t offset, size_t count) const;
  // The whole file.
  std::string ReadAll() const;
  // Reads up to size bytes at the read position (from 0 on), for a
  // streaming reader; 0 at the end.
  size_t ReadNext(char* buf, size_t size);
  // The first offset from offset on that holds data: past a hole of a
  // sparse file (SEEK_DATA); size() when only a hole follows; offset itself
  // where the file system cannot tell.
  off_t DataFrom(off_t offset) const;

  // The in-place write.

  // Writes text at offset (at most size()) and cuts the file at the text's
  // end, synced to the disk. On a failure the file is put back as it was
  // (its old length and the bytes from offset on) and FatalError is thrown.
  // Signals that end the program are held back meanwhile. The file keeps its
  // inode, owner and mode. Finishes the object: nothing more may be written
  // (FatalError), nor to a file that Create::kNever found missing.
  void WriteAt(off_t offset, std::string_view text);

  // The atomic replace.

  // Whether the whole file can be replaced faithfully; throws FatalError
  // ("Path/File access error") with a detail that says why not: more than
  // one hard link (a rename would split them), a directory that is not
  // writable, an owner or group that the new file could not be given.
  void CheckReplaceable() const;

  // Replaces the file's content with content, atomically: a temporary file
  // in the file's directory (for a symbolic link, the directory of its
  // target) named after the file with kTempSuffix, given the old file's
  // owner and group, mode and extended attributes (user.*, the access ACL,
  // security.* and trusted.*), written and synced, renamed over the file,
  // then the directory synced; all under the lock. A security.* or
  // trusted.* attribute the new file cannot be given is a refusal
  // ("Path/File access error" saying which) before the content is written.
  // Leftover temporary files of this file from a killed run are removed
  // first. A failure before the rename leaves the old file and no temporary
  // file; a failure to sync the directory after the rename is reported
  // (FatalError) although the new content is in place. Calls
  // CheckReplaceable first. Finishes the object. Tests make its steps fail
  // through files/locked_file_testing.h.
  void Replace(std::string_view content);
  // Whether Replace put the new content in place (renamed it over the
  // file), also when it then failed to sync the directory.
  bool replaced() const { return replaced_; }

  // What temporary files of a replace end in, after the file's own name and
  // a unique part: "FILEAREA.CTL.4f2a.varnock-new".
  static constexpr std::string_view kTempSuffix = ".varnock-new";

 private:
  // The open descriptor, owned: closing it lets go of the lock. A file that
  // this object created is removed first, under the lock, while it is still
  // empty and still named by the path.
  class Descriptor {
   public:
    explicit Descriptor(std::string path) : path_(std::move(path)) {}
    ~Descriptor() { Release(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool created() const { return created_; }
    // Releases the descriptor held, then holds fd.
    void Reset(int fd, bool created);
    // The file is not this object's to remove (another writer's, or done).
    void Disown() { created_ = false; }
    // Closes, removing nothing; returns 0 or the errno of a failed close.
    int Close();
    // Removes a created file that is still empty, then closes.
    void Release();

   private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
  };

  // The lock.

  // Opens the file, creating it when create allows; false when it is
  // missing and may not be created.
  bool Open(Create create);
  // Throws the error that creating the missing file would give.
  void CheckCreatable() const;
  // Takes the lock, waiting until deadline; false when it did not come.
  bool Lock(std::chrono::steady_clock::time_point deadline);
  // Whether the path still names the open file; status is then the open
  // file's, for the caller to look at without asking the system again.
  bool StillNamed(struct stat& status) const;
  // Only a regular file with a write bit is taken, by the open file's status.
  void Check(const struct stat& status);
  // The status of the open file; a failure throws.
  struct stat Status() const;
  // Throws unless the object may still write.
  void RequireWritable() const;
  // Opens the file again after a failed close, locked, when nobody else
  // has written to it since (its size is still written_end).
  bool Reopen(off_t written_end);

  // The in-place write.

  // Writes, cuts and syncs; returns 0 or the errno of the failure.
  int Write(off_t offset, std::string_view text);
  // Puts back the old length and the saved bytes from offset on.
  void Restore(off_t offset, std::string_view saved, off_t written_end);

  // The atomic replace.

  // The path of the file itself: symbolic links resolved.
  std::string TargetPath() const;

  std::string host_path_;
  std::chrono::milliseconds lock_wait_;
  Descriptor file_;
  bool finished_ = false;
  bool replaced_ = false;
  off_t size_ = 0;
  off_t read_pos_ = 0;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_LOCKED_FILE_H_
