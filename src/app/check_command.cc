#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <string>

#include "app/command_support.h"
#include "areas/control_check.h"
#include "base/printable.h"
#include "files/input_file.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kCheckUsage = "usage: varnock check [--strict] [--config FILE] [FILE]\n";
constexpr std::array<OptionSpec, 3> kCheckOptions = {
    {{"--strict", false}, {"--config", true}, {"--help", false}}};

int Check(const ParsedArgs& args, std::ostream& err) {
  const Config config = LoadSettings(args, err);
  const std::string given = args.operands.empty() ? config.ControlFilePath() : args.operands[0];
  // The names first, so that the check remembers only those that may repeat.
  const RepeatedNames repeated = FindRepeatedNames(InputFile(given).lines());
  InputFile file(given);
  const std::string& path = file.host_path();
  const bool utf8 = Utf8Environment();
  Output out(STDOUT_FILENO, "standard output");
  const CheckCounts counts =
      CheckControlFile(file.lines(), config, repeated, [&](const CheckFinding& finding) {
        out.Write(Typed(path) + Printable(":" + std::to_string(finding.line) + ": " +
                                              (finding.warning ? "warning: " : "") +
                                              finding.message,
                                          utf8));
        out.Write('\n');
      });
  out.Flush();
  if (counts.problems == 0 && counts.warnings == 0) {
    Say(err, "varnock: " + Typed(path) + ": no problems");
  } else {
    Say(err, "varnock: " + Typed(path) + ": " + Counted(counts.problems, "problem") + ", " +
                 Counted(counts.warnings, "warning"));
  }
  const bool failed = counts.problems > 0 || (args.Has("--strict") && counts.warnings > 0);
  return failed ? kRefused : 0;
}

}  // namespace

const Command kCheckCommand = {"check", kCheckOptions, kCheckUsage, 1, Check};

}  // namespace varnock
