// Generated Maximus control files: a few comment lines, then area blocks as
// the add dialogue writes them (two empty lines ahead of each seven-line
// block): for MAXVER 2 with CR LF line ends throughout, or for MAXVER 3
// with LF, as Maximus 3 ships its files.
#ifndef VARNOCK_BENCH_COMMON_CONTROL_FILE_H_
#define VARNOCK_BENCH_COMMON_CONTROL_FILE_H_

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnock::bench {

inline constexpr long kBlockLines = 9;

inline constexpr std::array<std::string_view, 4> kHeaderLines = {
    "% FILEAREA.CTL - file areas of the Varnock test BBS",
    "%",
    "; Generated for the benchmarks: every area as the add dialogue writes it.",
    "",
};

inline constexpr std::array<std::string_view, 6> kAccessLevels = {"Normal",  "Worthy", "Privil",
                                                                  "Favored", "Clerk",  "Sysop"};

inline constexpr std::array<std::string_view, 8> kTopics = {
    "Utilities for DOS", "Communications",    "Games and Puzzles", "Graphics Viewers",
    "Programming Tools", "Fidonet Nodelists", "Text Files",        "OS/2 Software"};

// A description of at least length bytes: topic words repeated.
inline std::string Description(long number, size_t length) {
  std::string text = "Area " + std::to_string(number) + " : " +
                     std::string(kTopics[static_cast<size_t>(number) % kTopics.size()]);
  while (text.size() < length) {
    text += " - ";
    text += kTopics[(text.size() / 7) % kTopics.size()];
  }
  return text;
}

// One area block of nine lines, its two empty lines first: Maximus 2's
// with CR LF, or Maximus 3's with LF and paths of Linux.
inline std::string AreaBlock(long number, size_t description_length, bool maximus3 = false) {
  char name[16];
  std::snprintf(name, sizeof name, "F%05ld", number);
  const std::string_view end = maximus3 ? "\n" : "\r\n";
  const std::string dir = maximus3 ? "/var/max/file/" + std::string(name) + "/"
                                   : "C:\\MAX\\FILE\\" + std::string(name) + "\\";
  const std::string level(kAccessLevels[static_cast<size_t>(number) % kAccessLevels.size()]);
  std::string block(end);
  block += end;
  block += (maximus3 ? "FileArea " : "Area ") + std::string(name) + std::string(end);
  block += (maximus3 ? "        ACS             " : "        FileAccess      ") + level;
  block += end;
  block += end;
  block += (maximus3 ? "        Desc            " : "        FileInfo        ") +
           Description(number, description_length) + std::string(end);
  block += "        Download        " + dir + std::string(end);
  block += std::string("        Upload          ") +
           (maximus3 ? "/var/max/file/upload/" : "C:\\MAX\\FILE\\UPLOAD\\") + std::string(end);
  block += (maximus3 ? "End FileArea" : "End Area") + std::string(end);
  return block;
}

struct ControlFileSize {
  long lines = 0;
  long long bytes = 0;
};

// What to generate: the file ends before the block that would take it past
// either limit.
struct ControlFileShape {
  long lines = std::numeric_limits<long>::max();
  long long bytes = std::numeric_limits<long long>::max();
  size_t description_length = 40;
  bool maximus3 = false;  // Maximus 3's blocks and LF line ends
};

// Writes the header and as many blocks as fit into shape, then comment
// lines up to exactly shape.lines when that is the limit given.
inline ControlFileSize WriteControlFile(const std::string& path, const ControlFileShape& shape) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ControlFileSize size;
  auto put = [&](std::string_view text, long count) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    size.bytes += static_cast<long long>(text.size());
    size.lines += count;
  };
  const std::string end = shape.maximus3 ? "\n" : "\r\n";
  for (std::string_view line : kHeaderLines) put(std::string(line) + end, 1);
  for (long number = 1; size.lines + kBlockLines <= shape.lines; ++number) {
    const std::string block = AreaBlock(number, shape.description_length, shape.maximus3);
    if (size.bytes + static_cast<long long>(block.size()) > shape.bytes) break;
    put(block, kBlockLines);
  }
  if (shape.lines != std::numeric_limits<long>::max()) {
    while (size.lines < shape.lines) put("; end of the file areas" + end, 1);
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return size;
}

}  // namespace varnock::bench

#endif  // VARNOCK_BENCH_COMMON_CONTROL_FILE_H_
