// varnock list and varnock msg list: the control file coloured by keyword.
#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <string>

#include "app/command_support.h"
#include "base/printable.h"
#include "files/line_reader.h"
#include "files/output.h"
#include "listing/list_text.h"

namespace varnock {
namespace {

constexpr std::string_view kListUsage =
    "usage: varnock list [--colour=auto|always|never] [--config FILE]\n"
    "                    [--file FILE | FILE | -]\n";
constexpr std::string_view kMessageListUsage =
    "usage: varnock msg list [--colour=auto|always|never] [--config FILE]\n"
    "                        [--file FILE | FILE | -]\n";
// Both spellings are options of their own, so ParseOptions sees no repeat when each is given once.
constexpr std::array<OptionSpec, 5> kListOptions = {{{"--colour", true},
                                                     {"--color", true},
                                                     {"--config", true},
                                                     {"--file", true},
                                                     {"--help", false}}};

int List(const Command& command, const ParsedArgs& args, std::ostream& err) {
  // With both spellings given, --colour wins and the value of --color is dropped unchecked:
  // "--color=red --colour=never" runs with never.
  std::string when = args.Has("--colour") ? args.Value("--colour") : args.Value("--color");
  if (when.empty()) when = "auto";
  // An empty value has become auto by now, so "--colour=" passes just as leaving the option out
  // does.
  if (when != "auto" && when != "always" && when != "never") {
    return UsageError(err, command.name, "option '--colour' takes auto, always or never",
                      command.usage);
  }
  int status = 0;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  // TargetOf gets status by reference; without a target it is the exit status, and no input has
  // been opened here.
  if (!target) return status;
  ControlInput input(*target);
  LineReader lines(input.Reader());
  TextStyle style;
  // isatty gives 1 for a terminal, so auto colours there and stays plain in a pipe or a file.
  style.colour = when == "always" || (when == "auto" && isatty(STDOUT_FILENO) == 1);
  style.utf8 = Utf8Environment();
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kStop);
  try {
    WriteListing(lines, target->config, style, out, command.kind);
    // Flushing inside the try lets a ReaderGone from the last bytes end as quietly as one from
    // WriteListing.
    out.Flush();
  } catch (const ReaderGone&) {
    // The reader has read what it wanted (varnock list | head): no error.
  }
  return 0;
}

}  // namespace

// Sets no kind, so List hands WriteListing the default one of Command.
const Command kListCommand = {.name = "list",
                              .options = kListOptions,
                              .usage = kListUsage,
                              .max_operands = 1,
                              .run = List,
                              .file_operand = true};
// Shares List with the command above; the kind set here is what makes WriteListing treat the file
// differently.
const Command kMessageListCommand = {.name = "msg list",
                                     .options = kListOptions,
                                     .usage = kMessageListUsage,
                                     .max_operands = 1,
                                     .run = List,
                                     .kind = AreaKind::kMessage,
                                     .file_operand = true};

}  // namespace varnock
