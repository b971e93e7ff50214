#include "areas/chunked_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnock {
namespace {

// Everything a block holds, as text: two blocks print the same exactly
// when they are the same.
void PrintBlock(const ScannedBlock& block, std::string& out) {
  const auto range = [&out](ByteRange r) {
    out += std::to_string(r.begin) + "-" + std::to_string(r.end) + " ";
  };
  out += "block " + std::to_string(static_cast<int>(block.dialect)) + " " +
         std::to_string(static_cast<int>(block.area_kind)) + " " +
         std::to_string(block.header_line) + " " + std::to_string(block.end_line) + " " +
         std::to_string(block.last_line) + " ";
  range(block.bytes);
  out += "[" + block.division + "][" + block.name + "][" + block.header.text + "]\n";
  for (size_t id = 0; id < block.lines.size(); ++id) {
    for (const BlockValue& value : block.lines[id]) {
      out += "  " + std::to_string(id) + " " + std::to_string(value.line) + " ";
      range(value.bytes);
      range(value.word);
      range(value.value);
      range(value.stored);
      out += std::to_string(value.read_end) + " " + std::to_string(static_cast<int>(value.end)) +
             " [" + value.text + "]\n";
    }
  }
}

// What one scanner reading the whole file hands over.
std::string ScanWhole(const std::string& text, const ScanOptions& options) {
  std::string out;
  Scanner scanner(
      ReadFromString(text), [&out](const ScannedBlock& block) { PrintBlock(block, out); }, options);
  scanner.Run();
  return out;
}

std::string ScanChunked(const std::string& text, const ScanOptions& options, size_t chunk_bytes,
                        size_t workers, size_t read_most) {
  std::string out;
  ScanInChunks(
      ReadFromString(text, read_most), options, PrintBlock,
      [&out](std::string_view part) { out += part; },
      ChunkOptions{.chunk_bytes = chunk_bytes, .workers = workers});
  return out;
}

// A file of lines drawn at random from ones that change what the lines
// after them are: headers of both dialects and kinds, End lines inside and
// outside blocks, divisions, comments, Ctrl-Z, NULs, CRs, long lines.
std::string RandomFile(unsigned seed, size_t lines) {
  static const std::vector<std::string> kLines = {
      "Area A1",
      "FileArea F2",
      "MsgArea M3",
      "  Download /files/a",
      "\tUpload\t/up\t\t",
      "FileInfo Some text ; not a comment here",
      "  Desc 100% sure",
      "Access Normal",
      "ACCESS Extra",
      "End",
      "End Area",
      "  end filearea",
      "EndX",
      "FileDivisionBegin dos Access Desc",
      "FileDivisionEnd",
      "MsgDivisionBegin fido",
      "MsgDivisionEnd",
      "; comment",
      "% comment",
      "",
      "   ",
      "Path /msg/base\r",
      "Style Squish Pvt",
      "Tag NET",
      "Download C:\\x\x1A",
      "\x1A",
      "Download \0/nul",
      std::string(300, 'x'),
      "Download " + std::string(200, 'd'),
      "Area " + std::string(260, 'n'),
  };
  std::mt19937 random(seed);
  std::string text;
  for (size_t at = 0; at < lines; ++at) {
    text += kLines[random() % kLines.size()];
    text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  if (random() % 2) text.pop_back();  // a last line without its LF, sometimes
  return text;
}

// A file of ordinary blocks, with a division around some of them.
std::string BlocksFile(size_t count, bool divisions) {
  std::string text = "; file areas\n\n";
  for (size_t at = 0; at < count; ++at) {
    if (divisions && at % 7 == 0) text += "FileDivisionBegin d" + std::to_string(at) + "\n";
    text += "FileArea A" + std::to_string(at) + "\r\n  Download /f/" + std::to_string(at) +
            "\r\n  Desc Area " + std::to_string(at) + "\r\nEnd FileArea\r\n\r\n";
    if (divisions && at % 7 == 5) text += "FileDivisionEnd\n";
  }
  return text;
}

struct Options {
  const char* name;
  ScanOptions scan;
};

const std::vector<Options>& AllOptions() {
  static const std::vector<Options> kOptions = {
      {"Maximus 3 file areas", ScanOptions{}},
      {"Maximus 2 file areas", ScanOptions{.dialect = Dialect::kMaximus2}},
      {"either kind", ScanOptions{.kind = std::nullopt}},
      {"message areas", ScanOptions{.kind = AreaKind::kMessage}},
  };
  return kOptions;
}

TEST(ChunkedScanTest, BlocksAreThoseOfOneScannerOfTheWholeFile) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"no line end", "FileArea A\n  Download /a"},
      {"blocks", BlocksFile(60, false)},
      {"blocks in divisions", BlocksFile(60, true)},
      {"a block without End in the middle",
       BlocksFile(10, false) + "FileArea Open\n  Download /o\n" + BlocksFile(10, true)},
      {"a line longer than a chunk's most",
       BlocksFile(5, false) + std::string(1100 * 1024, 'z') + "\n" + BlocksFile(5, true)},
  };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    files.emplace_back("random " + std::to_string(seed), RandomFile(seed, 400));
  }
  for (const auto& [file, text] : files) {
    for (const Options& options : AllOptions()) {
      const std::string want = ScanWhole(text, options.scan);
      for (const size_t chunk_bytes : {size_t{1}, size_t{37}, size_t{300}, size_t{4096}}) {
        for (const size_t workers : {size_t{0}, size_t{3}}) {
          SCOPED_TRACE(file + ", " + options.name + ", chunks of " + std::to_string(chunk_bytes) +
                       ", workers " + std::to_string(workers));
          EXPECT_EQ(ScanChunked(text, options.scan, chunk_bytes, workers, SIZE_MAX), want);
          // Reads that hand over a few bytes at a time cut the same.
          EXPECT_EQ(ScanChunked(text, options.scan, chunk_bytes, workers, 7), want);
        }
      }
    }
  }
}

