// Helpers shared by the fuzz targets.
#ifndef VARNOCK_FUZZ_CHECK_H_
#define VARNOCK_FUZZ_CHECK_H_

#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "console/screen.h"

namespace varnock::fuzz {

// A property that failed: aborting makes libFuzzer keep the input.
inline void Check(bool holds) {
  if (!holds) std::abort();
}

// Marks a check that walks many cells: the coverage instrumentation's call at
// every comparison costs more than the check itself and tells the fuzzer
// nothing about the code under test. AddressSanitizer still watches it.
#define VARNOCK_UNTRACED __attribute__((no_sanitize("coverage")))

// Rows of cells compare by their bytes: one memcmp a row instead of 80
// instrumented cell comparisons, which took most of the time of a run.
static_assert(std::has_unique_object_representations_v<Cell>);
inline bool SameRow(const Cell* a, const Cell* b) {
  return std::memcmp(a, b, kColumns * sizeof(Cell)) == 0;
}

inline constexpr std::array<Cell, kColumns> kBlankRow{};

// Row 25 never takes output: it stays as a clear leaves it.
inline void CheckBottomRowBlank(const Screen& screen) {
  Check(SameRow(&screen.at(kRows, 1), kBlankRow.data()));
}

// A hash of the whole input (FNV-1a), for choosing the share of the runs
// that take a slow check. A bit of the input would be the fuzzer's to
// choose, and since the runs that take the slow check reach more code, most
// inputs it keeps would have that bit and most runs take the slow check; a
// mutation changes the hash, so the share of the runs is the one meant,
// whatever the corpus holds, and an input chooses alike each time it runs.
VARNOCK_UNTRACED inline uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// A new directory for the files a target has the program read: in /dev/shm
// when it can be made there, so that writing a file an input costs no disk
// work (on ext4 a truncated file is flushed when it is closed), else in /tmp.
// Empty when neither takes one.
inline std::string NewScratchDirectory() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string name = std::string(base) + "/varnock-fuzz-XXXXXX";
    if (mkdtemp(name.data()) != nullptr) return name;
  }
  return {};
}

}  // namespace varnock::fuzz

#endif  // VARNOCK_FUZZ_CHECK_H_
