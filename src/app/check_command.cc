// varnock check and varnock msg check: each finding of the control file as
// FILE:LINE: message.
#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <string>

#include "app/command_support.h"
#include "areas/control_check.h"
#include "areas/findings.h"
#include "base/printable.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kCheckUsage =
    "usage: varnock check [--strict] [--config FILE] [--file FILE | FILE | -]\n";
constexpr std::string_view kMessageCheckUsage =
    "usage: varnock msg check [--strict] [--config FILE] [--file FILE | FILE | -]\n";
constexpr std::array<OptionSpec, 4> kCheckOptions = {
    {{"--strict", false}, {"--config", true}, {"--file", true}, {"--help", false}}};

// Checks what input gives as a file of kind's areas (none: of the kind of
// its first header), reporting each finding as "name:LINE: message".
int CheckInput(ControlInput& input, const ControlFile& control, std::optional<AreaKind> kind,
               bool strict, std::ostream& err) {
  const bool utf8 = Utf8Environment();
  const std::string& name = input.name();
  // A reader gone (varnock check | head -1) reads no more findings, but the
  // status still tells of them all: the check goes on.
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kDiscard);
  const CheckCounts counts =
      CheckControlFile(input.Reader(), control, kind, [&](const Finding& finding) {
        out.Write(name + Printable(":" + std::to_string(finding.line) + ": " +
                                       (finding.warning() ? "warning: " : "") + MessageOf(finding),
                                   utf8));
        out.Write('\n');
      });
  out.Flush();
  if (counts.problems == 0 && counts.warnings == 0) {
    Say(err, "varnock: " + name + ": no problems");
  } else {
    Say(err, "varnock: " + name + ": " + Counted(counts.problems, "problem") + ", " +
                 Counted(counts.warnings, "warning"));
  }
  const bool failed = counts.problems > 0 || (strict && counts.warnings > 0);
  return failed ? kRefused : 0;
}

// A file that `check` is given on the command line may hold either kind of
// area: it is checked as the kind of its first header (a file of MsgArea
// blocks as message areas, in Maximus 3).
int Check(const Command& command, const ParsedArgs& args, std::ostream& err) {
  int status = 0;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  if (!target) return status;
  ControlInput input(*target);
  std::optional<AreaKind> kind = command.kind;
  if (command.kind == AreaKind::kFile && target->named) kind.reset();
  return CheckInput(input, target->control, kind, args.Has("--strict"), err);
}

}  // namespace

const Command kCheckCommand = {.name = "check",
                               .options = kCheckOptions,
                               .usage = kCheckUsage,
                               .max_operands = 1,
                               .run = Check,
                               .file_operand = true};
const Command kMessageCheckCommand = {.name = "msg check",
                                      .options = kCheckOptions,
                                      .usage = kMessageCheckUsage,
                                      .max_operands = 1,
                                      .run = Check,
                                      .kind = AreaKind::kMessage,
                                      .file_operand = true};

}  // namespace varnock
