#include "areas/repeated_names.h"

#include <algorithm>
#include <new>

#include "areas/area_rules.h"
#include "base/fatal_error.h"
#include "base/text.h"

namespace varnock {
namespace {

// A filter of n bits takes n / 32 hashes before the next begins, with 4
// bits a hash: a full one answers yes wrongly about once in 5,000, and the
// dozen or so of a big file about once in 300 together.
constexpr size_t kBitsPerHash = 32;
constexpr int kProbes = 4;
constexpr size_t kFirstBits = size_t{1} << 11;
constexpr size_t kLargestBits = size_t{1} << 24;

// The i-th bit of hash in a filter of size bits (a power of two).
size_t BitOf(uint64_t hash, int i, size_t size) {
  const uint64_t low = hash & 0xffffffffu;
  const uint64_t step = (hash >> 32) | 1;
  return static_cast<size_t>((low + static_cast<uint64_t>(i) * step) & (size - 1));
}

}  // namespace

// FNV-1a, then a finalizer that spreads every bit into the low ones that
// tables and filters index by.
uint64_t AreaNameHash(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name.substr(0, kMaxAreaName)) {
    hash = (hash ^ static_cast<unsigned char>(AsciiUpper(c))) * 0x100000001b3u;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53u;
  return hash ^ (hash >> 33);
}

void HashFilter::Add(uint64_t hash) {
  const size_t bits = filters_.empty() ? 0 : filters_.back().words.size() * 64;
  if (bits == 0 || (filters_.back().added * kBitsPerHash >= bits && bits < kLargestBits)) {
    try {
      filters_.push_back({std::vector<uint64_t>(std::max(kFirstBits, bits * 2) / 64), 0});
    } catch (const std::bad_alloc&) {
      throw FatalError(error::kOutOfMemory);
    }
  }
  Bits& last = filters_.back();
  const size_t size = last.words.size() * 64;
  for (int i = 0; i < kProbes; ++i) {
    const size_t bit = BitOf(hash, i, size);
    last.words[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  ++last.added;
}

bool HashFilter::MayHold(uint64_t hash) const {
  return std::any_of(filters_.begin(), filters_.end(), [&](const Bits& filter) {
    const size_t size = filter.words.size() * 64;
    for (int i = 0; i < kProbes; ++i) {
      const size_t bit = BitOf(hash, i, size);
      if ((filter.words[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return false;
    }
    return true;
  });
}

void RepeatedNames::Add(std::string_view name) {
  const uint64_t hash = AreaNameHash(name);
  if (!seen_.MayHold(hash)) {
    seen_.Add(hash);
  } else if (!twice_.MayHold(hash)) {
    twice_.Add(hash);
  }
}

bool RepeatedNames::MayRepeat(std::string_view name) const {
  return twice_.MayHold(AreaNameHash(name));
}

}  // namespace varnock
