/*
 * Starts a program on a fresh pseudo-terminal and lets a test type to it, collect its output and
 * learn how it ended. The constructor opens the terminal, notes its settings and calls Fork, which
 * returns once the exec has succeeded or throws its error. Output passes from the non-blocking
 * master through Drain into unread_, where Read picks it up; Write and WaitExit drain too, so a
 * child with much to say does not block them. Reap is the one place that sets status_, and a set
 * status_ means that pid_ must not be signalled or waited for again.
 */
#include "pty/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace varnock::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Call it straight after the failing call, before anything else can change errno.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Clamped at 0, because poll takes a negative timeout as no limit at all.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

std::vector<char*> PointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In the child after fork: only async-signal-safe calls from here on.
[[noreturn]] void ReportChildFailure(int error_pipe) {
  // errno is copied first, since write may change it. The four or so bytes fit a pipe in one
  // piece, so the parent reads the whole number or nothing.
  int error_number = errno;
  ssize_t ignored = write(error_pipe, &error_number, sizeof error_number);
  (void)ignored;
  _exit(127);
}

// Ignored signals and the blocked mask survive execve, so without this the child would inherit the
// test runner's. SIGKILL and SIGSTOP cannot be changed and are skipped.
void ResetSignals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int OpenInput(InputKind kind, int slave) {
  switch (kind) {
    case InputKind::kTerminal:
      return slave;
    case InputKind::kDevNull:
      return open("/dev/null", O_RDONLY);
    case InputKind::kClosedPipe: {
      int ends[2];
      if (pipe(ends) != 0) return -1;
      // With no writer left, the first read on the other end reports end of input.
      close(ends[1]);
      return ends[0];
    }
  }
  return -1;
}

}  // namespace

PtyProcess::PtyProcess(const SpawnOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ThrowErrno("openpty");
  try {
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Drain reads until EAGAIN, and on a blocking master its last read would hang.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0) ThrowErrno("tcgetattr");
    settings.c_iflag |= IUTF8;
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) ThrowErrno("tcsetattr");
    // Read back from the terminal, so later comparisons start from what the kernel really holds,
    // IUTF8 included.
    tcgetattr(slave_, &initial_termios_);
    Fork(options);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the descriptors are
    // closed by hand.
    if (pidfd_ >= 0) close(pidfd_);
    close(master_);
    close(slave_);
    throw;
  }
}

void PtyProcess::Fork(const SpawnOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("no program to start");
  std::vector<char*> argv = PointersTo(options.argv);
  std::vector<char*> envp = PointersTo(options.env);
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  pid_ = fork();
  if (pid_ < 0) {
    close(error_pipe[0]);
    close(error_pipe[1]);
    ThrowErrno("fork");
  }
  if (pid_ == 0) {
    close(error_pipe[0]);
    // A new session is needed before the terminal can become the controlling one. It also makes
    // the child's pid its process group id, which the destructor relies on.
    setsid();
    if (ioctl(slave_, TIOCSCTTY, 0) != 0) ReportChildFailure(error_pipe[1]);
    int input = OpenInput(options.input, slave_);
    if (input < 0 || dup2(input, 0) < 0 || dup2(slave_, 1) < 0 || dup2(slave_, 2) < 0) {
      ReportChildFailure(error_pipe[1]);
    }
    ResetSignals();
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
      ReportChildFailure(error_pipe[1]);
    }
    execve(argv[0], argv.data(), envp.data());
    ReportChildFailure(error_pipe[1]);
  }
  // With this copy closed, the child holds the only writing end, and O_CLOEXEC closes that one on
  // a successful exec. The read below then returns 0, while a failure before or in execve delivers
  // the child's errno instead.
  close(error_pipe[1]);
  // The child is not yet reaped, so its pid cannot have passed to another process. On a kernel
  // without the call this is -1, and WaitExit looks again at short intervals.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  int child_errno = 0;
  ssize_t got = read(error_pipe[0], &child_errno, sizeof child_errno);
  close(error_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    Reap(true);
    // Reaping and closing may have changed errno, so the child's own value is put back for the
    // message.
    errno = child_errno;
    ThrowErrno("starting " + options.argv[0]);
  }
}

