#include "areas/repeated_names.h"

#include "areas/area_rules.h"
#include "base/fatal_error.h"
#include "base/text.h"

namespace varnock {
namespace {

// Bits of the two filters, and how many a name sets in each. With a
// million names the first is a fifth full, so that a name added once
// passes it by chance about once in 500; the second holds only those and
// the names really repeated.
constexpr size_t kSeenBits = size_t{1} << 24;
constexpr size_t kTwiceBits = size_t{1} << 22;
constexpr int kBitsPerName = 4;

// calloc leaves a big block's pages unmapped until a bit is set in them.
uint64_t* ZeroedWords(size_t bits) {
  void* words = std::calloc(bits / 64, sizeof(uint64_t));
  if (words == nullptr) throw FatalError(error::kOutOfMemory);
  return static_cast<uint64_t*>(words);
}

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

RepeatedNames::RepeatedNames()
    : seen_(ZeroedWords(kSeenBits)), twice_(ZeroedWords(kTwiceBits)) {}

void RepeatedNames::Add(std::string_view name) {
  const uint64_t hash = AreaNameHash(name);
  if (Set(seen_, kSeenBits, hash)) Set(twice_, kTwiceBits, hash);
}

bool RepeatedNames::MayRepeat(std::string_view name) const {
  return Test(twice_, kTwiceBits, AreaNameHash(name));
}

bool RepeatedNames::Test(const Bits& bits, size_t size, uint64_t hash) {
  for (int i = 0; i < kBitsPerName; ++i) {
    const size_t bit = BitOf(hash, i, size);
    if ((bits[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

bool RepeatedNames::Set(Bits& bits, size_t size, uint64_t hash) {
  bool all_set = true;
  for (int i = 0; i < kBitsPerName; ++i) {
    const size_t bit = BitOf(hash, i, size);
    uint64_t& word = bits[bit / 64];
    const uint64_t mask = uint64_t{1} << (bit % 64);
    all_set = all_set && (word & mask) != 0;
    word |= mask;
  }
  return all_set;
}

}  // namespace varnock
