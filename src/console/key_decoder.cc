#include "console/key_decoder.h"

#include <string_view>
#include <utility>

#include "base/cp437.h"

namespace varnock {
namespace {

// A lone Esc is told from the start of a sequence by this short wait; once a
// sequence has begun, its rest may come slowly.
constexpr int kEscTimeoutMs = 25;
constexpr int kSequenceTimeoutMs = 1000;

// Longer parameter texts are read to their end but give no key of their own.
constexpr size_t kMaxParameters = 16;

// PC scan codes of the combinations the terminal sequences can name.
constexpr uint8_t kCtrlAt = 3;  // Ctrl+@ (NUL) is an extended key on the PC
constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kCtrlLeft = 115;
constexpr uint8_t kCtrlRight = 116;
constexpr uint8_t kCtrlEnd = 117;
constexpr uint8_t kCtrlPgDn = 118;
constexpr uint8_t kCtrlHome = 119;
constexpr uint8_t kAlt1 = 120;  // Alt+1 to Alt+9 are 120 to 128, Alt+0 129
constexpr uint8_t kAltMinus = 130;
constexpr uint8_t kAltEquals = 131;
constexpr uint8_t kCtrlPgUp = 132;

KeyValue Unknown() { return ExtendedKey(scan::kUnknown); }

KeyValue PlainKey(uint8_t byte) {
  switch (byte) {
    case 0:
      return ExtendedKey(kCtrlAt);
    case 8:
    case 127:
      return OrdinaryKey(key::kBackspace);
    case 10:
      return OrdinaryKey(key::kEnter);
    default:
      return OrdinaryKey(byte);
  }
}

// ESC followed by a character: Alt with that character.
KeyValue AltKey(uint8_t byte) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kRowScans[] = {16, 30, 44};
  char c = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
  for (int row = 0; row < 3; ++row) {
    size_t at = kRows[row].find(c);
    if (at != std::string_view::npos) {
      return ExtendedKey(static_cast<uint8_t>(kRowScans[row] + at));
    }
  }
  if (c >= '1' && c <= '9') return ExtendedKey(static_cast<uint8_t>(kAlt1 + c - '1'));
  if (c == '0') return ExtendedKey(kAlt1 + 9);
  if (c == '-') return ExtendedKey(kAltMinus);
  if (c == '=') return ExtendedKey(kAltEquals);
  return Unknown();
}

enum class Modifier { kNone, kCtrl, kOther };

// xterm's modifier parameter: 1 + 1 Shift + 2 Alt + 4 Ctrl + 8 Meta.
Modifier ModifierOf(int parameter) {
  if (parameter == 1) return Modifier::kNone;
  return parameter == 5 ? Modifier::kCtrl : Modifier::kOther;
}

// The parameters of a sequence, "1;5" in CSI 1;5A: the key number and the
// modifier.
struct Parameters {
  bool valid = true;
  int count = 0;
  int first = 1;
  int modifier = 1;
};

Parameters Parse(std::string_view text) {
  Parameters parameters;
  if (text.empty()) return parameters;
  int values[2] = {1, 1};
  int field = 0;
  bool digits = false;
  for (char c : text) {
    if (c == ';' && field == 0) {
      field = 1;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      int& value = values[field];
      if (!digits) value = 0;
      digits = true;
      if (value < 10000) value = value * 10 + (c - '0');
    } else {
      parameters.valid = false;
      return parameters;
    }
  }
  parameters.count = field + 1;
  parameters.first = values[0];
  parameters.modifier = values[1];
  return parameters;
}

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

uint8_t CtrlScan(uint8_t plain) {
  switch (plain) {
    case scan::kLeft:
      return kCtrlLeft;
    case scan::kRight:
      return kCtrlRight;
    case scan::kEnd:
      return kCtrlEnd;
    case scan::kPgDn:
      return kCtrlPgDn;
    case scan::kHome:
      return kCtrlHome;
    case scan::kPgUp:
      return kCtrlPgUp;
    default:
      return scan::kUnknown;
  }
}

KeyValue Modified(uint8_t plain, Modifier modifier) {
  switch (modifier) {
    case Modifier::kNone:
      return ExtendedKey(plain);
    case Modifier::kCtrl:
      return ExtendedKey(CtrlScan(plain));
    default:
      return Unknown();
  }
}

// The key of a final byte shared by CSI and SS3: cursor keys, Home, End, F1 to F4.
uint8_t LetterScan(uint8_t final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(scan::kF1 + final - 'P');
    default:
      return scan::kUnknown;
  }
}

