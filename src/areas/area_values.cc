/*
 * Reads an area's optional values without copying them.
 */
#include "areas/area_values.h"

namespace varnock {

const std::string& AreaValues::ValueOr(KeywordId id) const {
  // Static, because the returned reference must outlive the call.
  static const std::string kNone;
  return values[id] ? *values[id] : kNone;
}

}  // namespace varnock
