// varnock set and varnock remove (and their msg twins): one area's block
// changed or taken out of the control file under its lock, by an atomic
// replace that keeps every other byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "app/command_support.h"
#include "areas/area_edit.h"
#include "areas/area_rules.h"
#include "areas/control_session.h"
#include "areas/scanner.h"
#include "base/printable.h"
#include "files/locked_file.h"
#include "files/make_dirs.h"
#include "files/output.h"
#include "files/path_map.h"

namespace varnock {
namespace {

constexpr std::string_view kSetUsage =
    "usage: varnock set NAME [--name NEW] [--access LEVEL] [--desc TEXT] [--download DIR]\n"
    "                   [--upload DIR] [--dry-run] [--force] [--mkdir] [--config FILE]\n"
    "                   [--file FILE]\n";
constexpr std::string_view kMessageSetUsage =
    "usage: varnock msg set NAME [--name NEW] [--access LEVEL] [--desc TEXT] [--path PATH]\n"
    "                       [--style WORDS] [--tag TAG] [--origin 'PRIMARY SEENBY TEXT']\n"
    "                       [--renum-max N] [--renum-days N] [--dry-run] [--force] [--mkdir]\n"
    "                       [--config FILE] [--file FILE]\n";
constexpr std::string_view kRemoveUsage =
    "usage: varnock remove NAME [--dry-run] [--config FILE] [--file FILE]\n";
constexpr std::string_view kMessageRemoveUsage =
    "usage: varnock msg remove NAME [--dry-run] [--config FILE] [--file FILE]\n";

constexpr std::array<OptionSpec, 4> kRemoveOptions = {
    {{"--dry-run", false}, {"--config", true}, {"--file", true}, {"--help", false}}};

int Refuse(std::ostream& err, std::string_view path, std::string_view message) {
  Say(err, "varnock: " + Typed(path) + ": " + Typed(message));
  return kRefused;
}

// Why the file cannot be replaced by a rename: its other hard links would
// keep the old content.
std::string HardLinkRefusal(const LockedFile& file) {
  if (file.links() <= 1) return {};
  return "the file has " + std::to_string(file.links()) +
         " hard links, which a replace would split; nothing written";
}

// Gives a refused open of a file without write permission its reason.
void ExplainOpenFailure(FatalError& error, const std::string& path) {
  struct stat status;
  if (!error.detail().empty() || stat(path.c_str(), &status) != 0) return;
  if (S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) {
    error.set_detail("the file is read-only; nothing written");
  }
}

// The control file opened for the change; a missing file is an error,
// and a file without write permission says so.
std::unique_ptr<ControlSession> OpenSession(const ControlFile& control, std::string_view name) {
  try {
    auto session = std::make_unique<ControlSession>(control, LockedFile::Create::kNever, name);
    if (!session->file().exists()) {
      throw FatalError(error::kFileNotFound).set_path(session->file().host_path());
    }
    return session;
  } catch (FatalError& error) {
    ExplainOpenFailure(error, MapPath(control.path));
    throw;
  }
}

// The options that set a value of kind, as a usage message lists them:
// "--name, --access or --desc".
std::string OptionList(const ControlKind& kind) {
  std::vector<std::string_view> options;
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (!kind[id].option.empty()) options.push_back(kind[id].option);
  }
  std::string list;
  for (size_t i = 0; i < options.size(); ++i) {
    if (i > 0) list += i + 1 == options.size() ? " or " : ", ";
    list += options[i];
  }
  return list;
}

// The changes the options ask for; a status when there are none to make.
int ChangesOf(const Command& command, const ParsedArgs& args, std::ostream& err,
              AreaChanges& changes) {
  bool any = false;
  bool refused = false;
  const ControlKind& kind = KindOf(command.kind, Dialect::kMaximus3);
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (kind[id].option.empty() || !args.Has(kind[id].option)) continue;
    any = true;
    changes[id] = args.Value(kind[id].option);
    refused = RefuseUntypable(kind[id].field, *changes[id], err) || refused;
  }
  if (!any) {
    return UsageError(err, command.name, "no value to set: give " + OptionList(kind),
                      command.usage);
  }
  return refused ? kRefused : 0;
}

