/*
 * Turns a field's enum value into the entry's member that holds it and into the words a sysop
 * reads for it.
 */
#include "areas/area_entry.h"

namespace varnock {

std::string& ValueOf(AreaEntry& entry, AreaField field) {
  switch (field) {
    case AreaField::kAreaName: return entry.AreaName;
    case AreaField::kAccessLevel: return entry.AccessLevel;
    case AreaField::kDescription: return entry.Description;
    case AreaField::kDownloadDir: return entry.DownloadDir;
    case AreaField::kUploadDir: break;
  }
  // Standing after the switch, the last field gives every path a return.
  return entry.UploadDir;
}

const std::string& ValueOf(const AreaEntry& entry, AreaField field) {
  // The overload called picks a member and writes nothing, so entry stays unchanged.
  return ValueOf(const_cast<AreaEntry&>(entry), field);
}

std::string_view FieldName(AreaField field) {
  switch (field) {
    case AreaField::kAreaName: return "area name";
    case AreaField::kAccessLevel: return "access level";
    case AreaField::kDescription: return "description";
    case AreaField::kDownloadDir: return "download directory";
    case AreaField::kUploadDir: break;
  }
  return "upload directory";
}

}  // namespace varnock
