#include "screens/block_screens.h"

#include "areas/area_block.h"
#include "config/config.h"
#include "console/console.h"
#include "files/append.h"

namespace varnock {

void ShowAreaBlock(Console& console, const AreaEntry& entry, const Config& config) {
  for (int i = 0; i < 3; ++i) console.PrintLine("");
  for (const BlockLine& line : BlockLayout(entry, DialectOf(config.MAXVER))) {
    if (line.value == nullptr) {
      console.PrintLine(line.keyword);
    } else {
      console.PrintText(line.keyword);
      console.PrintLine(*line.value);
    }
  }
}

void WriteAreaBlock(Console& console, const AreaEntry& entry, const Config& config) {
  console.PrintLine("");
  console.PrintLine("Please wait ........ ");
  const Dialect dialect = DialectOf(config.MAXVER);
  AppendLines(config.ControlFilePath(), BlockLines(entry, dialect), NewFileLineEnd(dialect));
  console.PrintLine("All Done!!!!");
  console.BusyWait(1000);
}

}  // namespace varnock
