#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <string>

#include "app/command_support.h"
#include "base/printable.h"
#include "files/input_file.h"
#include "files/output.h"
#include "listing/list_text.h"

namespace varnock {
namespace {

constexpr std::string_view kListUsage =
    "usage: varnock list [--colour=auto|always|never] [--config FILE]\n";
constexpr std::array<OptionSpec, 4> kListOptions = {
    {{"--colour", true}, {"--color", true}, {"--config", true}, {"--help", false}}};

int List(const ParsedArgs& args, std::ostream& err) {
  std::string when = args.Has("--colour") ? args.Value("--colour") : args.Value("--color");
  if (when.empty()) when = "auto";
  if (when != "auto" && when != "always" && when != "never") {
    return UsageError(err, "list", "option '--colour' takes auto, always or never", kListUsage);
  }
  const Config config = LoadSettings(args, err);
  InputFile file(config.ControlFilePath());
  TextStyle style;
  style.colour = when == "always" || (when == "auto" && isatty(STDOUT_FILENO) == 1);
  style.utf8 = Utf8Environment();
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kStop);
  try {
    WriteListing(file.lines(), config, style, out);
    out.Flush();
  } catch (const ReaderGone&) {
    // The reader has read what it wanted (varnock list | head): no error.
  }
  return 0;
}

}  // namespace

const Command kListCommand = {"list", kListOptions, kListUsage, 0, List};

}  // namespace varnock
