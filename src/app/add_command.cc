#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "app/command_support.h"
#include "areas/area_block.h"
#include "areas/area_entry.h"
#include "areas/area_rules.h"
#include "files/append.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kAddUsage =
    "usage: varnock add --name NAME --access LEVEL --desc TEXT --download DIR --upload DIR\n"
    "                   [--dry-run] [--force] [--config FILE]\n";

struct Fields {
  AreaField field;
  std::string_view option;
};

constexpr std::array<Fields, 5> kFieldOptions = {{
    {AreaField::kAreaName, "--name"},
    {AreaField::kAccessLevel, "--access"},
    {AreaField::kDescription, "--desc"},
    {AreaField::kDownloadDir, "--download"},
    {AreaField::kUploadDir, "--upload"},
}};

constexpr std::array<OptionSpec, 9> kAddOptions = {{{"--name", true},
                                                    {"--access", true},
                                                    {"--desc", true},
                                                    {"--download", true},
                                                    {"--upload", true},
                                                    {"--dry-run", false},
                                                    {"--force", false},
                                                    {"--config", true},
                                                    {"--help", false}}};

// Prints the block; a failure to write throws its FatalError.
void Echo(std::string_view block) {
  Output out(STDOUT_FILENO, "standard output");
  out.Write(block);
  out.Flush();
}

int Add(const ParsedArgs& args, std::ostream& err) {
  AreaEntry entry;
  bool refused = false;
  for (const Fields& field : kFieldOptions) {
    if (!args.Has(field.option)) {
      return UsageError(err, "add", "missing option '" + std::string(field.option) + "'",
                        kAddUsage);
    }
    ValueOf(entry, field.field) = args.Value(field.option);
    if (Untypable(ValueOf(entry, field.field))) {
      err << "varnock: " << FieldName(field.field)
          << " holds a control character or more than 255 characters, which the dialogue "
             "cannot take\n";
      refused = true;
    }
  }
  if (refused) return kRefused;
  const Config config = LoadSettings(args, err);
  const bool force = args.Has("--force");
  bool problems = false;
  for (const AreaFinding& finding : CheckArea(entry, config, true)) {
    const bool warning = finding.warning || force;
    // The findings quote the values and paths as they were typed.
    Say(err, std::string("varnock: ") + (warning ? "warning: " : "") + Typed(finding.message));
    problems = problems || !finding.warning;
  }
  if (problems && !force) {
    err << "varnock: nothing written (--force writes the area as given)\n";
    return kRefused;
  }
  const Dialect dialect = DialectOf(config.MAXVER);
  const std::vector<std::string> lines = BlockLines(entry, dialect);
  const std::string path = config.ControlFilePath();
  if (args.Has("--dry-run")) {
    Echo(JoinLines(lines, PlannedLineEnd(path, NewFileLineEnd(dialect))));
    return 0;
  }
  const std::string written = AppendLines(path, lines, NewFileLineEnd(dialect));
  try {
    Echo(written);
  } catch (FatalError& error) {
    // The area is in the file: the status tells a script so.
    Failure(err, error.set_detail("the area was added all the same"));
  }
  return 0;
}

}  // namespace

const Command kAddCommand = {"add", kAddOptions, kAddUsage, 0, Add};

}  // namespace varnock
