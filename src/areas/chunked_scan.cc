#include "areas/chunked_scan.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/text.h"

namespace varnock {
namespace {

// A line longer than this leaves no end for a chunk: the rest of the file
// is scanned by one scanner, which keeps no more of a line than its head.
constexpr size_t kMostPending = 1024 * 1024;
// Each stretch of text emit takes from the one scanner, about.
constexpr size_t kTextBytes = 64 * 1024;
constexpr size_t kMostWorkers = 8;
// The chunks in flight are scanned again at most once for every this many
// handed on (past the first few times); beyond that one scanner reads on.
constexpr size_t kRespeculations = 8;

// Whether line (without its LF) begins, after blanks and tabs, with the
// word "End": a line that ends the block open before it.
bool EndsBlock(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (!StartsWithIgnoringCase(line.substr(at), kEndWord)) return false;
  at += kEndWord.size();
  return at == line.size() || line[at] == ' ' || line[at] == '\t' || line[at] == '\r';
}

// Where a chunk of text ends: after its last line that ends a block, else
// after its last LF; 0 where it has none.
size_t CutOf(std::string_view text) {
  const size_t last_lf = text.rfind('\n');
  if (last_lf == std::string_view::npos) return 0;
  for (size_t end = last_lf;;) {
    const size_t before = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const size_t begin = before == std::string_view::npos ? 0 : before + 1;
    if (EndsBlock(text.substr(begin, end - begin))) return end + 1;
    if (before == std::string_view::npos) return last_lf + 1;
    end = before;
  }
}

// The point state stands at, moved to where point is: state's divisions,
// dialect and kind at point's offset and line.
void Assume(ScanPoint& point, const ScanPoint& state) {
  const uint64_t offset = point.offset;
  const long number = point.number;
  point = state;
  point.offset = offset;
  point.number = number;
}

// Bytes read, with room for more that is not written until it is used.
class Bytes {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Room for count bytes after those held; Grow keeps what was put there.
  char* Room(size_t count) {
    if (size_ + count > capacity_) {
      const size_t capacity = std::max(size_ + count, 2 * capacity_);
      auto data = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
      data_ = std::move(data);
      capacity_ = capacity;
    }
    return data_.get() + size_;
  }
  void Grow(size_t count) { size_ += count; }
  void Cut(size_t size) { size_ = size; }
  void Assign(std::string_view bytes) {
    size_ = 0;
    if (bytes.empty()) return;
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    size_ = bytes.size();
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Some whole lines of the file, scanned apart from the others.
struct Chunk {
  Bytes bytes;
  ScanPoint start;    // where its scan starts: assumed, until the chunk before is scanned
  bool last = false;  // its bytes end the file
  // What its scan gave: the blocks' texts, where it ended (none: inside
  // a block), or why it failed.
  std::string text;
  std::optional<ScanPoint> end;
  std::exception_ptr failure;
  bool done = false;  // guarded by the workers' mutex
};

void ScanChunk(Chunk& chunk, const ScanOptions& options, const BlockTextFn& format) {
  try {
    ScanOptions own = options;
    own.from = chunk.start;
    own.to_file_end = chunk.last;
    chunk.text.clear();
    chunk.end.reset();
    chunk.failure = nullptr;
    Scanner scanner(
        ReadFromString(chunk.bytes.view()),
        [&chunk, &format](const ScannedBlock& block) { format(block, chunk.text); }, own);
    scanner.Run();
    chunk.end = scanner.Point();
  } catch (...) {
    chunk.failure = std::current_exception();
  }
}

// Threads that scan the chunks handed to them, in turn; without any, a
// chunk is scanned as it is handed over.
class Workers {
 public:
  Workers(size_t count, const ScanOptions& options, const BlockTextFn& format)
      : options_(options), format_(format) {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    // The threads take no signal: they stay the main thread's.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      for (size_t at = 0; at < count; ++at) threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the chunks are scanned here.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Add(Chunk& chunk) {
    if (threads_.empty()) {
      ScanChunk(chunk, options_, format_);
      chunk.done = true;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunk.done = false;
      queue_.push_back(&chunk);
    }
    work_.notify_one();
  }
  void WaitFor(const Chunk& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&chunk] { return chunk.done; });
  }
  bool IsDone(const Chunk& chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunk.done;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      Chunk& chunk = *queue_.front();
      queue_.pop_front();
      lock.unlock();
      ScanChunk(chunk, options_, format_);
      lock.lock();
      chunk.done = true;
      done_.notify_all();
    }
  }

