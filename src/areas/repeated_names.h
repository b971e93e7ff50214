#ifndef VARNOCK_AREAS_REPEATED_NAMES_H_
#define VARNOCK_AREAS_REPEATED_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace varnock {

// A 64-bit hash of an area name as Maximus compares names: its first 63
// characters, in upper case.
uint64_t AreaNameHash(std::string_view name);

// A set of hashes that may answer yes for one never added (a Bloom
// filter). It grows in filters of twice the size as hashes come, 4 bytes a
// hash, until the largest reaches 2 MiB; from then on that one fills, and
// wrong answers grow more common, so that memory stays at about 4 MiB.
class HashFilter {
 public:
  void Add(uint64_t hash);
  bool MayHold(uint64_t hash) const;

 private:
  struct Bits {
    std::vector<uint64_t> words;
    size_t added = 0;
  };

  std::vector<Bits> filters_;
};

// Which area names may occur more than once, learnt from every name in a
// first pass, so that a second pass need remember only those. Every name
// added twice may repeat; a name added once may too, by chance: about once
// in 300 among a million names.
class RepeatedNames {
 public:
  void Add(std::string_view name);
  bool MayRepeat(std::string_view name) const;

 private:
  HashFilter seen_;
  HashFilter twice_;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_REPEATED_NAMES_H_
