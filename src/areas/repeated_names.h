#ifndef VARNOCK_AREAS_REPEATED_NAMES_H_
#define VARNOCK_AREAS_REPEATED_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace varnock {

// A 64-bit hash of an area name as Maximus compares names: its first 63
// characters, in upper case.
uint64_t AreaNameHash(std::string_view name);

// Which area names may occur more than once, learnt from every name in a
// first pass, so that a second pass need remember only those. Every name
// added twice may repeat; a name added once may too, by chance, the more
// often the more names there are (about 2 in 1,000 at a million). Memory
// is fixed: two bit filters, 2.5 MiB at most, of which a small file
// touches only a few pages.
class RepeatedNames {
 public:
  RepeatedNames();

  void Add(std::string_view name);
  bool MayRepeat(std::string_view name) const;

 private:
  struct Free {
    void operator()(uint64_t* words) const { std::free(words); }
  };
  using Bits = std::unique_ptr<uint64_t[], Free>;

  static bool Test(const Bits& bits, size_t size, uint64_t hash);
  // Sets the bits of hash; whether all of them were set before.
  static bool Set(Bits& bits, size_t size, uint64_t hash);

  Bits seen_;
  Bits twice_;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_REPEATED_NAMES_H_
