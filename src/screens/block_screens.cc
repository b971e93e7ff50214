/*
 * Previews an area block on the console and appends it to the control file. The preview prints
 * what BlockLayout yields for the dialect; the writing step plans first and reaches Append only
 * when the plan holds no problems, otherwise it lists them and waits for a key.
 */
#include "screens/block_screens.h"

#include <string>
#include <vector>

#include "areas/area_block.h"
#include "config/config.h"
#include "console/console.h"
#include "screens/list_areas.h"

namespace varnock {
namespace {

constexpr int kProblemColour = 12;
constexpr int kTextColour = 5;  // the colour of the last prompt and the preview

// The problems that kept the block out of the file, then a key wait.
void ShowRefusal(Console& console, const std::vector<Finding>& problems) {
  console.SetColour(kProblemColour);
  for (const Finding& problem : problems) console.PrintLine(MessageOf(problem));
  console.SetColour(kTextColour);
  WaitAnyKey(console);
}

}  // namespace

void ShowAreaBlock(Console& console, const AreaEntry& entry, Dialect dialect) {
  for (int i = 0; i < 3; ++i) console.PrintLine("");
  for (const BlockLine& line : BlockLayout(entry, FileAreas(dialect))) {
    // A line without a value is complete in its keyword, so it must not be dereferenced.
    if (line.value == nullptr) {
      console.PrintLine(line.keyword);
    } else {
      console.PrintText(line.keyword);
      console.PrintLine(*line.value);
    }
  }
}

bool WriteAreaBlock(Console& console, const AreaEntry& entry, const Config& config,
                    const Accepted& accepted) {
  console.PrintLine("");
  console.PrintLine("Please wait ........ ");
  // The same session serves PlanAdd and Append, so the block goes into the file the plan was made
  // for.
  ControlSession session(ControlFileOf(config), LockedFile::Create::kIfMissing);
  const AddPlan plan = session.PlanAdd(entry, accepted);
  if (!plan.problems.empty()) {
    ShowRefusal(console, plan.problems);
    return false;
  }
  session.Append(plan);
  console.PrintLine("All Done!!!!");
  console.BusyWait(1000);
  return true;
}

}  // namespace varnock
