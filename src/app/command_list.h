#ifndef VARNOCK_APP_COMMAND_LIST_H_
#define VARNOCK_APP_COMMAND_LIST_H_

#include "app/command_support.h"

namespace varnock {

// The scripted commands, a source for each pair: those of the file areas,
// and their twins of the message areas ("varnock msg add").
extern const Command kAddCommand;            // varnock add
extern const Command kListCommand;           // varnock list
extern const Command kCheckCommand;          // varnock check
extern const Command kSetCommand;            // varnock set
extern const Command kRemoveCommand;         // varnock remove
extern const Command kAreasCommand;          // varnock areas
extern const Command kMessageAddCommand;     // varnock msg add
extern const Command kMessageListCommand;    // varnock msg list
extern const Command kMessageCheckCommand;   // varnock msg check
extern const Command kMessageSetCommand;     // varnock msg set
extern const Command kMessageRemoveCommand;  // varnock msg remove
extern const Command kMessageAreasCommand;   // varnock msg areas

}  // namespace varnock

#endif  // VARNOCK_APP_COMMAND_LIST_H_
