/*
 * Draws the areas layer's settings from Config; kind keeps its default, file areas.
 */
#include "areas/control_file.h"

namespace varnock {

ControlFile ControlFileOf(const Config& config) {
  return {config.ControlFilePath(), DialectOf(config.MAXVER), config.MAXDIR, config.MAXVER};
}

}  // namespace varnock
