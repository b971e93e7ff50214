// The change and the removal of one area on any control file, of file
// areas or of message areas: the input is three bytes that choose the edit
// (set or remove, which values, which block, by which name, which dialect,
// which kind of area, whether the session is opened for that name as the
// set command opens it), the values the commands set parted by NUL bytes
// (five of a file area, nine of a message area), then the file.
// A change leaves every byte outside its splices as it was, and the file
// scanned again (where no line the change makes is longer than Maximus
// reads) has the new values in that block, each followed by no more than
// the blanks and tabs Maximus keeps of a line (a first line left as it was
// already stores what its value would), the keyword's other lines gone,
// and every other value as it was;
// a removal leaves the bytes before and after the block as they were, and
// the other blocks as they were (unless it takes out a Ctrl-Z).
// A change planned as the set command plans it (in a quarter of the runs
// that set, chosen by the input's hash), with the values as typed (those
// the command line takes): a plan not refused for changing another area
// leaves every other area as Maximus reads it (its full name and its bytes,
// a last line end added at most); and where neither the values by
// themselves nor the plan have a problem, Maximus stores each value as
// given (a directory with its "/"; of a message area, the text Maximus
// keeps of it: no blanks before it, up to a comment sign, trailing blanks
// as the keyword keeps them; a Path as its format stores it; a Style not
// judged, its meaning being the words it adds up with).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_support.h"
#include "areas/area_edit.h"
#include "areas/area_rules.h"
#include "areas/control_kind.h"
#include "areas/control_session.h"
#include "areas/findings.h"
#include "areas/message_style.h"
#include "areas/scanner.h"
#include "check.h"
#include "files/locked_file.h"

namespace {

using varnock::AreaChanges;
using varnock::BlockValue;
using varnock::Dialect;
using varnock::Finding;
using varnock::KeywordId;
using varnock::ScannedBlock;
using varnock::Splice;
using varnock::fuzz::Check;

// The keywords the commands set of a file area, alike in both dialects:
// the name, the access level, the description, the download and upload
// directories.
constexpr KeywordId kFileSetKeywords = 5;
// Those of a message area: the name, the access level, the description,
// the Style, the Path, the Tag, the Origin and the two Renum rows.
constexpr KeywordId kMessageSetKeywords = 9;
constexpr KeywordId kMostSetKeywords = kMessageSetKeywords;

// What the fuzzer's bytes ask for.
struct Edit {
  bool remove = false;
  unsigned keywords = 0;  // a bit a keyword, by KeywordId
  size_t block = 0;
  bool full_name = false;
  bool upper_case = false;
  bool session_named = false;            // the session opened for the name
  Dialect dialect = Dialect::kMaximus3;  // the session's
  varnock::AreaKind area_kind = varnock::AreaKind::kFile;
  KeywordId set_keywords = kFileSetKeywords;
  std::string values[kMostSetKeywords];
  // As given, in the input: the session takes what the command line takes.
  std::string_view typed[kMostSetKeywords];
  std::string_view file;

