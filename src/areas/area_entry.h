#ifndef VARNOCK_AREAS_AREA_ENTRY_H_
#define VARNOCK_AREAS_AREA_ENTRY_H_

#include <string>

namespace varnock {

// The five values of one new file area, each exactly as the line input
// returned it (possibly empty).
struct AreaEntry {
  std::string AreaName;
  std::string AccessLevel;
  std::string Description;
  std::string DownloadDir;
  std::string UploadDir;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_ENTRY_H_
