#ifndef VARNOCK_TESTS_SUPPORT_WHOLE_BLOCKS_H_
#define VARNOCK_TESTS_SUPPORT_WHOLE_BLOCKS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varnock {

// Whether text is exactly the blocks, each once and whole, in any order: what
// writers racing on one file must leave.
inline ::testing::AssertionResult IsEachBlockOnce(std::string text,
                                                  std::vector<std::string> blocks) {
  while (!text.empty()) {
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const std::string& b) { return text.starts_with(b); });
    if (block == blocks.end()) {
      return ::testing::AssertionFailure() << "not a whole block: " << text.substr(0, 80);
    }
    text.erase(0, block->size());
    blocks.erase(block);
  }
  if (!blocks.empty()) return ::testing::AssertionFailure() << blocks.size() << " blocks lost";
  return ::testing::AssertionSuccess();
}

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_WHOLE_BLOCKS_H_
