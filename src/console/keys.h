#ifndef VARNOCK_CONSOLE_KEYS_H_
#define VARNOCK_CONSOLE_KEYS_H_

#include <cstdint>
#include <string>

namespace varnock {

// A key value: the empty text when no key is waiting, one character for an
// ordinary key, or the character 0 followed by the PC scan code for an
// extended key.
using KeyValue = std::string;

inline KeyValue OrdinaryKey(uint8_t code) { return KeyValue(1, static_cast<char>(code)); }
inline KeyValue ExtendedKey(uint8_t scan) { return KeyValue{'\0', static_cast<char>(scan)}; }
inline bool IsExtended(const KeyValue& key) { return key.size() == 2; }

// PC keyboard scan codes of the extended keys the program knows.
namespace scan {
constexpr uint8_t kUnknown = 0;  // any sequence without a key of its own
constexpr uint8_t kF1 = 59;      // F1 to F10 are 59 to 68
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;
constexpr uint8_t kF11 = 133;
constexpr uint8_t kF12 = 134;
}  // namespace scan

namespace key {
constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlZ = 26;
}  // namespace key

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_KEYS_H_
