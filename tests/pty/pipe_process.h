#ifndef VARNOCK_TESTS_PTY_PIPE_PROCESS_H_
#define VARNOCK_TESTS_PTY_PIPE_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>

#include "pty/pty_process.h"

namespace varnock::e2e {

// What a program run with pipes left: its exit and everything it wrote.
struct PipeResult {
  ExitStatus status;
  std::string out;
  std::string err;
  long long out_bytes = 0;  // all of standard output, kept or not
  long max_rss_kib = 0;     // the child's peak resident memory
};

// A program run as a script runs it: standard input /dev/null, standard
// output and error pipes, no terminal at all. Start returns at once, so
// that several run side by side; Finish reads both pipes to their end and
// reaps the child. The destructor kills a child not finished.
class PipeProcess {
 public:
  // options.input and the terminal size are not used. file_size_limit,
  // when not negative, is the child's RLIMIT_FSIZE in bytes.
  explicit PipeProcess(const SpawnOptions& options, long long file_size_limit = -1);
  ~PipeProcess();
  PipeProcess(const PipeProcess&) = delete;
  PipeProcess& operator=(const PipeProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Throws when the child has not ended within the deadline. With keep_out
  // false, standard output is only counted (a benchmark's big listing).
  PipeResult Finish(bool keep_out = true,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Starts a program and finishes it.
PipeResult RunPiped(const SpawnOptions& options, long long file_size_limit = -1);

}  // namespace varnock::e2e

#endif  // VARNOCK_TESTS_PTY_PIPE_PROCESS_H_