  bool message() const { return area_kind == varnock::AreaKind::kMessage; }
  // How the edits read the file: message areas in Maximus 3's dialect
  // only, file areas from Maximus 3's on (the first header decides).
  varnock::ScanOptions Options() const {
    return message() ? varnock::ScanOptions{Dialect::kMaximus3, varnock::AreaKind::kMessage}
                     : varnock::ScanOptions{};
  }
  // How a session reads it: file areas in the dialect of the file's first
  // block, which it finds reading in its own (that of the control file).
  varnock::ScanOptions SessionOptions(Dialect blocks) const {
    return message() ? Options() : varnock::ScanOptions{blocks};
  }
};

// The bytes a written value leaves out, one look a byte: line ends, comment
// signs, NUL and Ctrl-Z (where Maximus 2 stops reading) always (1), blanks
// and tabs in a name (2).
constexpr std::array<uint8_t, 256> kLeftOut = [] {
  std::array<uint8_t, 256> left_out{};
  for (const unsigned char c : {'\n', '\r', ';', '%', '\0', '\x1a'}) left_out[c] = 1;
  left_out[' '] = left_out['\t'] = 2;
  return left_out;
}();

// value as a command may write it and the scanner read it back whole: no
// line ends, comment signs or Ctrl-Z, nothing blank at either end; a name
// is one word.
std::string Writable(std::string_view raw, bool name) {
  const uint8_t left_out = name ? 3 : 1;
  std::string value(raw.size(), '\0');
  size_t kept = 0;
  for (const char c : raw) {
    if ((kLeftOut[static_cast<unsigned char>(c)] & left_out) == 0) value[kept++] = c;
  }
  value.resize(kept);
  const size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  value.erase(value.find_last_not_of(" \t") + 1);
  value.erase(0, begin);
  return value;
}

Edit Parse(std::string_view data) {
  Edit edit;
  if (data.size() < 3) return edit;
  const auto flags = static_cast<unsigned char>(data[2]);
  edit.remove = (data[0] & 1) != 0;
  // Seven keywords' bits in the first byte, two more in the third's top.
  edit.keywords = static_cast<unsigned char>(data[0]) >> 1 | (flags >> 4 & 3u) << 7;
  edit.block = static_cast<unsigned char>(data[1]);
  edit.full_name = (flags & 1) != 0;
  edit.upper_case = (flags & 2) != 0;
  edit.session_named = (flags & 64) != 0;
  if ((flags & 8) != 0) {
    edit.area_kind = varnock::AreaKind::kMessage;
    edit.set_keywords = kMessageSetKeywords;
  } else if ((flags & 4) != 0) {
    edit.dialect = Dialect::kMaximus2;
  }
  data.remove_prefix(3);
  for (KeywordId i = 0; i < edit.set_keywords; ++i) {
    const size_t nul = data.find('\0');
    if (nul == std::string_view::npos) return edit;
    edit.values[i] = Writable(data.substr(0, nul), i == varnock::kNameKeyword);
    edit.typed[i] = data.substr(0, nul);
    data.remove_prefix(nul + 1);
  }
  edit.file = data;
  return edit;
}

// Whether two keywords' lines have the same texts.
bool SameLineTexts(const std::vector<BlockValue>& a, const std::vector<BlockValue>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const BlockValue& x, const BlockValue& y) { return x.text == y.text; });
}

// Whether two blocks have the same full name and, keyword by keyword, the
// same lines' texts.
bool SameTexts(const ScannedBlock& a, const ScannedBlock& b) {
  if (a.kind().size() != b.kind().size() || a.FullName() != b.FullName()) return false;
  for (KeywordId id = 1; id < a.kind().size(); ++id) {
    if (!SameLineTexts(a.LinesOf(id), b.LinesOf(id))) return false;
  }
  return true;
}

// text without the blanks and tabs at its end.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  return text.substr(0, text.find_last_not_of(" \t") + 1);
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

// What Maximus stores of a value written as given without blanks around it:
// a directory with a "/" at its end.
std::string StoredAsGiven(const varnock::KeywordRow& row, const std::string& value) {
  if (row.takes != varnock::Takes::kDirectory || value.empty() || value.ends_with('/')) {
    return value;
  }
  return value + "/";
}

bool AllClosed(const std::vector<ScannedBlock>& blocks) {
  return std::all_of(blocks.begin(), blocks.end(),
                     [](const ScannedBlock& b) { return b.end_line != 0; });
}

// A text and its blocks as edit.Options() reads them: the planned set's
// new text, which the other set's often is too, scanned once for both.
struct ScannedText {
  bool scanned = false;
  std::string text;
  std::vector<ScannedBlock> blocks;
};