// The VT220 key numbers of CSI n ~ (with rxvt's 7 and 8 for Home and End).
uint8_t TildeScan(int number) {
  static constexpr uint8_t kEditing[] = {scan::kUnknown, scan::kHome, scan::kIns,
                                         scan::kDel,     scan::kEnd,  scan::kPgUp,
                                         scan::kPgDn,    scan::kHome, scan::kEnd};
  if (number >= 1 && number <= 8) return kEditing[number];
  if (number >= 11 && number <= 15) return static_cast<uint8_t>(scan::kF1 + number - 11);
  if (number >= 17 && number <= 21) return static_cast<uint8_t>(scan::kF1 + 5 + number - 17);
  if (number == 23) return scan::kF11;
  if (number == 24) return scan::kF12;
  return scan::kUnknown;
}

KeyValue CsiKey(std::string_view text, uint8_t final) {
  Parameters parameters = Parse(text);
  if (!parameters.valid) return Unknown();
  uint8_t letter = LetterScan(final);
  if (letter != scan::kUnknown) {
    if (parameters.first != 1) return Unknown();
    return Modified(letter, ModifierOf(parameters.modifier));
  }
  if (final == 'Z' && parameters.count == 0) return ExtendedKey(kShiftTab);
  if (parameters.count == 0) return Unknown();
  uint8_t numbered = TildeScan(parameters.first);
  if (numbered == scan::kUnknown) return Unknown();
  if (final == '~') return Modified(numbered, ModifierOf(parameters.modifier));
  // rxvt marks Ctrl on the numbered keys with '^' instead of '~'.
  if (final == '^' && parameters.count == 1) return Modified(numbered, Modifier::kCtrl);
  return Unknown();
}

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
KeyValue LinuxFunctionKey(uint8_t final) {
  if (final < 'A' || final > 'E') return Unknown();
  return ExtendedKey(static_cast<uint8_t>(scan::kF1 + final - 'A'));
}

// The application keypad sends its digits and signs as SS3 p to y and the like.
int KeypadCharacter(uint8_t final) {
  if (final >= 'p' && final <= 'y') return '0' + final - 'p';
  switch (final) {
    case 'M':
      return key::kEnter;
    case 'X':
      return '=';
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    default:
      return -1;
  }
}

KeyValue Ss3Key(std::string_view text, uint8_t final) {
  Parameters parameters = Parse(text);
  if (!parameters.valid || (parameters.count == 2 && parameters.first != 1)) return Unknown();
  // Some terminals send the modifier alone: SS3 5 A.
  Modifier modifier = ModifierOf(parameters.count == 1 ? parameters.first : parameters.modifier);
  int keypad = KeypadCharacter(final);
  if (keypad >= 0) {
    return modifier == Modifier::kNone ? OrdinaryKey(static_cast<uint8_t>(keypad)) : Unknown();
  }
  uint8_t letter = LetterScan(final);
  if (letter != scan::kUnknown) return Modified(letter, modifier);
  // rxvt's Ctrl+Right and Ctrl+Left.
  if (parameters.count == 0 && final == 'c') return ExtendedKey(kCtrlRight);
  if (parameters.count == 0 && final == 'd') return ExtendedKey(kCtrlLeft);
  return Unknown();
}

}  // namespace

int KeyDecoder::Feed(std::string_view bytes, std::vector<KeyValue>& keys) {
  int unmapped = 0;
  for (char c : bytes) {
    uint8_t byte = static_cast<uint8_t>(c);
    while (!Take(byte, keys, unmapped)) {
    }
  }
  return unmapped;
}

int KeyDecoder::PendingTimeoutMs() const {
  switch (state_) {
    case State::kGround:
      return -1;
    case State::kEsc:
      return kEscTimeoutMs;
    default:
      return kSequenceTimeoutMs;
  }
}

int KeyDecoder::Expire(std::vector<KeyValue>& keys) {
  switch (state_) {
    case State::kGround:
      return 0;
    case State::kEsc:
      Finish(keys, OrdinaryKey(key::kEsc));
      return 0;
    case State::kUtf8:
      // A character cut short is no key; one that followed an ESC still is.
      if (alt_) {
        Finish(keys, Unknown());
        return 0;
      }
      state_ = State::kGround;
      return 1;
    default:
      Finish(keys, Unknown());
      return 0;
  }
}

bool KeyDecoder::Take(uint8_t byte, std::vector<KeyValue>& keys, int& unmapped) {
  switch (state_) {
    case State::kGround:
      TakeGround(byte, keys, unmapped);
      return true;
    case State::kEsc:
      TakeEsc(byte, keys);
      return true;
    case State::kCsi:
      return TakeCsi(byte, keys);
    case State::kCsiLinux:
      if (byte < 0x20 || byte > 0x7E) {
        Finish(keys, Unknown());
        return false;
      }
      Finish(keys, LinuxFunctionKey(byte));
      return true;
    case State::kSs3:
      return TakeSs3(byte, keys);
    case State::kString:
      if (byte == key::kEsc) {
        state_ = State::kStringEsc;
      } else if (byte == key::kBell) {
        Finish(keys, Unknown());
      } else if (byte < 0x20) {
        // A control key ends a string that was never finished.
        Finish(keys, Unknown());
        return false;
      }
      return true;
    case State::kStringEsc:
      Finish(keys, Unknown());
      if (byte == '\\') return true;
      state_ = State::kEsc;
      return false;
    case State::kUtf8:
      return TakeUtf8(byte, keys, unmapped);
  }
  return true;
}

