#ifndef VARNOCK_CONFIG_PROBE_H_
#define VARNOCK_CONFIG_PROBE_H_

#include <cstdint>
#include <string>

namespace varnock {

// Result codes of ProbeFile.
namespace probe {
constexpr int16_t kHasContent = 1;  // exists, at least one byte
constexpr int16_t kNoFile = 0;      // did not exist, or was empty (now deleted)
constexpr int16_t kEmptyName = 10;
constexpr int16_t kBadName = 11;
}  // namespace probe

// Decides whether a configuration file name is usable and the file has
// content. Upper-cases name in place first. Failures of the file system
// throw FatalError in module SUB-IO.
int16_t ProbeFile(std::string& name);

// The probe for scripts, which changes nothing: the same name rules and
// answers, but a missing file is not created and an empty one not deleted.
int16_t LookAtFile(std::string& name);

}  // namespace varnock

#endif  // VARNOCK_CONFIG_PROBE_H_