  const ScanOptions& options_;
  const BlockTextFn& format_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Chunk*> queue_;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

// The scan of one file: chunks cut from what is read, scanned by the
// workers, their texts handed on in order.
class ChunkedScan {
 public:
  ChunkedScan(Scanner::ReadFn read, const ScanOptions& options, const BlockTextFn& format,
              const TextFn& emit, ChunkOptions chunks)
      : read_(std::move(read)),
        options_(options),
        format_(format),
        emit_(emit),
        chunks_(chunks),
        most_in_flight_(2 * chunks.workers + 1) {
    options_.to_file_end = true;
    start_.kind = options.kind;
    start_.dialect = options.dialect;
    if (options.from) start_ = *options.from;
    next_ = start_;
  }

  // The workers stop before the chunks they may be scanning go.
  ~ChunkedScan() { workers_.reset(); }
  ChunkedScan(const ChunkedScan&) = delete;
  ChunkedScan& operator=(const ChunkedScan&) = delete;

  void Run();

 private:
  bool ReadMore(size_t want);
  std::unique_ptr<Chunk> Cut();
  bool HandOnFirst();
  void Respeculate();
  void ScanRest();
  // Scans chunk on this thread; on the workers where there are any.
  void ScanHere(Chunk& chunk);
  void Dispatch(Chunk& chunk);
  void WaitForAll();

