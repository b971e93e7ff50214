#include "console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "base/printable.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/signals.h"

namespace varnock {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadSize = 4096;
// A long stretch of scrolling goes out in pieces of about this size while it
// is drawn: the terminal then takes one piece while the next is made. Much
// bigger pieces had the listing of long lines take turns with a pseudo-
// terminal's reader instead.
constexpr size_t kPieceBytes = 4096;
// Enough to empty any type-ahead; a flood from a file or pipe stops here.
constexpr int kMaxDiscardReads = 64;

termios RawSettings(const termios& found) {
  termios raw = found;
  raw.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void SetSettings(int fd, const termios& settings) {
  while (tcsetattr(fd, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

Renderer::CursorShapes ShapesFor(const char* term) {
  const bool linux_console = term != nullptr && std::string_view(term).starts_with("linux");
  return linux_console ? Renderer::CursorShapes::kLinuxConsole : Renderer::CursorShapes::kDecscusr;
}

// Sleeps until deadline; after_signal runs whenever a signal cut it short.
template <typename AfterSignal>
void SleepUntil(Clock::time_point deadline, AfterSignal after_signal) {
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    pause.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    if (nanosleep(&pause, nullptr) == 0) return;
    if (errno != EINTR) return;
    after_signal();
  }
}

}  // namespace

struct TerminalBackend::State {
  State(int in, int out)
      : in_fd(in),
        out_fd(out),
        in_tty(isatty(in) == 1),
        out_tty(isatty(out) == 1),
        utf8(Utf8Environment()),
        renderer(utf8, ShapesFor(std::getenv("TERM"))),
        decoder(utf8) {}

  void Send(std::string_view bytes);
  // The way back is armed before the bytes go out: a signal during the
  // write then still resets everything they set.
  void SendPending() {
    if (started) SetGuardExitBytes(renderer.ExitSequence());
    Send(renderer.TakeOutput());
  }
  void SendPiece();
  void Flush();
  void HandleSignals();
  void UpdateSize();
  // Waits up to timeout_ms (-1: no limit) for input and reads what came
  // into buffer; returns the bytes read, 0 for none. Notes the input's end.
  size_t ReadSome(char* buffer, int timeout_ms);
  void ReadKeys(int timeout_ms);
  void EndInput();
  int WaitTimeoutMs() const;
  void ExpireIfDue();
  void Queue(const std::vector<KeyValue>& decoded, int unmapped);
  KeyValue TakeKey();

  int in_fd;
  int out_fd;
  bool in_tty;
  bool out_tty;
  bool utf8;
  Renderer renderer;
  KeyDecoder decoder;
  std::deque<KeyValue> keys;
  Clock::time_point last_input = Clock::now();
  bool input_ended = false;
  bool output_dead = false;
  bool started = false;
  bool has_settings = false;
  termios found{};
  termios raw{};
};

void TerminalBackend::State::Send(std::string_view bytes) {
  while (!bytes.empty() && !output_dead) {
    const ssize_t written = write(out_fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{out_fd, POLLOUT, 0};
      const int ready = poll(&out, 1, -1);
      if ((ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) ||
          (ready < 0 && errno == EINTR)) {
        continue;
      }
    }
    // The terminal has gone (EIO, EPIPE...): nothing more can be shown.
    output_dead = true;
  }
}

void TerminalBackend::State::SendPiece() {
  if (renderer.output_size() >= kPieceBytes) SendPending();
}

void TerminalBackend::State::Flush() {
  HandleSignals();
  renderer.Flush();
  SendPending();
}

void TerminalBackend::State::HandleSignals() {
  const bool resized = TakeResizeSignal();
  const bool continued = TakeContinueSignal() && started;
  if (continued) {
    if (has_settings) SetSettings(in_fd, raw);
    RearmTerminalGuard();
  }
  if (resized || continued) UpdateSize();
}

void TerminalBackend::State::UpdateSize() {
  winsize size{};
  if (out_tty && ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer.Resize(size.ws_row, size.ws_col);
  } else {
    renderer.Resize(kRows, kColumns);
  }
}

size_t TerminalBackend::State::ReadSome(char* buffer, int timeout_ms) {
  if (input_ended) return 0;
  pollfd in{in_fd, POLLIN, 0};
  const int ready = poll(&in, 1, timeout_ms);
  if (ready < 0) {
    if (errno != EINTR && errno != EAGAIN) EndInput();
    return 0;
  }
  if (ready == 0) return 0;
  if ((in.revents & POLLIN) != 0) {
    const ssize_t got = read(in_fd, buffer, kReadSize);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    EndInput();  // end of file, or EIO after a hang-up
    return 0;
  }
  EndInput();  // POLLHUP, POLLERR or POLLNVAL without anything to read
  return 0;
}

void TerminalBackend::State::ReadKeys(int timeout_ms) {
  char buffer[kReadSize];
  const size_t got = ReadSome(buffer, timeout_ms);
  if (got == 0) return;
  last_input = Clock::now();
  std::vector<KeyValue> decoded;
  Queue(decoded, decoder.Feed(std::string_view(buffer, got), decoded));
}

// Keys in the order typed; each character without a key sounds the bell.
void TerminalBackend::State::Queue(const std::vector<KeyValue>& decoded, int unmapped) {
  keys.insert(keys.end(), decoded.begin(), decoded.end());
  for (int i = 0; i < unmapped; ++i) renderer.OnBell();
}

void TerminalBackend::State::EndInput() {
  input_ended = true;
  std::vector<KeyValue> rest;
  Queue(rest, decoder.Expire(rest));
}

int TerminalBackend::State::WaitTimeoutMs() const {
  const int pending = decoder.PendingTimeoutMs();
  if (pending < 0) return -1;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_input).count();
  return static_cast<int>(std::max<long long>(0, pending - waited));
}

void TerminalBackend::State::ExpireIfDue() {
  if (WaitTimeoutMs() != 0) return;
  std::vector<KeyValue> expired;
  Queue(expired, decoder.Expire(expired));
}

KeyValue TerminalBackend::State::TakeKey() {
  KeyValue key = std::move(keys.front());
  keys.pop_front();
  return key;
}

TerminalBackend::TerminalBackend(int in_fd, int out_fd)
    : state_(std::make_unique<State>(in_fd, out_fd)) {}

TerminalBackend::~TerminalBackend() {
  try {
    Stop();
  } catch (...) {
    // Nothing more can be done for the terminal here.
  }
}

void TerminalBackend::Start() {
  State& s = *state_;
  if (s.started) return;
  s.has_settings = s.in_tty && tcgetattr(s.in_fd, &s.found) == 0;
  // The guard first, so that no moment in raw mode goes unguarded.
  InstallTerminalGuard(s.has_settings ? s.in_fd : -1, s.has_settings ? &s.found : nullptr,
                       s.out_fd);
  if (s.has_settings) {
    s.raw = RawSettings(s.found);
    SetSettings(s.in_fd, s.raw);
  }
  s.started = true;
  s.UpdateSize();
}

void TerminalBackend::Stop() {
  State& s = *state_;
  s.HandleSignals();
  s.renderer.Finish();
  const std::string last = s.renderer.TakeOutput();
  if (!s.started) {
    s.Send(last);
    return;
  }
  // A signal now would send the same ending again, which changes nothing.
  SetGuardExitBytes(s.renderer.ExitSequence());
  s.Send(last);
  if (s.has_settings) SetSettings(s.in_fd, s.found);
  RemoveTerminalGuard();
  s.started = false;
}

void TerminalBackend::Attach(const Screen& screen) { state_->renderer.Attach(screen); }

void TerminalBackend::Flush() { state_->Flush(); }

KeyValue TerminalBackend::PollKey() {
  State& s = *state_;
  s.Flush();
  if (s.output_dead) return {};
  if (s.keys.empty()) s.ReadKeys(0);
  if (s.keys.empty()) s.ExpireIfDue();
  s.SendPending();  // bells for characters without a sign
  if (s.keys.empty()) return {};
  return s.TakeKey();
}

KeyValue TerminalBackend::WaitKey() {
  State& s = *state_;
  for (;;) {
    if (s.output_dead) throw FatalError(error::kInputPastEnd);
    if (!s.keys.empty()) {
      s.SendPending();
      return s.TakeKey();
    }
    if (s.input_ended) throw FatalError(error::kInputPastEnd);
    s.Flush();
    s.ReadKeys(s.WaitTimeoutMs());
    s.ExpireIfDue();
  }
}

void TerminalBackend::DiscardKeys() {
  State& s = *state_;
  if (s.in_tty) tcflush(s.in_fd, TCIFLUSH);
  char buffer[kReadSize];
  for (int i = 0; i < kMaxDiscardReads && s.ReadSome(buffer, 0) > 0; ++i) {
  }
  s.keys.clear();
  s.decoder = KeyDecoder(s.utf8);
}

void TerminalBackend::Sleep(long steps) {
  State& s = *state_;
  s.Flush();
  if (steps <= 0) return;
  const auto length = std::chrono::nanoseconds(steps) * kStepNanoseconds;
  SleepUntil(Clock::now() + length, [&s] { s.Flush(); });
}

void TerminalBackend::ShowCursor(bool visible, bool insert_mode) {
  state_->renderer.ShowCursor(visible, insert_mode);
}

bool TerminalBackend::Interactive() const {
  const State& s = *state_;
  return s.in_tty && s.out_tty && !s.input_ended && !s.output_dead;
}

void TerminalBackend::ReportPause() {
  State& s = *state_;
  s.Flush();
  SleepUntil(Clock::now() + std::chrono::milliseconds(kReportPauseMilliseconds),
             [&s] { s.Flush(); });
}

void TerminalBackend::OnClear() { state_->renderer.OnClear(); }

void TerminalBackend::BeforeScroll() {
  state_->renderer.BeforeScroll();
  state_->SendPiece();
}

void TerminalBackend::OnBell() { state_->renderer.OnBell(); }

void TerminalBackend::OnPut(int row, int column) { state_->renderer.OnPut(row, column); }

void TerminalBackend::OnPutRun(int row, int column, int count) {
  state_->renderer.OnPutRun(row, column, count);
}

void TerminalBackend::OnLineEnd() { state_->renderer.OnLineEnd(); }

}  // namespace varnock
