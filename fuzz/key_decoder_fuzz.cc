// Feeds arbitrary bytes to the key decoder and checks what it promises: every
// key is one character (never 0) or 0 and a scan code, the timeout is -1 or a
// real wait, and the keys do not depend on how the bytes were split.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"
#include "console/key_decoder.h"

namespace {

using varnock::KeyDecoder;
using varnock::KeyValue;
using varnock::fuzz::Check;

struct Result {
  std::vector<KeyValue> keys;
  int unmapped = 0;
};

// Feeds the bytes in pieces of the given length (0: all at once).
Result Decode(std::string_view bytes, bool utf8, size_t piece) {
  KeyDecoder decoder(utf8);
  Result result;
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    result.unmapped += decoder.Feed(bytes.substr(at, piece), result.keys);
    int timeout = decoder.PendingTimeoutMs();
    Check(timeout == -1 || (timeout > 0 && timeout <= 5000));
  }
  result.unmapped += decoder.Expire(result.keys);
  Check(decoder.PendingTimeoutMs() == -1);
  return result;
}

Result DecodeCut(std::string_view bytes, bool utf8, size_t cut) {
  KeyDecoder decoder(utf8);
  Result result;
  result.unmapped += decoder.Feed(bytes.substr(0, cut), result.keys);
  result.unmapped += decoder.Feed(bytes.substr(cut), result.keys);
  result.unmapped += decoder.Expire(result.keys);
  return result;
}

bool Same(const Result& a, const Result& b) { return a.keys == b.keys && a.unmapped == b.unmapped; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const size_t cut = data[1];
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  Result whole = Decode(bytes, utf8, 0);
  for (const KeyValue& key : whole.keys) {
    Check(key.size() == 1 || key.size() == 2);
    Check((key[0] == '\0') == (key.size() == 2));
  }
  // Each key and each refused character takes at least one byte of its own.
  Check(whole.unmapped >= 0 && whole.keys.size() + whole.unmapped <= bytes.size());
  Check(Same(whole, Decode(bytes, utf8, 1)));
  Check(Same(whole, DecodeCut(bytes, utf8, cut % (bytes.size() + 1))));
  return 0;
}
