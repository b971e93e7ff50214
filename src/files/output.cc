#include "files/output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/os_error.h"

namespace varnock {
namespace {

// Writes size bytes at data to fd, again after a signal or a short write;
// 0, or the errno of the failure.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

// As WriteAll, for the count parts at part.
int WriteAll(int fd, iovec* part, size_t count) {
  iovec* const end = part + count;
  while (part != end) {
    if (part->iov_len == 0) {
      ++part;
      continue;
    }
    const ssize_t written = writev(fd, part, static_cast<int>(end - part));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    for (auto left = static_cast<size_t>(written); left > 0;) {
      const size_t taken = std::min(left, part->iov_len);
      part->iov_base = static_cast<char*>(part->iov_base) + taken;
      part->iov_len -= taken;
      left -= taken;
      if (part->iov_len == 0) ++part;
    }
  }
  return 0;
}

// A long output into a pipe: a pipe that holds more than the usual 64 KiB
// lets the reader take several buffers at each wake-up, and the writer go
// on meanwhile, where each wake-up costs much more than the copy of a
// buffer (in a virtual machine, say). Where the system refuses, the pipe
// stays as it is.
void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int kPipeSize = 1024 * 1024;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  const int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < kPipeSize) fcntl(fd, F_SETPIPE_SZ, kPipeSize);
#else
  (void)fd;
#endif
}

}  // namespace

// A thread that writes the full buffers handed to it, in turn, while the
// output fills others: up to kBuffers of them wait or are being written.
// They are written kBatch at a time, in one call (or fewer, when the
// output waits for them), so that a reader is woken once for several.
// The thread takes no signal: they stay the program's main thread's.
class Output::Writer {
 public:
  static constexpr size_t kBuffers = 4;
  static constexpr size_t kBatch = 2;
  // How long the thread waits awake for a batch: some tens of microseconds.
  static constexpr int kSpins = 20000;

  explicit Writer(int fd) : fd_(fd) {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~Writer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Waits until every buffer handed over is written; the errno of the
  // first failure (once), or 0. After a failure nothing more is written:
  // the buffers handed over later are dropped.
  int Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ > 0) {
      waiting_ = true;
      work_.notify_one();
      done_.wait(lock, [this] { return count_ == 0; });
      waiting_ = false;
    }
    return std::exchange(failure_, 0);
  }
  // The errno of a failure so far (once), or 0, without waiting.
  int Failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failure_, 0);
  }

  // Hands over the size bytes of buffer to write, and gives buffer a free
  // one in their place, waiting for one while all are taken.
  void Write(std::unique_ptr<char[]>& buffer, size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ == kBuffers) {
      waiting_ = true;
      work_.notify_one();
      done_.wait(lock, [this] { return count_ < kBuffers; });
      waiting_ = false;
    }
    Slot& slot = slots_[(first_ + count_) % kBuffers];
    if (slot.data == nullptr) slot.data = std::make_unique_for_overwrite<char[]>(kBufferSize);
    std::swap(buffer, slot.data);
    slot.size = size;
    ++count_;
    const bool batch = count_ - taken_ >= kBatch;
    lock.unlock();
    if (batch) work_.notify_one();
  }

 private:
  struct Slot {
    std::unique_ptr<char[]> data;
    size_t size = 0;
  };

  // Whether there is a batch to write, or the output waits, or the end.
  bool Ready() const { return count_ >= kBatch || (count_ > 0 && waiting_) || quit_; }

  // Writes the waiting buffers, all of them in one call where it can.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!Ready()) {
        // Awake a while first: the next batch mostly comes soon, and a
        // thread asleep costs the output a system call to wake it.
        lock.unlock();
        for (int spin = 0; spin < kSpins && !Ready(); ++spin) {
        }
        lock.lock();
        work_.wait(lock, [this] { return Ready(); });
      }
      if (count_ == 0) return;
      const size_t count = count_;
      taken_ = count;
      std::array<iovec, kBuffers> parts;
      for (size_t at = 0; at < count; ++at) {
        const Slot& slot = slots_[(first_ + at) % kBuffers];
        parts[at] = {slot.data.get(), slot.size};
      }
      const bool stopped = stopped_;
      lock.unlock();
      const int failure = stopped ? 0 : WriteAll(fd_, parts.data(), count);
      lock.lock();
      if (failure != 0) failure_ = failure;
      stopped_ = stopped_ || failure != 0;
      first_ = (first_ + count) % kBuffers;
      count_ -= count;
      taken_ = 0;
      if (waiting_) done_.notify_one();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable work_;  // for the thread: buffers to write, or the end
  std::condition_variable done_;  // for the output: buffers written
  // The buffers waiting to be written, from slots_[first_] on, count_ of
  // them (the first taken_ of them being written); the others are free.
  std::array<Slot, kBuffers> slots_;
  // Changed under mutex_ only; atomic, as Run reads them without it while
  // it waits awake.
  size_t first_ = 0;
  std::atomic<size_t> count_ = 0;
  size_t taken_ = 0;
  std::atomic<bool> waiting_ = false;  // the output waits for the thread
  std::atomic<bool> quit_ = false;
  int failure_ = 0;       // not yet reported
  bool stopped_ = false;  // a write has failed: the later ones are dropped
  std::thread thread_;
};

Output::Output(int fd, std::string name, WhenReaderGone gone)
    : fd_(fd),
      name_(std::move(name)),
      gone_(gone),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      next_(buffer_.get()),
      room_(kBufferSize) {}

Output::~Output() {
  if (WaitForWriter() == 0) WriteHeld();
}

void Output::WriteThrough(std::string_view text) {
  for (;;) {
    const size_t part = std::min(text.size(), room_);
    std::memcpy(next_, text.data(), part);
    next_ += part;
    room_ -= part;
    text.remove_prefix(part);
    if (room_ > 0) return;
    HandOn();
  }
}

void Output::HandOn() {
  if (writer_ != nullptr) Report(writer_->Failure());
  if (reader_gone_ && gone_ == WhenReaderGone::kDiscard) return Clear();
  if (writer_ == nullptr && handed_on_) {
    WidenPipe(fd_);
    try {
      writer_ = std::make_unique<Writer>(fd_);
    } catch (const std::system_error&) {
      // No thread to be had: the writes stay here.
    } catch (const std::bad_alloc&) {
    }
  }
  if (writer_ == nullptr) {
    handed_on_ = true;
    return Report(WriteHeld());
  }
  writer_->Write(buffer_, static_cast<size_t>(next_ - buffer_.get()));
  next_ = buffer_.get();
  room_ = kBufferSize;
}

void Output::Flush() {
  Report(WaitForWriter());
  Report(WriteHeld());
}

int Output::WaitForWriter() { return writer_ == nullptr ? 0 : writer_->Wait(); }

void Output::Report(int failure) {
  if (failure == 0) return;
  Clear();
  if (failure == EPIPE && gone_ != WhenReaderGone::kFail) {
    reader_gone_ = true;
    if (gone_ == WhenReaderGone::kStop) throw ReaderGone();
    return;
  }
  ThrowFileError(failure, FileOp::kWrite, name_);
}

// What was not written is dropped, and so is everything once a reader of
// kDiscard has gone.
int Output::WriteHeld() {
  const size_t size = static_cast<size_t>(next_ - buffer_.get());
  Clear();
  if (reader_gone_ && gone_ == WhenReaderGone::kDiscard) return 0;
  return WriteAll(fd_, buffer_.get(), size);
}

void Output::Clear() {
  next_ = buffer_.get();
  room_ = kBufferSize;
}

}  // namespace varnock
