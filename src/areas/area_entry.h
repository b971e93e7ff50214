#ifndef VARNOCK_AREAS_AREA_ENTRY_H_
#define VARNOCK_AREAS_AREA_ENTRY_H_

#include <string>
#include <string_view>

namespace varnock {

// The five values, in the order they are asked.
enum class AreaField { kAreaName, kAccessLevel, kDescription, kDownloadDir, kUploadDir };

// The five values of one new file area, each exactly as the line input
// returned it (possibly empty).
struct AreaEntry {
  std::string AreaName;
  std::string AccessLevel;
  std::string Description;
  std::string DownloadDir;
  std::string UploadDir;
};

// The field's value in entry.
const std::string& ValueOf(const AreaEntry& entry, AreaField field);
std::string& ValueOf(AreaEntry& entry, AreaField field);

// What a sysop calls the field: "area name", "access level", "description",
// "download directory", "upload directory".
std::string_view FieldName(AreaField field);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_ENTRY_H_
