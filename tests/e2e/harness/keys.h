/*
 * Names for the byte strings that tests pass to TerminalSession::Type, each holding one whole key.
 * Arrow keys, kHome and kEnd take the form that xterm sends in normal cursor mode, Esc then "[".
 * kEsc is also the first byte of every longer sequence here, so a lone Esc needs a Pause before
 * the next key.
 */
#ifndef VARNOCK_TESTS_E2E_HARNESS_KEYS_H_
#define VARNOCK_TESTS_E2E_HARNESS_KEYS_H_

#include <string_view>

// The bytes an xterm sends for the keys the tests press.
namespace varnock::e2e::keys {

constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kTab = "\t";
constexpr std::string_view kCtrlC = "\x03";
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEnd = "\x1b[F";
constexpr std::string_view kIns = "\x1b[2~";
constexpr std::string_view kDel = "\x1b[3~";
constexpr std::string_view kPgUp = "\x1b[5~";
constexpr std::string_view kPgDn = "\x1b[6~";
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kF5 = "\x1b[15~";
constexpr std::string_view kF12 = "\x1b[24~";

}  // namespace varnock::e2e::keys

#endif  // VARNOCK_TESTS_E2E_HARNESS_KEYS_H_
