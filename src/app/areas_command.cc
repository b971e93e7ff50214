// varnock areas and varnock msg areas: the areas of the control file as
// data, one line an area, tab-separated or as JSON Lines.
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "app/command_support.h"
#include "areas/area_rules.h"
#include "areas/message_style.h"
#include "areas/scanner.h"
#include "base/escape.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kAreasUsage =
    "usage: varnock areas [--json] [--config FILE] [--file FILE | FILE | -]\n";
constexpr std::string_view kMessageAreasUsage =
    "usage: varnock msg areas [--json] [--config FILE] [--file FILE | FILE | -]\n";
constexpr std::array<OptionSpec, 4> kAreasOptions = {
    {{"--json", false}, {"--config", true}, {"--file", true}, {"--help", false}}};

// The keys of a message area's line after its name, in their order.
constexpr std::array<std::string_view, 6> kMessageKeys = {"access", "desc", "path",
                                                          "style",  "tag",  "origin"};

// One value of an area's line: its key, and what Maximus stores, or none
// where the block has no line of it.
struct Field {
  std::string_view key;
  std::optional<std::string> value;
};

// The name Maximus gives the area, as it keeps it: 63 characters.
std::string StoredName(const ScannedBlock& block) {
  return block.FullName().substr(0, kMaxAreaName);
}

// The value Maximus stores for row id of block: that of the last of its
// lines.
std::optional<std::string> StoredValue(const ScannedBlock& block, KeywordId id) {
  const std::vector<BlockValue>& lines = block.LinesOf(id);
  if (lines.empty()) return std::nullopt;
  return StoredText(block.kind()[id], lines.back());
}

KeywordId RowOfKey(const ControlKind& kind, std::string_view key) {
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (kind[id].json_key == key) return id;
  }
  return kNoKeyword;
}

// The values listed after the name into fields: of a file area each
// keyword with a key of its own, in the kind's order; of a message area
// those of kMessageKeys, with the Style words Maximus applies and the Path
// it stores in that format.
void FieldsOf(const ScannedBlock& block, std::vector<Field>& fields) {
  fields.clear();
  const ControlKind& kind = block.kind();
  if (kind.kind == AreaKind::kFile) {
    for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
      if (!kind[id].json_key.empty()) fields.push_back({kind[id].json_key, StoredValue(block, id)});
    }
    return;
  }
  for (std::string_view key : kMessageKeys) {
    const KeywordId id = RowOfKey(kind, key);
    Field field{key, std::nullopt};
    if (kind[id].takes == Takes::kStyle) {
      field.value.emplace();
      for (std::string_view word : AppliedStyle(block)) {
        if (!field.value->empty()) *field.value += ' ';
        *field.value += word;
      }
    } else if (kind[id].takes == Takes::kMessagePath) {
      if (!block.LinesOf(id).empty()) field.value = StoredMessagePath(block);
    } else {
      field.value = StoredValue(block, id);
    }
    fields.push_back(std::move(field));
  }
}

// block as one tab-separated line, appended to line.
void AppendTsv(std::string& line, const ScannedBlock& block, const std::vector<Field>& fields) {
  line += std::to_string(block.header_line);
  line += '\t';
  AppendTsvField(line, StoredName(block));
  for (const Field& field : fields) {
    line += '\t';
    if (field.value) AppendTsvField(line, *field.value);
  }
  line += '\n';
}

// block as one JSON object on a line of its own, appended to line.
void AppendJson(std::string& line, const ScannedBlock& block, const std::vector<Field>& fields) {
  line += "{\"line\":";
  line += std::to_string(block.header_line);
  line += ",\"";
  line += block.kind().header().json_key;
  line += "\":";
  AppendJsonString(line, StoredName(block));
  for (const Field& field : fields) {
    line += ",\"";
    line += field.key;
    line += "\":";
    if (field.value) {
      AppendJsonString(line, *field.value);
    } else {
      line += "null";
    }
  }
  line += "}\n";
}

int Areas(const Command& command, const ParsedArgs& args, std::ostream& err) {
  int status = 0;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  if (!target) return status;
  ControlInput input(*target);
  const bool json = args.Has("--json");
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kStop);
  std::string line;
  std::vector<Field> fields;
  Scanner scanner(
      input.Reader(),
      [&](const ScannedBlock& block) {
        FieldsOf(block, fields);
        line.clear();
        json ? AppendJson(line, block, fields) : AppendTsv(line, block, fields);
        out.Write(line);
      },
      ScanOptions{target->control.dialect, target->control.kind});
  try {
    for (ScannedLine scanned; scanner.Next(scanned);) {
    }
    out.Flush();
  } catch (const ReaderGone&) {
    // The reader has read what it wanted (varnock areas | head): no error.
  }
  return 0;
}

}  // namespace

const Command kAreasCommand = {.name = "areas",
                               .options = kAreasOptions,
                               .usage = kAreasUsage,
                               .max_operands = 1,
                               .run = Areas,
                               .file_operand = true};
const Command kMessageAreasCommand = {.name = "msg areas",
                                      .options = kAreasOptions,
                                      .usage = kMessageAreasUsage,
                                      .max_operands = 1,
                                      .run = Areas,
                                      .kind = AreaKind::kMessage,
                                      .file_operand = true};

}  // namespace varnock
