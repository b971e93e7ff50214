// The change and the removal of one area on any control file: the input is
// three bytes that choose the edit (set or remove, which values, which
// block, by which name), five values parted by NUL bytes, then the file.
// A change leaves every byte outside its splices as it was, and the file
// scanned again (where no line the change makes is longer than Maximus
// reads) has the new values in that block, each followed by no more than
// the blanks and tabs Maximus keeps of a line, and every other value as it
// was; a removal leaves the bytes before and after the block as they were,
// and the other blocks as they were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_edit.h"
#include "areas/area_rules.h"
#include "areas/control_kind.h"
#include "areas/scanner.h"
#include "check.h"

namespace {

using varnock::AreaChanges;
using varnock::BlockValue;
using varnock::KeywordId;
using varnock::ScannedBlock;
using varnock::Splice;
using varnock::fuzz::Check;

// The keywords the commands set, alike in both dialects: the name, the
// access level, the description, the download and upload directories.
constexpr KeywordId kSetKeywords = 5;

// What the fuzzer's bytes ask for.
struct Edit {
  bool remove = false;
  unsigned keywords = 0;  // a bit a keyword, by KeywordId
  size_t block = 0;
  bool full_name = false;
  bool upper_case = false;
  std::string values[5];
  std::string_view file;
};

// value as a command may write it and the scanner read it back whole: no
// line ends or comment signs, nothing blank at either end; a name is one word.
std::string Writable(std::string_view raw, bool name) {
  std::string value;
  for (const char c : raw) {
    if (c == '\n' || c == '\r' || c == ';' || c == '%' || c == '\0') continue;
    if (name && (c == ' ' || c == '\t')) continue;
    value += c;
  }
  const size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return value.substr(begin, value.find_last_not_of(" \t") + 1 - begin);
}

Edit Parse(std::string_view data) {
  Edit edit;
  if (data.size() < 3) return edit;
  edit.remove = (data[0] & 1) != 0;
  edit.keywords = static_cast<unsigned char>(data[0]) >> 1;
  edit.block = static_cast<unsigned char>(data[1]);
  edit.full_name = (data[2] & 1) != 0;
  edit.upper_case = (data[2] & 2) != 0;
  data.remove_prefix(3);
  for (int i = 0; i < 5; ++i) {
    const size_t nul = data.find('\0');
    if (nul == std::string_view::npos) return edit;
    edit.values[i] = Writable(data.substr(0, nul), i == 0);
    data.remove_prefix(nul + 1);
  }
  edit.file = data;
  return edit;
}

// The texts of a block's values by KeywordId, the full name first, each
// line's stored text.
std::vector<std::vector<std::string>> Texts(const ScannedBlock& block) {
  std::vector<std::vector<std::string>> texts = {{block.FullName()}};
  for (KeywordId id = 1; id < block.kind().size(); ++id) {
    texts.emplace_back();
    for (const BlockValue& line : block.LinesOf(id)) texts.back().push_back(line.text);
  }
  return texts;
}

// text without the blanks and tabs at its end.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

// The old bytes stay outside the splices, which are in order, apart and
// inside the block.
void CheckSplices(std::string_view old_text, const std::string& new_text,
                  const std::vector<Splice>& splices, const ScannedBlock& block) {
  uint64_t old_at = 0;
  size_t new_at = 0;
  for (const Splice& splice : splices) {
    Check(splice.begin >= old_at && splice.end >= splice.begin);
    Check(splice.begin >= block.bytes.begin && splice.end <= block.bytes.end);
    const std::string_view kept = old_text.substr(old_at, splice.begin - old_at);
    Check(new_text.compare(new_at, kept.size(), kept) == 0);
    new_at += kept.size();
    Check(new_text.compare(new_at, splice.text.size(), splice.text) == 0);
    new_at += splice.text.size();
    old_at = splice.end;
  }
  Check(new_text.substr(new_at) == old_text.substr(old_at));
}

bool AllClosed(const std::vector<ScannedBlock>& blocks) {
  return std::all_of(blocks.begin(), blocks.end(),
                     [](const ScannedBlock& b) { return b.end_line != 0; });
}

void CheckSet(const Edit& edit, const std::vector<ScannedBlock>& blocks, size_t index) {
  const ScannedBlock& block = blocks[index];
  AreaChanges changes;
  for (KeywordId id = 0; id < kSetKeywords; ++id) {
    if ((edit.keywords & (1u << id)) == 0 || (id == 0 && edit.values[0].empty())) continue;
    changes[id] = edit.values[id];
  }
  const varnock::BlockEdit planned = varnock::PlanSet(edit.file, block, changes);
  const std::string new_text = varnock::ApplySplices(edit.file, planned.splices);
  CheckSplices(edit.file, new_text, planned.splices, block);
  for (const varnock::ChangedLine& line : planned.lines) {
    Check(line.keyword < kSetKeywords && changes[line.keyword] == line.value);
    Check(new_text.find(line.line) != std::string::npos);
  }
  // A longer line is read in pieces: the rule set refuses it.
  if (std::any_of(planned.lines.begin(), planned.lines.end(), [](const auto& line) {
        return line.line.size() > varnock::kMaxLineLength;
      })) {
    return;
  }

  const std::vector<ScannedBlock> after = varnock::ScanBlocks(new_text);
  Check(after.size() == blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i != index) Check(Texts(after[i]) == Texts(blocks[i]));
  }
  std::vector<std::vector<std::string>> wanted = Texts(block);
  const ScannedBlock& changed = after[index];
  if (changes[0]) {
    Check(changed.name == *changes[0]);
    wanted[0] = {changed.FullName()};
  }
  std::vector<std::vector<std::string>> got = Texts(changed);
  const varnock::ControlKind& kind = block.kind();
  for (KeywordId id = 1; id < kSetKeywords; ++id) {
    const auto& value = changes[id];
    if (!value) continue;
    wanted[id].clear();
    if (!value->empty() || !kind[id].empty_removes) wanted[id].push_back(*value);
    for (std::string& text : got[id]) text = WithoutTrailingBlanks(text);
  }
  Check(got == wanted);
  Check(changed.end_line != 0 && changed.division == block.division);
}

