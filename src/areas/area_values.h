#ifndef VARNOCK_AREAS_AREA_VALUES_H_
#define VARNOCK_AREAS_AREA_VALUES_H_

#include <array>
#include <optional>
#include <string>

#include "areas/control_kind.h"

namespace varnock {

// The most keywords a kind of area has.
inline constexpr size_t kMaxKeywords = 16;

// The values of one area indexed by keyword, the name at kNameKeyword:
// those of a new area (a value left out writes no line) or the changes of
// an edit (a value left out stays as it is). Each value exactly as given.
struct AreaValues {
  std::array<std::optional<std::string>, kMaxKeywords> values;

  std::optional<std::string>& operator[](KeywordId id) { return values[id]; }
  const std::optional<std::string>& operator[](KeywordId id) const { return values[id]; }
  // The value, empty when it is left out.
  const std::string& ValueOr(KeywordId id) const;
  bool operator==(const AreaValues&) const = default;
};

using AreaEntry = AreaValues;
using AreaChanges = AreaValues;

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_VALUES_H_