PtyProcess::~PtyProcess() {
  if (!status_) {
    // The group goes first, to take along processes the child started; the second kill reaches the
    // child itself if the group has gone.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProcess::Write(std::string_view bytes) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!bytes.empty() && master_ >= 0) {
    ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) ThrowErrno("writing keys");
    if (RemainingMs(deadline) == 0) throw std::runtime_error("the terminal takes no more keys");
    Drain();  // the child may be blocked on its output while we wait to type
    pollfd room{master_, POLLOUT, 0};
    poll(&room, 1, 10);
  }
}

void PtyProcess::Drain() {
  char buffer[65536];
  while (master_ >= 0) {
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      unread_.append(buffer, static_cast<size_t>(got));
      bytes_read_ += got;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;  // nothing more now (EAGAIN), or the terminal is gone (EIO)
  }
}

std::string PtyProcess::Read(milliseconds timeout) {
  Drain();
  // Output that an earlier Write or WaitExit has drained is returned at once, without waiting for
  // more.
  if (unread_.empty() && master_ >= 0) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) > 0) Drain();
  }
  return std::exchange(unread_, {});
}

bool PtyProcess::Reap(bool block) {
  if (status_) return true;
  int raw = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  ExitStatus status;
  status.exited = WIFEXITED(raw);
  if (status.exited) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  status_ = status;
  return true;
}

std::optional<ExitStatus> PtyProcess::WaitExit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!Reap(false)) {
    int left = RemainingMs(deadline);
    if (left == 0) return std::nullopt;
    pollfd watched[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    // Without a pidfd the exit is noticed by looking again every few ms.
    int slice = pidfd_ >= 0 ? left : std::min(left, 5);
    poll(watched, 2, slice);
    Drain();
  }
  // The child may have written between the last Drain and its exit.
  Drain();
  return status_;
}

void PtyProcess::CloseMaster() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

void PtyProcess::Kill(int signal_number) {
  if (!status_) kill(pid_, signal_number);
}

// Read from /proc: in read(2), or in poll(2), ppoll(2), select(2) or
// pselect6(2) without a timeout (x86-64 system call numbers). Elsewhere any
// sleep in the kernel counts.
bool PtyProcess::Blocked() const {
  if (status_) return false;
  const std::string proc = "/proc/" + std::to_string(pid_);
#if defined(__x86_64__)
  std::ifstream file(proc + "/syscall");
  std::string number_text;
  if (!(file >> number_text) || number_text == "running") return false;
  std::vector<unsigned long long> args;
  std::string arg;
  while (file >> arg) args.push_back(std::stoull(arg, nullptr, 16));
  // A process asleep outside a system call shows -1 and only two more values, which ends here.
  if (args.size() < 6) return false;
  switch (std::stol(number_text)) {
    case 0:  // read
      return true;
    case 7:  // poll(fds, count, timeout)
      // The timeout is an int in a 64-bit register, so only its low half counts: 0xffffffff
      // becomes -1, which is no limit.
      return static_cast<int>(args[2]) < 0;
    case 271:  // ppoll(fds, count, timeout, mask, size)
      // Here the timeout is a pointer, and null means no limit.
      return args[2] == 0;
    case 23:   // select(count, read, write, except, timeout)
    case 270:  // pselect6
      return args[4] == 0;
    default:
      return false;
  }
#else
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold spaces or ')', so the last ')' is
  // the one that ends it. The state letter follows one space later.
  const size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
#endif
}

std::optional<termios> PtyProcess::CurrentTermios() const {
  termios settings{};
  if (master_ < 0 || tcgetattr(slave_, &settings) != 0) return std::nullopt;
  return settings;
}

bool SameSettings(const termios& a, const termios& b) {
  // Compared member by member, since padding between the members could differ in equal settings.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  return env;
}

}  // namespace varnock::e2e