  Scanner::ReadFn read_;
  ScanOptions options_;
  const BlockTextFn& format_;
  const TextFn& emit_;
  ChunkOptions chunks_;
  size_t most_in_flight_;
  std::unique_ptr<Workers> workers_;
  Bytes pending_;  // read, not yet in a chunk
  bool eof_ = false;
  ScanPoint start_;  // where the scan of the file starts
  // Where the next chunk cut starts: its offset and the lines before it,
  // with the rest as assumed (the first chunk's end), or as it is known.
  ScanPoint next_;
  bool assumed_known_ = false;  // next_ holds the first chunk's end
  std::deque<std::unique_ptr<Chunk>> in_flight_;
  // Chunks handed on, kept for their room: a new chunk allocates nothing.
  std::vector<std::unique_ptr<Chunk>> spare_;
  std::optional<ScanPoint> handed_on_end_;  // the last chunk handed on's end
  size_t handed_on_ = 0;                    // chunks
  size_t respeculated_ = 0;                 // times the chunks in flight were scanned again
};

bool ChunkedScan::ReadMore(size_t want) {
  if (eof_) return false;
  const size_t got = read_(pending_.Room(want), want);
  pending_.Grow(got);
  eof_ = got == 0;
  return !eof_;
}

// The next chunk, none where a line runs on too long for one.
std::unique_ptr<Chunk> ChunkedScan::Cut() {
  // The first chunk is short: the others wait for its end.
  const size_t want =
      assumed_known_ ? chunks_.chunk_bytes : std::max<size_t>(chunks_.chunk_bytes / 8, 1);
  while (pending_.size() < want && ReadMore(want - pending_.size())) {
  }
  size_t cut = eof_ ? pending_.size() : CutOf(pending_.view());
  while (cut == 0 && !eof_) {
    if (pending_.size() >= kMostPending) return nullptr;
    const size_t old = pending_.size();
    ReadMore(chunks_.chunk_bytes);
    cut = eof_ ? pending_.size() : CutOf(pending_.view().substr(old)) + old;
    if (cut == old && !eof_) cut = 0;
  }
  std::unique_ptr<Chunk> chunk;
  if (spare_.empty()) {
    chunk = std::make_unique<Chunk>();
  } else {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  }
  chunk->last = eof_ && cut == pending_.size();
  // The bytes read become the chunk's, and what follows its cut the start
  // of the next one's.
  std::swap(chunk->bytes, pending_);
  pending_.Assign(chunk->bytes.view().substr(cut));
  chunk->bytes.Cut(cut);
  chunk->start = next_;
  next_.offset += chunk->bytes.size();
  next_.number += CountLineEnds(chunk->bytes.view());
  return chunk;
}

// Hands on the first chunk in flight once it is scanned; false where the
// rest of the file must be scanned another way.
bool ChunkedScan::HandOnFirst() {
  Chunk& chunk = *in_flight_.front();
  if (workers_) workers_->WaitFor(chunk);
  if (chunk.failure) std::rethrow_exception(chunk.failure);
  if (handed_on_ > 0 && chunk.start != handed_on_end_) {
    // Where chunks start otherwise than assumed time and again (divisions
    // all through the file), the scans in parallel are mostly wasted.
    if (kRespeculations * ++respeculated_ > handed_on_ + 2 * kRespeculations) return false;
    Respeculate();
    return true;
  }
  if (!chunk.end && !chunk.last) return false;
  emit_(chunk.text);
  handed_on_end_ = chunk.end;
  ++handed_on_;
  if (!assumed_known_ && chunk.end) {
    // The chunks cut from now on start as the first ended, but where they are.
    Assume(next_, *chunk.end);
    assumed_known_ = true;
  }
  spare_.push_back(std::move(in_flight_.front()));
  in_flight_.pop_front();
  return true;
}

// The chunks in flight were assumed to start as the first chunk ended,
// and the first of them starts otherwise: it is scanned again here from its
// true start, and the others on the workers as it ends.
void ChunkedScan::Respeculate() {
  WaitForAll();
  Chunk& first = *in_flight_.front();
  first.start = *handed_on_end_;
  ScanHere(first);
  // A first chunk that ends inside a block leaves the rest to one scanner.
  if (!first.end) return;
  for (size_t at = 1; at < in_flight_.size(); ++at) {
    Assume(in_flight_[at]->start, *first.end);
    Dispatch(*in_flight_[at]);
  }
  Assume(next_, *first.end);
}

void ChunkedScan::ScanHere(Chunk& chunk) {
  ScanChunk(chunk, options_, format_);
  chunk.done = true;
}

void ChunkedScan::Dispatch(Chunk& chunk) {
  if (workers_) {
    workers_->Add(chunk);
  } else {
    ScanHere(chunk);
  }
}

void ChunkedScan::WaitForAll() {
  if (!workers_) return;
  for (const std::unique_ptr<Chunk>& chunk : in_flight_) workers_->WaitFor(*chunk);
}

// Scans the rest of the file with one scanner, the chunks in flight
// first: from where the last chunk handed on ended, or from the start.
void ChunkedScan::ScanRest() {
  WaitForAll();
  workers_.reset();
  ScanOptions rest = options_;
  rest.from = handed_on_end_.value_or(start_);
  std::deque<Bytes> parts;
  for (const std::unique_ptr<Chunk>& chunk : in_flight_) parts.push_back(std::move(chunk->bytes));
  in_flight_.clear();
  parts.push_back(std::move(pending_));
  size_t taken = 0;  // of parts.front()
  Scanner::ReadFn read = [&](char* buf, size_t size) -> size_t {
    while (!parts.empty()) {
      const std::string_view part = parts.front().view();
      const size_t count = std::min(size, part.size() - taken);
      if (count > 0) {
        std::memcpy(buf, part.data() + taken, count);
        taken += count;
        return count;
      }
      parts.pop_front();
      taken = 0;
    }
    if (eof_) return 0;
    const size_t got = read_(buf, size);
    eof_ = got == 0;
    return got;
  };
  std::string text;
  Scanner scanner(
      std::move(read),
      [&](const ScannedBlock& block) {
        format_(block, text);
        if (text.size() >= kTextBytes) {
          emit_(text);
          text.clear();
        }
      },
      rest);
  scanner.Run();
  emit_(text);
}

void ChunkedScan::Run() {
  for (;;) {
    if (!in_flight_.empty()) {
      // Wait for a chunk when enough are in flight, when the first chunk's
      // end is not yet known, or when nothing is left to cut.
      const bool full =
          in_flight_.size() >= most_in_flight_ || !assumed_known_ || (eof_ && pending_.empty());
      if (full || (workers_ && workers_->IsDone(*in_flight_.front()))) {
        if (!HandOnFirst()) return ScanRest();
        continue;
      }
    }
    if (eof_ && pending_.empty()) {
      if (in_flight_.empty()) return;
      continue;
    }
    std::unique_ptr<Chunk> chunk = Cut();
    if (!chunk) {
      // No line end in sight: every chunk in flight is handed on first.
      while (!in_flight_.empty()) {
        if (!HandOnFirst()) return ScanRest();
      }
      return ScanRest();
    }
    if (chunk->bytes.empty() && chunk->last && !in_flight_.empty()) continue;
    if (!workers_ && chunks_.workers > 0 && !chunk->last) {
      workers_ = std::make_unique<Workers>(chunks_.workers, options_, format_);
    }
    in_flight_.push_back(std::move(chunk));
    Dispatch(*in_flight_.back());
  }
}

}  // namespace

size_t ScanWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min<size_t>(cores - 1, kMostWorkers);
}

void ScanInChunks(Scanner::ReadFn read, const ScanOptions& options, const BlockTextFn& format,
                  const TextFn& emit, ChunkOptions chunks) {
  try {
    ChunkedScan(std::move(read), options, format, emit, chunks).Run();
  } catch (const std::bad_alloc&) {
    throw FatalError(error::kOutOfMemory);
  }
}

}  // namespace varnock
