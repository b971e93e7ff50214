#include "areas/control_check.h"

#include <utility>

#include "areas/check_bytes.h"
#include "areas/check_rules.h"
#include "areas/check_sink.h"
#include "areas/check_structure.h"

namespace varnock {

CheckCounts CheckControlFile(Scanner::ReadFn read, const ControlFile& control,
                             const std::function<void(const Finding&)>& report) {
  WarningContext context(control);
  return CheckControlFile(std::move(read), context, report);
}

// One pass of the scanner; each line goes to the units in turn: its bytes,
// its words (the structure, which hands keyword lines to the rules), and
// what of its bytes is judged after its words.
CheckCounts CheckControlFile(Scanner::ReadFn read, WarningContext& context,
                             const std::function<void(const Finding&)>& report) {
  const Dialect dialect = context.control.dialect;
  FindingSink sink(report);
  ByteWatch watch;
  ByteCheck bytes(dialect, watch, sink);
  KeywordRules rules(context, sink);
  StructureCheck structure(context.control, sink, rules);
  Scanner scanner(watch.Watch(std::move(read)), nullptr, ScanOptions{dialect});
  ScannedLine line;
  long depth = 0;
  while (scanner.Next(line)) {
    const long before = std::exchange(depth, scanner.depth());
    bytes.Track(line);
    if (structure.PassesOver(line)) continue;
    const LineRead read_as = bytes.Line(line, before);
    if (read_as == LineRead::kNotRead) continue;
    structure.Line(line, read_as, before, scanner.division());
    bytes.After(line);
  }
  bytes.End();
  structure.End(depth);
  return sink.counts();
}

}  // namespace varnock
