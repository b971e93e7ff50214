#ifndef VARNOCK_FILES_INPUT_FILE_H_
#define VARNOCK_FILES_INPUT_FILE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "files/line_reader.h"

namespace varnock {

// A text file opened for reading line by line; closed when destroyed.
class InputFile {
 public:
  // Opens the file at path (mapped with MapPath). A failure throws
  // FatalError: "File not found", "Path not found", "Path/File access error"...
  // Only a regular file opens: a directory, FIFO, socket or device gives
  // "Path/File access error" at once, without waiting on it.
  explicit InputFile(std::string_view path, Module module = Module::kVarnock);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Read errors throw FatalError for the module given at opening. Made at
  // the first call: a file read through Read() needs no reader's buffer.
  LineReader& lines();
  // The file's bytes for a reader of its own (the control-file scanner),
  // in place of lines(): up to size of them, 0 at the end. A hole of a
  // sparse file reads as one NUL.
  size_t Read(char* buf, size_t size);
  const std::string& host_path() const { return host_path_; }

 private:
  // An open descriptor, closed when it goes.
  class Descriptor {
   public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

   private:
    int fd_;
  };

  bool SkipHole(char* buf);

  std::string host_path_;
  Module module_;
  bool sparse_ = false;     // set while opening
  size_t buffer_size_ = 0;  // set while opening, from the file's size
  Descriptor fd_;
  std::optional<LineReader> reader_;
};

// Reads up to size bytes of the open descriptor fd (standard input, say),
// again when a signal cuts the read short; 0 at the end. A read error
// throws FatalError for module with name as the path.
size_t ReadDescriptor(int fd, char* buf, size_t size, const std::string& name, Module module);

}  // namespace varnock

#endif  // VARNOCK_FILES_INPUT_FILE_H_
