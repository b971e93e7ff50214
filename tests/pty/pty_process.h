#ifndef VARNOCK_TESTS_PTY_PTY_PROCESS_H_
#define VARNOCK_TESTS_PTY_PTY_PROCESS_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnock::e2e {

using std::chrono::milliseconds;

// Where the child's standard input comes from; its output always goes to
// the pseudo-terminal.
enum class InputKind {
  kTerminal,    // the pseudo-terminal, as for an operator at a console
  kDevNull,     // /dev/null: input ends at once
  kClosedPipe,  // a pipe whose writing end is already closed
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // "NAME=value": the child's whole environment
  std::string working_dir;        // empty: the caller's
  InputKind input = InputKind::kTerminal;
  int rows = 25;
  int columns = 80;
};

struct ExitStatus {
  bool exited = false;  // ended through exit(): code holds; otherwise signal does
  int code = -1;
  int signal = 0;
};

// A child process on the slave side of a fresh pseudo-terminal. The terminal
// starts in the kernel's ordinary cooked mode. Nothing here blocks without a
// deadline, and the destructor kills and reaps a child that is still there.
// Needs only POSIX and libutil, so benchmarks use it as well.
class PtyProcess {
 public:
  // Throws std::runtime_error when the terminal or the child cannot be made
  // (an exec failure included).
  explicit PtyProcess(const SpawnOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Sends bytes as typed keys.
  void Write(std::string_view bytes);
  // What the child wrote: waits at most timeout for the first byte, then
  // takes everything that is there. Empty on timeout or after a hang-up.
  std::string Read(milliseconds timeout);

  // The exit status once the child has ended, waiting at most timeout and
  // keeping its output for Read meanwhile (so a chatty child cannot block).
  std::optional<ExitStatus> WaitExit(milliseconds timeout);
  bool exited() const { return status_.has_value(); }
  // The child waits for input without a time limit (a key wait), so it has
  // caught up with what it was sent.
  bool Blocked() const;

  // Hangs the terminal up, as a dropped line does.
  void CloseMaster();
  bool hung_up() const { return master_ < 0; }
  void Kill(int signal_number);

  // The terminal's settings before the child started, and now (nullopt once
  // the terminal is hung up).
  const termios& initial_termios() const { return initial_termios_; }
  std::optional<termios> CurrentTermios() const;

  // Bytes the child has written to the terminal so far.
  long bytes_read() const { return bytes_read_; }

 private:
  void Fork(const SpawnOptions& options);
  void Drain();
  bool Reap(bool block);

  int master_ = -1;
  int slave_ = -1;  // kept open so the settings stay readable after the exit
  int pidfd_ = -1;
  pid_t pid_ = -1;
  termios initial_termios_{};
  std::string unread_;
  long bytes_read_ = 0;
  std::optional<ExitStatus> status_;
};

// Two termios are the same settings (flags, speeds and control characters).
bool SameSettings(const termios& a, const termios& b);

// The environment of the caller.
std::vector<std::string> InheritedEnvironment();

}  // namespace varnock::e2e

#endif  // VARNOCK_TESTS_PTY_PTY_PROCESS_H_
