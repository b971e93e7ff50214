#ifndef VARNOCK_TESTS_BASE_COMMAND_OUTPUT_H_
#define VARNOCK_TESTS_BASE_COMMAND_OUTPUT_H_

#include <stdio.h>

#include <cstdlib>

#include <string>

namespace varnock {

// Whether the shell finds program, for a test that compares with it.
inline bool HaveProgram(const std::string& program) {
  const std::string command = "command -v " + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// What a shell command writes to its standard output, whatever its exit
// status; empty when it cannot be started.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

}  // namespace varnock

#endif  // VARNOCK_TESTS_BASE_COMMAND_OUTPUT_H_
