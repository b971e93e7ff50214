// varnock areas and varnock msg areas: the areas of the control file as
// data, one line an area, tab-separated or as JSON Lines.
#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "app/command_support.h"
#include "areas/area_rules.h"
#include "areas/chunked_scan.h"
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

// One area's line, a field at a time, appended to a text: tab-separated,
// or a JSON object.
class AreaLine {
 public:
  AreaLine(bool json, std::string& text) : json_(json), text_(text) {}

  // Starts the line of block: its header's line number and its name as
  // Maximus keeps it (63 characters).
  void Begin(const ScannedBlock& block) {
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, block.header_line).ptr;
    const std::string_view line(number, static_cast<size_t>(end - number));
    thread_local std::string full_name;
    block.FullNameInto(full_name);
    const std::string_view name = std::string_view(full_name).substr(0, kMaxAreaName);
    if (json_) {
      text_ += "{\"line\":";
      text_ += line;
      text_ += ",\"";
      text_ += block.kind().header().json_key;
      text_ += "\":";
      AppendJsonString(text_, name);
    } else {
      text_ += line;
      text_ += '\t';
      AppendTsvField(text_, name);
    }
  }
  // A field: the value Maximus stores, none where the block has no line of
  // it.
  void Add(std::string_view key, const std::string* value) {
    if (!json_) {
      text_ += '\t';
      if (value != nullptr) AppendTsvField(text_, *value);
      return;
    }
    text_ += ",\"";
    text_ += key;
    text_ += "\":";
    if (value != nullptr) {
      AppendJsonString(text_, *value);
    } else {
      text_ += "null";
    }
  }
  void End() { text_ += json_ ? "}\n" : "\n"; }

 private:
  bool json_;
  std::string& text_;
};

KeywordId RowOfKey(const ControlKind& kind, std::string_view key) {
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (kind[id].json_key == key) return id;
  }
  return kNoKeyword;
}

// The values listed after the name: of a file area each keyword with a key
// of its own, in the kind's order, by the last of its lines; of a message
// area those of kMessageKeys, with the Style words Maximus applies and the
// Path it stores in that format.
void AddFields(const ScannedBlock& block, AreaLine& line, std::string& value) {
  const ControlKind& kind = block.kind();
  const auto last = [&](KeywordId id) -> const std::string* {
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    if (lines.empty()) return nullptr;
    // Only a directory's stored value differs from its text.
    if (kind[id].takes != Takes::kDirectory) return &lines.back().text;
    value.clear();
    AppendStoredText(value, kind[id], lines.back());
    return &value;
  };
  if (kind.kind == AreaKind::kFile) {
    for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
      if (!kind[id].json_key.empty()) line.Add(kind[id].json_key, last(id));
    }
    return;
  }
  // The rows of the keys, found once.
  static const std::array<KeywordId, kMessageKeys.size()> kRows = [] {
    std::array<KeywordId, kMessageKeys.size()> rows{};
    for (size_t at = 0; at < rows.size(); ++at) {
      rows[at] = RowOfKey(MessageAreas(), kMessageKeys[at]);
    }
    return rows;
  }();
  for (size_t at = 0; at < kMessageKeys.size(); ++at) {
    const std::string_view key = kMessageKeys[at];
    const KeywordId id = kRows[at];
    if (kind[id].takes == Takes::kStyle) {
      value.clear();
      for (std::string_view word : AppliedStyle(block)) {
        if (!value.empty()) value += ' ';
        value += word;
      }
      line.Add(key, &value);
    } else if (kind[id].takes == Takes::kMessagePath) {
      value = StoredMessagePath(block);
      line.Add(key, block.LinesOf(id).empty() ? nullptr : &value);
    } else {
      line.Add(key, last(id));
    }
  }
}

int Areas(const Command& command, const ParsedArgs& args, std::ostream& err) {
  int status = 0;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  if (!target) return status;
  ControlInput input(*target);
  const bool json = args.Has("--json");
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kStop);
  // Called on the scan's threads at once: its scratch text is each
  // thread's own.
  const BlockTextFn format = [json](const ScannedBlock& block, std::string& text) {
    thread_local std::string value;
    AreaLine line(json, text);
    line.Begin(block);
    AddFields(block, line, value);
    line.End();
  };
  try {
    ScanInChunks(
        input.Reader(), ScanOptions{target->control.dialect, target->control.kind}, format,
        [&out](std::string_view text) { out.Write(text); }, ChunkOptions{.workers = ScanWorkers()});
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