void KeyDecoder::TakeGround(uint8_t byte, std::vector<KeyValue>& keys, int& unmapped) {
  bool after_cr = after_cr_;
  after_cr_ = byte == '\r';
  if (byte == '\n' && after_cr) return;  // CR LF is one Enter
  if (byte == key::kEsc) {
    state_ = State::kEsc;
  } else if (utf8_ && byte >= 0x80) {
    alt_ = false;
    if (!StartUtf8(byte)) ++unmapped;
  } else {
    keys.push_back(PlainKey(byte));
  }
}

void KeyDecoder::TakeEsc(uint8_t byte, std::vector<KeyValue>& keys) {
  switch (byte) {
    case key::kEsc:
      keys.push_back(OrdinaryKey(key::kEsc));  // the second ESC may begin a sequence
      return;
    case '[':
    case 'O':
      state_ = byte == '[' ? State::kCsi : State::kSs3;
      pending_.clear();
      overlong_ = false;
      return;
    case ']':
    case 'P':
      state_ = State::kString;
      return;
    default:
      break;
  }
  if (utf8_ && byte >= 0x80) {
    alt_ = true;
    if (StartUtf8(byte)) return;
  }
  Finish(keys, AltKey(byte));
}

bool KeyDecoder::TakeCsi(uint8_t byte, std::vector<KeyValue>& keys) {
  if (byte == '[' && pending_.empty() && !overlong_) {
    state_ = State::kCsiLinux;
    return true;
  }
  // rxvt ends its Shift forms with '$': CSI 7 $.
  bool rxvt_final = byte == '$' && !overlong_ && IsNumber(pending_);
  if (byte >= 0x20 && byte <= 0x3F && !rxvt_final) {
    AddParameter(byte);
    return true;
  }
  if ((byte >= 0x40 && byte <= 0x7E) || rxvt_final) {
    Finish(keys, overlong_ ? Unknown() : CsiKey(pending_, byte));
    return true;
  }
  Finish(keys, Unknown());
  return false;
}

bool KeyDecoder::TakeSs3(uint8_t byte, std::vector<KeyValue>& keys) {
  if (byte >= 0x30 && byte <= 0x3F) {
    AddParameter(byte);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    Finish(keys, overlong_ ? Unknown() : Ss3Key(pending_, byte));
    return true;
  }
  Finish(keys, Unknown());
  return false;
}

bool KeyDecoder::TakeUtf8(uint8_t byte, std::vector<KeyValue>& keys, int& unmapped) {
  if (byte < next_low_ || byte > next_high_) {
    // Not a continuation: the character is invalid, the byte starts afresh.
    if (alt_) {
      Finish(keys, Unknown());
    } else {
      state_ = State::kGround;
      ++unmapped;
    }
    return false;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  next_low_ = 0x80;
  next_high_ = 0xBF;
  if (--continuations_ > 0) return true;
  if (alt_) {
    Finish(keys, Unknown());
    return true;
  }
  state_ = State::kGround;
  // A sign of a control character would act as that control key (the note
  // sign as Enter, the heart as Ctrl+C), so it is refused like any other.
  int sign = Cp437FromUnicode(code_point_);
  if (sign >= 0x20 && sign != 0x7F) {
    keys.push_back(OrdinaryKey(static_cast<uint8_t>(sign)));
  } else {
    ++unmapped;
  }
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool KeyDecoder::StartUtf8(uint8_t lead) {
  next_low_ = 0x80;
  next_high_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations_ = 1;
    code_point_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations_ = 2;
    code_point_ = lead & 0x0F;
    if (lead == 0xE0) next_low_ = 0xA0;
    if (lead == 0xED) next_high_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations_ = 3;
    code_point_ = lead & 0x07;
    if (lead == 0xF0) next_low_ = 0x90;
    if (lead == 0xF4) next_high_ = 0x8F;
  } else {
    return false;
  }
  state_ = State::kUtf8;
  return true;
}

void KeyDecoder::AddParameter(uint8_t byte) {
  if (pending_.size() < kMaxParameters) {
    pending_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::Finish(std::vector<KeyValue>& keys, KeyValue key) {
  state_ = State::kGround;
  keys.push_back(std::move(key));
}

}  // namespace varnock
