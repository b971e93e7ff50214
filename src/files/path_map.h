#ifndef VARNOCK_FILES_PATH_MAP_H_
#define VARNOCK_FILES_PATH_MAP_H_

#include <string>
#include <string_view>

namespace varnock {

// Turns a path as the settings hold it (DOS style "C:\MAX\FILEAREA.CTL", or
// a POSIX path) into the path of the file on this system. A backslash is a
// separator, a leading drive ("C:") is the root directory. Each component is
// looked up as written; when no entry has that name, the first entry in byte
// order whose name matches without regard to letter case is taken. A
// component that does not exist keeps its spelling.
// Every file operation of the program goes through this function.
std::string MapPath(std::string_view path);

}  // namespace varnock

#endif  // VARNOCK_FILES_PATH_MAP_H_
