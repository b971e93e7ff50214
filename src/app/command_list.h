#ifndef VARNOCK_APP_COMMAND_LIST_H_
#define VARNOCK_APP_COMMAND_LIST_H_

#include "app/command_support.h"

namespace varnock {

// The scripted commands, one source each.
extern const Command kAddCommand;    // varnock add
extern const Command kListCommand;   // varnock list
extern const Command kCheckCommand;  // varnock check
extern const Command kSetCommand;    // varnock set
extern const Command kRemoveCommand; // varnock remove
extern const Command kAreasCommand;  // varnock areas

}  // namespace varnock

#endif  // VARNOCK_APP_COMMAND_LIST_H_