void CheckSet(const Edit& edit, const std::vector<ScannedBlock>& blocks, size_t index,
              const ScannedText& planned_set) {
  const ScannedBlock& block = blocks[index];
  AreaChanges changes;
  for (KeywordId id = 0; id < edit.set_keywords; ++id) {
    if ((edit.keywords & (1u << id)) == 0 || (id == 0 && edit.values[0].empty())) continue;
    changes[id] = edit.values[id];
  }
  const varnock::BlockEdit planned = varnock::PlanSet(edit.file, block, changes);
  const std::string new_text = varnock::ApplySplices(edit.file, planned.splices);
  CheckSplices(edit.file, new_text, planned.splices, block);
  for (const varnock::ChangedLine& line : planned.lines) {
    Check(line.keyword < edit.set_keywords && changes[line.keyword] == line.value);
    Check(new_text.find(line.line) != std::string::npos);
  }
  // A longer line is read in pieces: the rule set refuses it.
  if (std::any_of(planned.lines.begin(), planned.lines.end(),
                  [](const auto& line) { return line.line.size() > varnock::kMaxLineLength; })) {
    return;
  }

  const bool planned_text = planned_set.scanned && planned_set.text == new_text;
  std::vector<ScannedBlock> own_after;
  if (!planned_text) own_after = varnock::ScanBlocks(new_text, edit.Options());
  const std::vector<ScannedBlock>& after = planned_text ? planned_set.blocks : own_after;
  Check(after.size() == blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i != index) Check(SameTexts(after[i], blocks[i]));
  }
  // The changed block, keyword by keyword against what the change makes of
  // the old one: the name given or the old full name; the lines of each
  // keyword not changed as they were.
  const ScannedBlock& changed = after[index];
  if (changes[0]) {
    Check(changed.name == *changes[0]);
  } else {
    Check(changed.FullName() == block.FullName());
  }
  const varnock::ControlKind& kind = block.kind();
  Check(changed.kind().size() == kind.size());
  for (KeywordId id = 1; id < kind.size(); ++id) {
    const std::vector<BlockValue>& old_lines = block.LinesOf(id);
    const std::vector<BlockValue>& new_lines = changed.LinesOf(id);
    const auto& value = changes[id];
    if (!value) {
      Check(SameLineTexts(new_lines, old_lines));
      continue;
    }
    const bool removes = value->empty() && kind[id].empty_removes;
    const bool written =
        std::any_of(planned.lines.begin(), planned.lines.end(),
                    [id](const varnock::ChangedLine& line) { return line.keyword == id; });
    // A first line left as it was already stores what the value would;
    // the keyword's other lines give way to it.
    if (!written && !removes) {
      Check(!old_lines.empty() &&
            varnock::StoredText(kind[id], old_lines.front()) == StoredAsGiven(kind[id], *value));
      Check(new_lines.size() == 1 && new_lines.front().text == old_lines.front().text);
      continue;
    }
    // Otherwise the one line written, up to the blanks after it, or none.
    if (removes) {
      Check(new_lines.empty());
    } else {
      Check(new_lines.size() == 1 && WithoutTrailingBlanks(new_lines.front().text) == *value);
    }
  }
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
  // An open block before it would run on into the lines after it; a
  // Ctrl-Z taken out with it shows Maximus 2 the lines it hid; a first
  // block taken out before one of the other dialect leaves the file read
  // in that one (Maximus 2 then stops at a Ctrl-Z Maximus 3 read past).
  const std::string_view removed = edit.file.substr(removal.begin, removal.end - removal.begin);
  if (!AllClosed(blocks) || removed.find('\x1a') != std::string_view::npos) return;
  if (index == 0 && blocks.size() > 1 && blocks[1].dialect != block.dialect) return;
  const std::vector<ScannedBlock> after = varnock::ScanBlocks(new_text, edit.Options());
  // So does one that a Ctrl-Z hid from Maximus 2, once it is the first
  // header left.
  if (index == 0 && !after.empty() && after.front().dialect != block.dialect) return;
  Check(after.size() + 1 == blocks.size());
  for (size_t i = 0; i < after.size(); ++i) {
    Check(SameTexts(after[i], blocks[i < index ? i : i + 1]));
  }
}

// The control file a session reads, in a directory of its own that goes
// at exit, with a descriptor kept open to write it: each input is written
// over the last and the file cut at its end, two calls, where opening it
// truncated (the file system dropping its page and taking a new one) and
// closing it cost several times as much.
struct SessionFile {
  std::string path;
  int fd = -1;
};

