/*
 * Runs a program with both outputs on pipes and collects what it wrote, how it ended and its peak
 * memory. The constructor forks and keeps only the two reading ends; Finish drains them until both
 * are closed, then reaps the child and clears pid_. If Finish throws or is not called, the
 * destructor still finds pid_ set and kills and reaps the child. RunPiped does the whole sequence
 * in one call.
 */
#include "pty/pipe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace varnock::e2e {
namespace {

// The pointers borrow from strings, which must outlive them unchanged. The closing null is the end
// mark execve needs.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void Exec(const SpawnOptions& options, long long file_size_limit, int out, int err) {
  const int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
      dup2(err, STDERR_FILENO) < 0) {
    // Setup and exec failures alike end the child with code 127, so the caller sees them as an
    // ordinary exit status and not as an exception.
    _exit(127);
  }
  if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(127);
  // Zero is a real limit, under which no regular file can grow; only a negative value leaves the
  // inherited limit alone. Pipes are not affected.
  if (file_size_limit >= 0) {
    const struct rlimit limit = {static_cast<rlim_t>(file_size_limit),
                                 static_cast<rlim_t>(file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // An ignored SIGPIPE would survive execve, and the program would then outlive a reader that went
  // away.
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv = Pointers(options.argv);
  std::vector<char*> envp = Pointers(options.env);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

}  // namespace

PipeProcess::PipeProcess(const SpawnOptions& options, long long file_size_limit) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) Exec(options, file_size_limit, out[1], err[1]);
  // The parent must drop its writing ends, or read would not report the end of output after the
  // child is gone.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

PipeProcess::~PipeProcess() {
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

PipeResult PipeProcess::Finish(bool keep_out, std::chrono::milliseconds wait) {
  PipeResult result;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (out_ >= 0 || err_ >= 0) {
    // Both pipes are watched together, so a child that fills one while the other is silent cannot
    // stall. poll skips an end already set to -1.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("the program did not end in time");
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      throw std::runtime_error("poll");
    }
    int* ends[2] = {&out_, &err_};
    std::string* texts[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // A hang-up may come without POLLIN, so any event leads to a read, which then returns 0 and
      // closes the end.
      if (*ends[i] < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(*ends[i], buffer, sizeof buffer);
      if (got > 0) {
        if (i == 0) result.out_bytes += got;
        if (i == 1 || keep_out) texts[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(*ends[i]);
        *ends[i] = -1;
      }
    }
  }
  int status = 0;
  struct rusage usage = {};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.max_rss_kib = usage.ru_maxrss;
  // The child is reaped, so the destructor must no longer signal or wait for this number.
  pid_ = -1;
  result.status.exited = WIFEXITED(status);
  result.status.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.status.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

PipeResult RunPiped(const SpawnOptions& options, long long file_size_limit) {
  PipeProcess process(options, file_size_limit);
  return process.Finish();
}

}  // namespace varnock::e2e
