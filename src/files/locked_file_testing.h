#ifndef VARNOCK_FILES_LOCKED_FILE_TESTING_H_
#define VARNOCK_FILES_LOCKED_FILE_TESTING_H_

#include <functional>

namespace varnock {

// The steps of LockedFile::Replace, in order.
enum class ReplaceStep {
  kCreate,         // make the temporary file
  kOwner,          // give it the old file's owner and group
  kMode,           // give it the old file's mode
  kAttributes,     // give it the old file's extended attributes
  kWrite,          // write the new content
  kSync,           // sync it to the disk
  kClose,          // close it
  kRename,         // rename it over the file
  kSyncDirectory,  // sync the directory
};

// A seam for tests only: when set, it is asked before each step of a
// replace, and a non-zero errno it returns makes that step fail with it as
// the system call would (for kAttributes, the setting of the first
// attribute; with none to set, the step). An empty function (the default)
// lets every step run. Not for the program itself.
using ReplaceFault = std::function<int(ReplaceStep)>;
void SetReplaceFaultForTesting(ReplaceFault fault);

}  // namespace varnock

#endif  // VARNOCK_FILES_LOCKED_FILE_TESTING_H_