// --mkdir: the directories of the values given, made where Maximus will
// look for them (also for a value the block has already); for a message
// area the directory that holds its base, in the format of the Style the
// block will have.
void MakeDirectories(const AreaChanges& changes, const ScannedBlock& block,
                     const ControlFile& control, const ParsedArgs& args, MadeDirectories& made,
                     std::ostream& err) {
  if (!args.Has("--mkdir") || args.Has("--dry-run")) return;
  const ControlKind& kind = block.kind();
  MessageFormat format = MessageFormat::kSquish;
  if (const KeywordId style = kind.FindTakes(Takes::kStyle); style != kNoKeyword) {
    StyleReading given;
    if (changes[style]) given.AddLine(*changes[style]);
    format = changes[style] ? given.format() : FormatOf(block);
  }
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (!changes[id]) continue;
    if (kind[id].takes == Takes::kDirectory) MakeDirectoryOf(*changes[id], control, made, err);
    if (kind[id].takes == Takes::kMessagePath) {
      MakeDirectoryOf(MessageBaseDirectory(*changes[id], format), control, made, err);
    }
  }
}

// The softer findings of the changed values: of a message area in the
// format its Style will give, with what the change means for its base and
// (where Style or Tag changes) what its Style and Tag mean together.
void PrintWarnings(const EditPlan& plan, const AreaChanges& changes, const ControlFile& control,
                   std::ostream& err) {
  const ScannedBlock& block = *plan.block;
  WarningContext context(control);
  std::optional<MessageFormat> format;
  if (plan.style) format = plan.style->format();
  for (const ChangedLine& line : plan.edit.lines) {
    for (const Finding& warning :
         ValueWarnings(block.kind(), line.keyword, line.value, context, format)) {
      SayFinding(err, warning, true);
    }
  }
  if (!plan.style) return;
  for (const Finding& warning : MessageChangeWarnings(block, changes)) {
    SayFinding(err, warning, true);
  }
  const MessageRowIds& rows = MessageRows();
  if (!changes[rows.style] && !changes[rows.tag]) return;
  for (const Finding& finding : MessageAreaFindings(*plan.style, plan.tagged, true)) {
    if (finding.warning()) SayFinding(err, finding, true);
  }
}

// Bytes of the file on standard output: into a pipe as they are (a diff
// then applies as a patch); on a terminal each line's bytes as signs, so
// that none acts on it.
void PrintFileText(std::string_view text) {
  Output out(STDOUT_FILENO, "standard output");
  if (isatty(STDOUT_FILENO) != 1) {
    out.Write(text);
  } else {
    const bool utf8 = Utf8Environment();
    for (size_t at = 0; at < text.size();) {
      const size_t lf = std::min(text.find('\n', at), text.size());
      out.Write(Printable(text.substr(at, lf - at), utf8));
      out.Write('\n');
      at = lf + 1;
    }
  }
  out.Flush();
}

// The old and the new text as diff -u shows them, labelled with the path.
void PrintDiff(const ControlSession& session, const std::string& new_text) {
  PrintFileText(session.Diff(new_text, Typed(session.file().host_path())));
}

// Refuses (status 1) a file that a replace would split from its other hard
// links; throws where the replace would refuse up front (owner, directory).
int CheckReplaceable(const ControlSession& session, std::ostream& err) {
  if (const std::string refusal = HardLinkRefusal(session.file()); !refusal.empty()) {
    return Refuse(err, session.file().host_path(), refusal);
  }
  session.file().CheckReplaceable();
  return 0;
}