SessionFile& SessionFileOf(varnock::AreaKind kind) {
  static const std::string directory = [] {
    static const std::string name = varnock::fuzz::NewScratchDirectory();
    if (name.empty()) std::abort();
    std::atexit([] {
      std::remove((name + "/FILEAREA.CTL").c_str());
      std::remove((name + "/MSGAREA.CTL").c_str());
      rmdir(name.c_str());
    });
    return name;
  }();
  const auto open_file = [](const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    return SessionFile{path, fd};
  };
  static SessionFile file_areas = open_file(directory + "/FILEAREA.CTL");
  static SessionFile message_areas = open_file(directory + "/MSGAREA.CTL");
  return kind == varnock::AreaKind::kMessage ? message_areas : file_areas;
}

// Makes text the file's bytes, without stdio, whose buffer would be one
// more allocation a run.
void WriteFile(const SessionFile& file, std::string_view text) {
  off_t at = 0;
  while (static_cast<size_t>(at) < text.size()) {
    const ssize_t written = pwrite(file.fd, text.data() + at, text.size() - at, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) std::abort();
    at += written;
  }
  while (ftruncate(file.fd, at) != 0) {
    if (errno != EINTR) std::abort();
  }
}

// An area's bytes after an edit of another one: as they were, or with the
// line end its last line lacked.
bool SameArea(std::string_view old_bytes, std::string_view new_bytes) {
  if (new_bytes == old_bytes) return true;
  if (old_bytes.ends_with('\n') || !new_bytes.starts_with(old_bytes)) return false;
  const std::string_view added = new_bytes.substr(old_bytes.size());
  return added == "\n" || added == "\r\n";
}

bool AnyProblem(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& finding) { return !finding.warning(); });
}