void CheckRemove(const Edit& edit, const std::vector<ScannedBlock>& blocks, size_t index) {
  const ScannedBlock& block = blocks[index];
  const Splice removal = varnock::PlanRemove(edit.file, block);
  const std::string new_text = varnock::ApplySplices(edit.file, {removal});
  Check(removal.text.empty() && removal.end == block.bytes.end);
  Check(removal.begin <= block.bytes.begin);
  const std::string_view before =
      edit.file.substr(removal.begin, block.bytes.begin - removal.begin);
  Check(before.find_first_not_of(" \t\r\n") == std::string_view::npos);
  Check(std::count(before.begin(), before.end(), '\n') <= 2);
  Check(new_text == std::string(edit.file.substr(0, removal.begin)) +
                        std::string(edit.file.substr(block.bytes.end)));
  // An open block before it would run on into the lines after it.
  if (!AllClosed(blocks)) return;
  const std::vector<ScannedBlock> after = varnock::ScanBlocks(new_text);
  Check(after.size() + 1 == blocks.size());
  for (size_t i = 0; i < after.size(); ++i) {
    Check(Texts(after[i]) == Texts(blocks[i < index ? i : i + 1]));
  }
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Edit edit = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<ScannedBlock> blocks = varnock::ScanBlocks(edit.file);
  if (blocks.empty()) return 0;
  const ScannedBlock& chosen = blocks[edit.block % blocks.size()];
  std::string name = edit.full_name ? chosen.FullName() : chosen.name;
  if (edit.upper_case) name = Upper(name);
  const varnock::EditTarget target = varnock::FindEditTarget(
      blocks, name, edit.remove ? varnock::EditKind::kRemove : varnock::EditKind::kSet);
  if (target.block == nullptr) {
    Check(!target.refusal.empty());
    return 0;
  }
  Check(target.refusal.empty() && target.block->end_line != 0);
  Check(varnock::BlockHasName(*target.block, name));
  const size_t index = static_cast<size_t>(target.block - blocks.data());
  if (edit.remove) {
    CheckRemove(edit, blocks, index);
  } else {
    CheckSet(edit, blocks, index);
  }
  return 0;
}
