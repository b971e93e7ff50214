#ifndef VARNOCK_TESTS_SUPPORT_AREA_ENTRIES_H_
#define VARNOCK_TESTS_SUPPORT_AREA_ENTRIES_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "areas/area_block.h"
#include "areas/area_values.h"
#include "areas/control_kind.h"
#include "areas/findings.h"

namespace varnock {

// The ids of the five values every file area has, alike in both dialects.
inline constexpr KeywordId kAccessId = 1;
inline constexpr KeywordId kInfoId = 2;
inline constexpr KeywordId kDownloadId = 3;
inline constexpr KeywordId kUploadId = 4;

// A new file area's five values; upload left out is an area without an
// Upload line.
inline AreaEntry FileEntry(std::string name, std::string access, std::string info,
                           std::string download,
                           std::optional<std::string> upload = std::string()) {
  AreaEntry entry;
  entry[kNameKeyword] = std::move(name);
  entry[kAccessId] = std::move(access);
  entry[kInfoId] = std::move(info);
  entry[kDownloadId] = std::move(download);
  entry[kUploadId] = std::move(upload);
  return entry;
}

// Every value of a new file area empty, as the dialogue gives them when
// each answer is empty.
inline AreaEntry EmptyFileEntry() { return FileEntry("", "", "", "", ""); }

// The block appended for entry in dialect's file areas.
inline std::string BlockText(const AreaEntry& entry, Dialect dialect, LineEnd line_end) {
  return BlockText(entry, FileAreas(dialect), line_end);
}

// The codes of findings, in order.
inline std::vector<FindingCode> CodesOf(const std::vector<Finding>& findings) {
  std::vector<FindingCode> codes;
  for (const Finding& finding : findings) codes.push_back(finding.code);
  return codes;
}

// The texts of findings, in order.
inline std::vector<std::string> MessagesOf(const std::vector<Finding>& findings) {
  std::vector<std::string> messages;
  for (const Finding& finding : findings) messages.push_back(MessageOf(finding));
  return messages;
}

inline void PrintTo(const Finding& finding, std::ostream* os) {
  *os << "{code " << static_cast<int>(finding.code) << ", line " << finding.line
      << (finding.warning() ? ", warning" : "") << ", \"" << MessageOf(finding) << "\"}";
}

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_AREA_ENTRIES_H_
