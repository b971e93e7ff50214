#include "support/largest_allocation.h"

#include <cstdlib>
#include <new>

namespace {

bool tracking = false;
size_t largest = 0;

}  // namespace

// The replaced pair keeps to malloc and free. It lives in a file of its own
// so that no new-expression is compiled next to the free it ends in.
void* operator new(size_t size) {
  if (tracking && size > largest) largest = size;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// The nothrow form too (std::stable_sort's buffer comes from it), so that
// every allocation meets the free of this pair.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (tracking && size > largest) largest = size;
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace varnock {

LargestAllocation::LargestAllocation() {
  largest = 0;
  tracking = true;
}

LargestAllocation::~LargestAllocation() { tracking = false; }

size_t LargestAllocation::bytes() const { return largest; }

}  // namespace varnock
