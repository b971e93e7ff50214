#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/command_support.h"
#include "areas/area_append.h"
#include "areas/area_block.h"
#include "areas/area_entry.h"
#include "areas/area_rules.h"
#include "files/make_dirs.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kAddUsage =
    "usage: varnock add --name NAME --access LEVEL --desc TEXT --download DIR [--upload DIR]\n"
    "                   [--dry-run] [--force] [--mkdir] [--config FILE]\n";

constexpr std::string_view kNothingWritten =
    "varnock: nothing written (--force writes the area as given)\n";

// Prints the block; a failure to write throws its FatalError.
void Echo(std::string_view block) {
  Output out(STDOUT_FILENO, "standard output");
  out.Write(block);
  out.Flush();
}

UploadLine UploadOf(const ParsedArgs& args) {
  return args.Has("--upload") ? UploadLine::kWritten : UploadLine::kLeftOut;
}

// The values given, or the status of a command line that gives no area:
// an option missing (only --upload may be) or a value the dialogue could
// not take.
std::optional<AreaEntry> EntryOf(const ParsedArgs& args, std::ostream& err, int& status) {
  AreaEntry entry;
  bool refused = false;
  for (const FieldOption& field : kFieldOptions) {
    if (!args.Has(field.option)) {
      if (field.field == AreaField::kUploadDir) continue;
      status = UsageError(err, "add", "missing option '" + std::string(field.option) + "'",
                          kAddUsage);
      return std::nullopt;
    }
    ValueOf(entry, field.field) = args.Value(field.option);
    refused = RefuseUntypable(field.field, ValueOf(entry, field.field), err) || refused;
  }
  status = kRefused;
  if (refused) return std::nullopt;
  return entry;
}

// Says the findings of the values and of the control file; true when a
// problem refuses the add. With --mkdir a missing directory is no
// warning: it is made.
bool ReportFindings(const AreaEntry& entry, const Config& config, const ParsedArgs& args,
                    std::ostream& err) {
  const bool force = args.Has("--force");
  bool problems = false;
  for (const AreaFinding& finding : CheckArea(entry, config, true, UploadOf(args))) {
    const bool directory =
        finding.field == AreaField::kDownloadDir || finding.field == AreaField::kUploadDir;
    if (finding.warning && directory && args.Has("--mkdir")) continue;
    SayFinding(err, finding.message, finding.warning || force);
    problems = problems || !finding.warning;
  }
  if (const std::string problem = ControlFileProblem(config); !problem.empty()) {
    SayFinding(err, problem, force);
    problems = true;
  }
  return problems && !force;
}

// Makes the Download and Upload directories where Maximus will look for
// them, saying each one made.
void MakeDirectories(const AreaEntry& entry, const Config& config, UploadLine upload,
                     MadeDirectories& made, std::ostream& err) {
  std::vector<std::string_view> values = {entry.DownloadDir};
  if (upload == UploadLine::kWritten) values.push_back(entry.UploadDir);
  for (const std::string_view value : values) MakeDirectoryOf(value, config, made, err);
}

// Appends the area (or plans it, on a dry run) and prints its block.
int Append(const AreaEntry& entry, const Config& config, const ParsedArgs& args,
           std::ostream& err) {
  const bool dry_run = args.Has("--dry-run");
  MadeDirectories made;
  if (args.Has("--mkdir") && !dry_run) {
    MakeDirectories(entry, config, UploadOf(args), made, err);
  }
  AppendOptions options;
  options.accepted.all = args.Has("--force");
  options.upload = UploadOf(args);
  options.dry_run = dry_run;
  const AppendOutcome outcome = AppendArea(entry, config, options);
  for (const std::string& problem : outcome.problems) SayFinding(err, problem, false);
  if (!outcome.problems.empty()) {
    err << kNothingWritten;
    return kRefused;
  }
  made.Keep();
  if (dry_run) {
    Echo(outcome.text);
    return 0;
  }
  try {
    Echo(outcome.text);
  } catch (FatalError& error) {
    // The area is in the file: the status tells a script so.
    Failure(err, error.set_detail("the area was added all the same"));
  }
  return 0;
}

int Add(const ParsedArgs& args, std::ostream& err) {
  int status = 0;
  const std::optional<AreaEntry> entry = EntryOf(args, err, status);
  if (!entry) return status;
  const Config config = LoadSettings(args, err);
  if (ReportFindings(*entry, config, args, err)) {
    err << kNothingWritten;
    return kRefused;
  }
  return Append(*entry, config, args, err);
}

}  // namespace

const Command kAddCommand = {"add", kAreaValueOptions, kAddUsage, 0, Add};

}  // namespace varnock
