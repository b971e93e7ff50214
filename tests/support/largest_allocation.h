#ifndef VARNOCK_TESTS_SUPPORT_LARGEST_ALLOCATION_H_
#define VARNOCK_TESTS_SUPPORT_LARGEST_ALLOCATION_H_

#include <cstddef>

namespace varnock {

// The size of the largest single allocation made through operator new
// while an object of this class lives: a test's way to tell that code
// holds no buffer as large as its input. The program that uses it has
// operator new replaced (see the .cc); one object at a time.
class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  size_t bytes() const;
};

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_LARGEST_ALLOCATION_H_
