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
  // of a sequence an extended key. Returns 1 when a UTF-8 character was cut
  // short (it sounds the bell, as Feed's refused characters do), else 0.
  int Expire(std::vector<KeyValue>& keys);

 private:
  enum class State {
    kGround,
    kEsc,        // after ESC
    kCsi,        // after ESC [
    kCsiLinux,   // after ESC [ [ (Linux console F1 to F5)
    kSs3,        // after ESC O
    kString,     // inside an OSC or DCS string
    kStringEsc,  // ESC inside such a string
    kUtf8,       // inside a multi-byte character
  };

  // Takes one byte; false when the byte ended a sequence without belonging
  // to it, so that it has to be taken again.
  bool Take(uint8_t byte, std::vector<KeyValue>& keys, int& unmapped);
  void TakeGround(uint8_t byte, std::vector<KeyValue>& keys, int& unmapped);
  void TakeEsc(uint8_t byte, std::vector<KeyValue>& keys);
  bool TakeCsi(uint8_t byte, std::vector<KeyValue>& keys);
  bool TakeSs3(uint8_t byte, std::vector<KeyValue>& keys);
  bool TakeUtf8(uint8_t byte, std::vector<KeyValue>& keys, int& unmapped);
  bool StartUtf8(uint8_t lead);
  void AddParameter(uint8_t byte);
  void Finish(std::vector<KeyValue>& keys, KeyValue key);

  bool utf8_;
  State state_ = State::kGround;
  std::string pending_;      // parameter bytes of the sequence being read
  bool overlong_ = false;    // the parameters did not fit into pending_
  bool after_cr_ = false;    // the last byte was CR: a LF right after it is dropped
  bool alt_ = false;         // the character being read followed an ESC
  char32_t code_point_ = 0;  // of the character being read
  int continuations_ = 0;    // continuation bytes it still needs
  uint8_t next_low_ = 0x80;  // range of its next continuation byte
  uint8_t next_high_ = 0xBF;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_KEY_DECODER_H_
