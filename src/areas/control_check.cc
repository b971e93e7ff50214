#include "areas/control_check.h"

#include <utility>

#include "areas/check_bytes.h"
#include "areas/check_rules.h"
#include "areas/check_sink.h"
#include "areas/check_structure.h"

namespace varnock {
namespace {

// Whether line settles the kind of a file read as the kind of its first
// header or division line.
bool Settles(const ScannedLine& line) {
  return !line.in_block &&
         (line.line_class == ScanClass::kHeader || line.line_class == ScanClass::kDivisionBegin ||
          line.line_class == ScanClass::kDivisionEnd);
}

}  // namespace

CheckCounts CheckControlFile(Scanner::ReadFn read, const ControlFile& control,
                             const std::function<void(const Finding&)>& report) {
  return CheckControlFile(std::move(read), control, control.kind, report);
}

CheckCounts CheckControlFile(Scanner::ReadFn read, WarningContext& context,
                             const std::function<void(const Finding&)>& report) {
  return CheckControlFile(std::move(read), context, context.control.kind, report);
}

CheckCounts CheckControlFile(Scanner::ReadFn read, const ControlFile& control,
                             std::optional<AreaKind> kind,
                             const std::function<void(const Finding&)>& report) {
  WarningContext context(control);
  return CheckControlFile(std::move(read), context, kind, report);
}

// One pass of the scanner; each line goes to the units in turn: its bytes,
// its words (the structure, which hands keyword lines to the rules), and
// what of its bytes is judged after its words.
CheckCounts CheckControlFile(Scanner::ReadFn read, WarningContext& context,
                             std::optional<AreaKind> kind,
                             const std::function<void(const Finding&)>& report) {
  // Message areas are Maximus 3's only.
  const Dialect dialect = kind == AreaKind::kMessage ? Dialect::kMaximus3 : context.control.dialect;
  FindingSink sink(report);
  sink.Settle(kind.value_or(AreaKind::kFile));
  ByteWatch watch;
  ByteCheck bytes(dialect, kind, watch, sink);
  KeywordRules rules(context, sink);
  StructureCheck structure(context.control, dialect, kind, sink, rules);
  Scanner scanner(watch.Watch(std::move(read)), nullptr, ScanOptions{dialect, kind});
  ScannedLine line;
  long depth = 0;
  bool first_block = true;
  while (scanner.Next(line)) {
    if (!kind && Settles(line)) {
      kind = line.area_kind;
      sink.Settle(*kind);
      bytes.Settle(*kind);
      structure.Settle(*kind);
    }
    // The file's first block gives its dialect: the bytes of its line are
    // judged in it, and then what its words say.
    const bool first_header = first_block && line.line_class == ScanClass::kHeader;
    if (first_header) {
      first_block = false;
      bytes.UseDialect(line.dialect);
    }
    const long before = std::exchange(depth, scanner.depth());
    bytes.Track(line);
    if (structure.PassesOver(line)) continue;
    const LineRead read_as = bytes.Line(line, before);
    if (first_header) structure.FirstBlock(line);
    if (read_as == LineRead::kNotRead) continue;
    structure.Line(line, read_as, before, scanner.division());
    bytes.After(line);
  }
  bytes.End();
  structure.End(depth);
  return sink.counts();
}

}  // namespace varnock
