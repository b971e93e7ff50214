#ifndef VARNOCK_FILES_EXTENDED_ATTRIBUTES_H_
#define VARNOCK_FILES_EXTENDED_ATTRIBUTES_H_

#include <string>
#include <string_view>
#include <vector>

namespace varnock {

// The extended attributes that a replace carries from the old file to the
// new one, read and set through open descriptors.

struct ExtendedAttribute {
  std::string name;
  std::string value;  // bytes, not text

  bool operator==(const ExtendedAttribute&) const = default;
};

// The access control list of a file, as the attribute that holds it.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// Whether a replace keeps the attribute: user.*, the access ACL, and
// security.* and trusted.*.
bool KeptByReplace(std::string_view name);
// Whether setting it takes privileges the process may lack: security.* and
// trusted.*. A replace that cannot give one to the new file refuses.
bool NeedsPrivilege(std::string_view name);

// The attributes of the open file fd that a replace keeps, in the order the
// file system lists them (trusted.* only where the process may see them).
// A file system without extended attributes gives none. Returns 0 or the
// errno of a failed read.
int ReadKeptAttributes(int fd, std::vector<ExtendedAttribute>& attributes);

// Gives the open file fd the attribute, unless it holds that value already
// (a label it was given when it was made); returns 0 or the errno.
int GiveAttribute(int fd, const ExtendedAttribute& attribute);

// Removes the attribute name from the open file fd; one it lacks, or a file
// system without attributes, is no failure. Returns 0 or the errno.
int DropAttribute(int fd, std::string_view name);

}  // namespace varnock

#endif  // VARNOCK_FILES_EXTENDED_ATTRIBUTES_H_
