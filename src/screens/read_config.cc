/*
 * Loads the settings into config at the path ConfigPath gives, and shows a full-screen notice when
 * LoadConfig reports failure. A failed load is not passed on to the caller, which continues after
 * the key press with whatever config then holds.
 */
#include "screens/read_config.h"

#include <string_view>

#include "console/console.h"

namespace varnock {
namespace {

// The last line is the prompt for the key that ShowConfigNotice waits for, so further text belongs
// above it.
constexpr std::string_view kNoticeLines[] = {
    "You have not yet installed the environment label for the configuration! ",
    "(This is, if your configuration file is not in the current directory!)",
    "",
    "If the configuration file is in the current DIR, you won't have to do   ",
    "this!",
    "",
    "If you are running the program you will need to do the following : ",
    "(Possibly in your AUTOEXEC.BAT file.)",
    "To do so, type SET VCFG=?:\\???\\???????.CFG , where the question marks   ",
    "are the drive and directory where the VARNOCK.CFG type file is.",
    "Afterwards, add 'SET VCFG=?:\\???\\???????.CFG' to your AUTOEXEC.BAT file!",
    "",
    "If the configuration file is not found, (now or again), Varnock will run",
    "by it's defaults until you either copy VARNOCK.CFG to Varnock's",
    "directory, or, if you run it through a path, set the VCFG environment",
    "label.",
    "-=- Hit Any Key to Continue -=-",
};

}  // namespace

void ReadConfig(Console& console, Config& config) {
  if (!LoadConfig(ConfigPath(), config)) ShowConfigNotice(console);
}

void ShowConfigNotice(Console& console) {
  console.ClearScreen();
  console.SetColour(7);
  for (std::string_view line : kNoticeLines) console.PrintLine(line);
  // Holds the notice on the screen; which key was pressed does not matter.
  console.WaitKey();
}

}  // namespace varnock
