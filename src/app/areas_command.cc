// varnock areas: the areas of the control file as data, one line an area,
// tab-separated or as JSON Lines.
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "app/command_support.h"
#include "areas/scanner.h"
#include "base/escape.h"
#include "files/input_file.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kAreasUsage = "usage: varnock areas [--json] [--config FILE]\n";
constexpr std::array<OptionSpec, 3> kAreasOptions = {
    {{"--json", false}, {"--config", true}, {"--help", false}}};

// The value Maximus keeps of lines: the last one's; none without a line.
std::optional<std::string> StoredValue(const std::vector<BlockValue>& lines) {
  if (lines.empty()) return std::nullopt;
  return lines.back().text;
}

struct AreaRow {
  long line;
  std::string name;
  std::array<std::optional<std::string>, 4> values;  // access, desc, download, upload
};

AreaRow RowOf(const ScannedBlock& block) {
  return {block.header_line,
          block.FullName(),
          {StoredValue(block.access), StoredValue(block.info), StoredValue(block.download),
           StoredValue(block.upload)}};
}

std::string TsvLine(const AreaRow& row) {
  std::string line = std::to_string(row.line) + "\t" + TsvField(row.name);
  for (const std::optional<std::string>& value : row.values) {
    line += "\t" + TsvField(value.value_or(""));
  }
  return line + "\n";
}

std::string JsonLine(const AreaRow& row) {
  static constexpr std::array<std::string_view, 4> kKeys = {"access", "desc", "download",
                                                             "upload"};
  std::string line = "{\"line\":" + std::to_string(row.line) + ",\"name\":" + JsonString(row.name);
  for (size_t i = 0; i < kKeys.size(); ++i) {
    line += ",\"" + std::string(kKeys[i]) + "\":";
    line += row.values[i] ? JsonString(*row.values[i]) : "null";
  }
  return line + "}\n";
}

int Areas(const ParsedArgs& args, std::ostream& err) {
  const Config config = LoadSettings(args, err);
  InputFile file(config.ControlFilePath());
  const bool json = args.Has("--json");
  Output out(STDOUT_FILENO, "standard output");
  Scanner scanner([&](char* buf, size_t size) { return file.Read(buf, size); },
                  [&](const ScannedBlock& block) {
                    const AreaRow row = RowOf(block);
                    out.Write(json ? JsonLine(row) : TsvLine(row));
                  });
  ScannedLine line;
  while (scanner.Next(line)) {
  }
  out.Flush();
  return 0;
}

}  // namespace

const Command kAreasCommand = {"areas", kAreasOptions, kAreasUsage, 0, Areas};

}  // namespace varnock