// Puts new_text in place of the file or, on a dry run, shows the change.
// The directories made for the change stay once the new file is in place,
// also when the sync after the rename then fails.
void Finish(ControlSession& session, const std::string& new_text, const ParsedArgs& args,
            MadeDirectories& made) {
  if (args.Has("--dry-run")) {
    PrintDiff(session, new_text);
  } else if (new_text != session.text()) {
    try {
      session.Replace(new_text);
    } catch (...) {
      if (session.file().replaced()) made.Keep();
      throw;
    }
  }
  made.Keep();
}

// The changed block of new_text, as set prints it. The change is made: a
// failure to print is said, and the status stays 0.
void PrintBlock(const std::string& new_text, const ScannedBlock& block, const BlockEdit& edit,
                std::ostream& err) {
  uint64_t size = block.bytes.size();
  for (const Splice& splice : edit.splices) {
    size = size + splice.text.size() - (splice.end - splice.begin);
  }
  try {
    PrintFileText(std::string_view(new_text).substr(block.bytes.begin, size));
  } catch (FatalError& error) {
    Failure(err, error.set_detail("the area was changed all the same"));
  }
}

int Set(const Command& command, const ParsedArgs& args, std::ostream& err) {
  if (args.operands.empty()) {
    return UsageError(err, command.name, "missing area NAME", command.usage);
  }
  AreaChanges changes;
  int status = ChangesOf(command, args, err, changes);
  if (status != 0) return status;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  if (!target) return status;
  const std::unique_ptr<ControlSession> opened = OpenSession(target->control, args.operands[0]);
  ControlSession& session = *opened;
  const EditPlan plan = session.PlanSet(args.operands[0], changes);
  if (plan.block == nullptr) return Refuse(err, session.file().host_path(), plan.refusal);
  if (!ReportProblems(plan.problems, args.Has("--force"), "the values", err)) return kRefused;
  // Values already as asked write nothing, so no replace needs allowing.
  if (plan.changes()) {
    if ((status = CheckReplaceable(session, err)) != 0) return status;
  }
  MadeDirectories made;
  MakeDirectories(changes, *plan.block, target->control, args, made, err);
  PrintWarnings(plan, changes, target->control, err);
  Finish(session, plan.new_text, args, made);
  if (!args.Has("--dry-run")) PrintBlock(plan.new_text, *plan.block, plan.edit, err);
  return 0;
}

int Remove(const Command& command, const ParsedArgs& args, std::ostream& err) {
  if (args.operands.empty()) {
    return UsageError(err, command.name, "missing area NAME", command.usage);
  }
  int status = 0;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  if (!target) return status;
  const std::unique_ptr<ControlSession> opened = OpenSession(target->control, args.operands[0]);
  ControlSession& session = *opened;
  const EditPlan plan = session.PlanRemove(args.operands[0]);
  if (plan.block == nullptr) return Refuse(err, session.file().host_path(), plan.refusal);
  if (!ReportProblems(plan.problems, false, "the values", err)) return kRefused;
  if ((status = CheckReplaceable(session, err)) != 0) return status;
  MadeDirectories none;
  Finish(session, plan.new_text, args, none);
  return 0;
}

}  // namespace

const Command kSetCommand = {.name = "set",
                             .options = kAreaValueOptions,
                             .usage = kSetUsage,
                             .max_operands = 1,
                             .run = Set,
                             .writes = true};
const Command kRemoveCommand = {.name = "remove",
                                .options = kRemoveOptions,
                                .usage = kRemoveUsage,
                                .max_operands = 1,
                                .run = Remove,
                                .writes = true};
const Command kMessageSetCommand = {.name = "msg set",
                                    .options = kMessageValueOptions,
                                    .usage = kMessageSetUsage,
                                    .max_operands = 1,
                                    .run = Set,
                                    .kind = AreaKind::kMessage,
                                    .writes = true};
const Command kMessageRemoveCommand = {.name = "msg remove",
                                       .options = kRemoveOptions,
                                       .usage = kMessageRemoveUsage,
                                       .max_operands = 1,
                                       .run = Remove,
                                       .kind = AreaKind::kMessage,
                                       .writes = true};

}  // namespace varnock
