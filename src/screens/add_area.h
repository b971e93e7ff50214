#ifndef VARNOCK_SCREENS_ADD_AREA_H_
#define VARNOCK_SCREENS_ADD_AREA_H_

#include <string>

#include "areas/control_kind.h"

namespace varnock {

class Console;
struct Config;

// The add-area dialogue: five prompts, the preview and the confirmation.
// Returns true when a block was appended; false when the operator said N,
// or when a problem not shown before the question (the name written to
// the file meanwhile) kept the block out after the Y.
bool AddArea(Console& console, const Config& config);

// Clears the screen and shows the help screen of the prompt of keyword.
void ShowFieldHelp(Console& console, KeywordId keyword);
// "A Menu Is Not Available For That Option" below what is on the screen.
void ShowNoMenuNotice(Console& console);
// The lettered list of access levels; returns the one picked.
std::string QuickChooseAccess(Console& console, const Config& config);

}  // namespace varnock

#endif  // VARNOCK_SCREENS_ADD_AREA_H_