// What Maximus stores of a message area's value given as typed after its
// keyword (or qualifier): from its first byte that is no blank or tab to
// the first comment sign, with the trailing blanks and tabs the keyword
// keeps.
std::string StoredMessageText(const varnock::KeywordRow& row, std::string_view value) {
  const size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  value.remove_prefix(begin);
  value = value.substr(0, value.find_first_of(";%"));
  if (!row.keeps_blanks) {
    const size_t last = value.find_last_not_of(" \t");
    value = value.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  return std::string(value);
}

bool SameOptions(const varnock::ScanOptions& a, const varnock::ScanOptions& b) {
  return a.dialect == b.dialect && a.kind == b.kind && a.block_lines == b.block_lines;
}

// The set of the typed values through a session over the file, as the
// command plans it; blocks: the file's blocks as edit.Options() reads them.
// Where the session reads the file so too, planned gets the new text and
// its blocks.
void CheckPlannedSet(const Edit& edit, const std::string& name,
                     const std::vector<ScannedBlock>& blocks_read, ScannedText& planned) {
  AreaChanges changes;
  bool any = false;
  for (KeywordId id = 0; id < edit.set_keywords; ++id) {
    if ((edit.keywords & (1u << id)) == 0 || varnock::Untypable(edit.typed[id])) continue;
    changes[id] = std::string(edit.typed[id]);
    any = true;
  }
  if (!any) return;
  varnock::ControlFile control;
  const SessionFile& file = SessionFileOf(edit.area_kind);
  control.path = file.path;
  control.kind = edit.area_kind;
  control.dialect = edit.message() ? Dialect::kMaximus3 : edit.dialect;
  WriteFile(file, edit.file);
  const varnock::ControlSession session(control, varnock::LockedFile::Create::kNever,
                                        edit.session_named ? std::string_view(name) : "");
  varnock::EditPlan plan = session.PlanSet(name, changes);
  if (plan.block == nullptr) {
    Check(!plan.refusal.empty());
    return;
  }
  const bool other_changed =
      std::any_of(plan.problems.begin(), plan.problems.end(), [](const Finding& problem) {
        return problem.code == varnock::FindingCode::kOtherAreaChanged;
      });
  if (other_changed) return;

  // The old and the new text read by the scanner itself, apart from the
  // session. The session reads the file as written; where it reads it as
  // the edits do, their blocks are these.
  Check(session.text() == edit.file);
  const varnock::ScanOptions read = edit.Options();
  // The dialect of the first block, as a scan in the control file's own
  // finds it: the session reads the file in that one (in its own where
  // there is no block).
  const varnock::ScanOptions configured_read =
      edit.message() ? read : varnock::ScanOptions{control.dialect};
  std::vector<ScannedBlock> configured_blocks;
  if (!SameOptions(configured_read, read)) {
    configured_blocks = varnock::ScanBlocks(session.text(), configured_read);
  }
  const std::vector<ScannedBlock>& configured =
      SameOptions(configured_read, read) ? blocks_read : configured_blocks;
  const Dialect blocks_dialect = configured.empty() ? control.dialect : configured.front().dialect;
  Check(session.kind().dialect == blocks_dialect);
  const varnock::ScanOptions session_read = edit.SessionOptions(blocks_dialect);
  const bool same_options = SameOptions(read, session_read);
  // Read in the control file's own dialect, its blocks are those read above.
  const bool as_configured = SameOptions(configured_read, session_read);
  std::vector<ScannedBlock> own_blocks;
  if (!same_options && !as_configured) {
    own_blocks = varnock::ScanBlocks(session.text(), session_read);
  }
  const std::vector<ScannedBlock>& blocks = same_options    ? blocks_read
                                            : as_configured ? configured
                                                            : own_blocks;
  ScannedText own_after;
  ScannedText& scanned = same_options ? planned : own_after;
  scanned.text = std::move(plan.new_text);
  scanned.blocks = varnock::ScanBlocks(scanned.text, session_read);
  scanned.scanned = true;
  const std::vector<ScannedBlock>& after = scanned.blocks;
  const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const ScannedBlock& block) {
    return block.header_line == plan.block->header_line;
  });
  Check(at != blocks.end());
  const size_t index = static_cast<size_t>(at - blocks.begin());
  Check(after.size() == blocks.size());
  const std::string_view old_text = session.text();
  const std::string_view new_text = scanned.text;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i == index) continue;
    Check(after[i].FullName() == blocks[i].FullName());
    Check(SameArea(old_text.substr(blocks[i].bytes.begin, blocks[i].bytes.size()),
                   new_text.substr(after[i].bytes.begin, after[i].bytes.size())));
  }

  const varnock::ControlKind& kind = plan.block->kind();
  Check(kind.kind == edit.area_kind && after[index].area_kind == edit.area_kind);
  if (AnyProblem(plan.problems)) return;
  for (KeywordId id = 0; id < edit.set_keywords; ++id) {
    if (changes[id] && AnyProblem(varnock::ValueProblems(kind, id, *changes[id],
                                                         varnock::ValueLength::kNotChecked))) {
      return;
    }
  }
  const ScannedBlock& changed = after[index];
  for (KeywordId id = 0; id < edit.set_keywords; ++id) {
    if (!changes[id]) continue;
    if (id == varnock::kNameKeyword) {
      Check(changed.name == *changes[id]);
      continue;
    }
    const varnock::KeywordRow& row = kind[id];
    const std::vector<BlockValue>& lines = changed.LinesOf(id);
    const std::string stored = lines.empty() ? "" : varnock::StoredText(row, lines.back());
    if (!edit.message()) {
      Check(stored == StoredAsGiven(row, *changes[id]));
    } else if (row.takes == varnock::Takes::kMessagePath) {
      const varnock::MessageFormat format = varnock::FormatOf(changed);
      Check(varnock::FormatOf(*plan.block, changes) == format);
      Check(varnock::StoredMessagePath(changed) ==
            varnock::StoredMessagePath(*changes[id], format));
    } else if (row.takes != varnock::Takes::kStyle) {
      Check(stored == StoredMessageText(row, *changes[id]));
    }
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
  const std::vector<ScannedBlock> blocks = varnock::ScanBlocks(edit.file, edit.Options());
  if (blocks.empty()) return 0;
  const ScannedBlock& chosen = blocks[edit.block % blocks.size()];
  std::string name = edit.full_name ? chosen.FullName() : chosen.name;
  if (edit.upper_case) name = Upper(name);
  ScannedText planned;
  // The session writes the file, reads it locked and scans it and the new
  // text, the most a run does: a quarter of the runs that set ask for it,
  // by the input's hash, every kind, dialect and way of opening alike.
  const bool session = (varnock::fuzz::InputHash(data, size) >> 30) == 0;
  if (!edit.remove && session) CheckPlannedSet(edit, name, blocks, planned);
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
    CheckSet(edit, blocks, index, planned);
  }
  return 0;
}
