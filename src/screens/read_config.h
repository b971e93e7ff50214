#ifndef VARNOCK_SCREENS_READ_CONFIG_H_
#define VARNOCK_SCREENS_READ_CONFIG_H_

#include "config/config.h"

namespace varnock {

class Console;

// Fills config (expected cleared) from the file named by VCFG, or
// "Varnock.Cfg"; shows the notice when that file cannot be used; every
// setting ends up in its range.
void ReadConfig(Console& console, Config& config);

// The screen that tells the operator how to point the program at its file.
void ShowConfigNotice(Console& console);

}  // namespace varnock

#endif  // VARNOCK_SCREENS_READ_CONFIG_H_