TEST(ChunkedScanTest, ScanningGoesOnFromAPointAsFromTheFileStart) {
  const std::string text = BlocksFile(30, true);
  const ScanOptions options;
  std::string want;
  std::optional<ScanPoint> point;
  {
    // The first half, read by one scanner that leaves the last block open.
    const size_t half = text.find("FileArea A15");
    ScanOptions first = options;
    first.to_file_end = false;
    Scanner scanner(
        ReadFromString(std::string_view(text).substr(0, half)),
        [&want](const ScannedBlock& block) { PrintBlock(block, want); }, first);
    scanner.Run();
    point = scanner.Point();
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->offset, half);
    EXPECT_EQ(point->division, "d14");
    ScanOptions second = options;
    second.from = point;
    EXPECT_EQ(ScanChunked(text.substr(half), second, 100, 2, SIZE_MAX) + "",
              ScanWhole(text, options).substr(want.size()));
  }
  // Inside a block there is no point to go on from.
  ScanOptions open = options;
  open.to_file_end = false;
  Scanner scanner = Scanner::FromString("FileArea A\n  Download /a\n", nullptr, open);
  scanner.Run();
  EXPECT_FALSE(scanner.Point().has_value());
}

TEST(ChunkedScanTest, AFailureOfTheTakerOrOfAWorkerEndsTheScan) {
  const std::string text = BlocksFile(2000, false);
  struct Stop {};
  size_t taken = 0;
  EXPECT_THROW(ScanInChunks(
                   ReadFromString(text), ScanOptions{}, PrintBlock,
                   [&taken](std::string_view) {
                     if (++taken == 3) throw Stop{};
                   },
                   ChunkOptions{.chunk_bytes = 1024, .workers = 4}),
               Stop);
  EXPECT_EQ(taken, 3u);
  // A block's text that cannot be made, on a worker: the scan ends with
  // that failure once the chunks before it are handed on.
  std::string out;
  const BlockTextFn fail_late = [](const ScannedBlock& block, std::string& part) {
    if (block.name == "A1500") throw std::runtime_error("no text");
    PrintBlock(block, part);
  };
  EXPECT_THROW(ScanInChunks(
                   ReadFromString(text), ScanOptions{}, fail_late,
                   [&out](std::string_view part) { out += part; },
                   ChunkOptions{.chunk_bytes = 1024, .workers = 4}),
               std::runtime_error);
  EXPECT_NE(out.find("[A1400]"), std::string::npos);
  EXPECT_EQ(out.find("[A1500]"), std::string::npos);
}

}  // namespace
}  // namespace varnock
