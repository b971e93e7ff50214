#ifndef VARNOCK_BASE_PALETTE_H_
#define VARNOCK_BASE_PALETTE_H_

namespace varnock {

// The ANSI foreground (30-37, 90-97) that shows the PC palette's colour
// (0 black, 1 blue, ... 15 white); only the low four bits count. PC 1 is
// blue where ANSI 1 is red.
constexpr int AnsiForeground(int pc_colour) {
  constexpr int kAnsi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kAnsi[pc_colour & 15];
}

}  // namespace varnock

#endif  // VARNOCK_BASE_PALETTE_H_
