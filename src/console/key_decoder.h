#ifndef VARNOCK_CONSOLE_KEY_DECODER_H_
#define VARNOCK_CONSOLE_KEY_DECODER_H_

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace varnock {

// Turns the bytes a terminal sends into key values: the escape sequences of
// xterm, VT220, rxvt, tmux/screen and the Linux console; UTF-8 characters
// into their code page 437 byte. Pure: the caller reads the bytes and keeps
// the time.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Decodes bytes, appending finished keys to keys. Returns how many typed
  // characters have no code page 437 byte (each sounds the bell).
  int Feed(std::string_view bytes, std::vector<KeyValue>& keys);

  // How long to wait for more bytes before Expire: -1 when nothing is
  // pending, a short time (at most 50 ms) after a lone Esc, a longer one
  // once a sequence has begun.
  int PendingTimeoutMs() const;

  // No more bytes came in time: a lone Esc becomes the Esc key, the start
  // of a sequence an extended key.
  void Expire(std::vector<KeyValue>& keys);

 private:
  bool utf8_;
  std::string pending_;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_KEY_DECODER_H_
