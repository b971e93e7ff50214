#ifndef VARNOCK_FILES_OUTPUT_H_
#define VARNOCK_FILES_OUTPUT_H_

#include <string>
#include <string_view>
#include <utility>

namespace varnock {

// Buffered writing to an open file descriptor, such as standard output.
// A write that fails throws FatalError ("Disk full", ...) with name as its
// path.
class Output {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  Output(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // Writes what is left, without throwing; call Flush to learn of a failure.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text);
  void Write(char c);
  // Writes everything held so far.
  void Flush();

 private:
  int WriteHeld();

  int fd_;
  std::string name_;
  std::string held_;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_OUTPUT_H_
