#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <string>

#include "app/command_support.h"
#include "areas/control_check.h"
#include "areas/findings.h"
#include "base/printable.h"
#include "files/input_file.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kCheckUsage =
    "usage: varnock check [--strict] [--config FILE] [FILE | -]\n";
constexpr std::array<OptionSpec, 3> kCheckOptions = {
    {{"--strict", false}, {"--config", true}, {"--help", false}}};

// The name the check gives standard input, for "-".
constexpr std::string_view kStandardInput = "(standard input)";

// Checks what read gives, reporting each finding as "name:LINE: message".
int CheckRead(const Scanner::ReadFn& read, const std::string& name, const Config& config,
              bool strict, std::ostream& err) {
  const bool utf8 = Utf8Environment();
  // A reader gone (varnock check | head -1) reads no more findings, but the
  // status still tells of them all: the check goes on.
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kDiscard);
  const CheckCounts counts = CheckControlFile(read, ControlFileOf(config), [&](const Finding& finding) {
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

int Check(const ParsedArgs& args, std::ostream& err) {
  const Config config = LoadSettings(args, err);
  const bool strict = args.Has("--strict");
  if (!args.operands.empty() && args.operands[0] == "-") {
    const std::string name(kStandardInput);
    const auto read = [&name](char* buf, size_t size) {
      return ReadDescriptor(STDIN_FILENO, buf, size, name, Module::kVarnock);
    };
    return CheckRead(read, name, config, strict, err);
  }
  InputFile file(args.operands.empty() ? config.ControlFilePath() : args.operands[0]);
  const auto read = [&file](char* buf, size_t size) { return file.Read(buf, size); };
  return CheckRead(read, Typed(file.host_path()), config, strict, err);
}

}  // namespace

const Command kCheckCommand = {"check", kCheckOptions, kCheckUsage, 1, Check};

}  // namespace varnock
