#ifndef VARNOCK_AREAS_CHECK_STRUCTURE_H_
#define VARNOCK_AREAS_CHECK_STRUCTURE_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "areas/check_bytes.h"
#include "areas/check_rules.h"
#include "areas/check_sink.h"
#include "areas/control_file.h"
#include "areas/control_kind.h"
#include "areas/scanner.h"

namespace varnock {

// The findings of a file's structure as the scanner reads it: blocks and
// their End lines, headers inside an open block, keywords of the other
// dialect and (for Maximus 3) unknown ones, divisions, names used twice,
// the lines a block lacks. Each keyword line of a block goes to the rules.
// A file of message areas is read in Maximus 3; a message division still
// open at its end is no finding.
class StructureCheck {
 public:
  // kind: of the file's areas, in dialect (Maximus 3 for message areas);
  // none until Settle tells it, the lines before read as file areas'.
  StructureCheck(const ControlFile& control, Dialect dialect, std::optional<AreaKind> kind,
                 FindingSink& sink, KeywordRules& rules);

  // The kind of the file's areas, found at its first header or division
  // line, before that line.
  void Settle(AreaKind kind);
  // The file's first area block, before its line: a file of file areas is
  // read in that block's dialect; where a settings file's MAXVER differs,
  // that is said once, at the block.
  void FirstBlock(const ScannedLine& header);

  // Whether line is passed over as a line of a block whose header Maximus
  // does not see (glued to a Ctrl-Z or a byte-order mark): up to the next
  // header, and its End line.
  bool PassesOver(const ScannedLine& line);
  // A line read, as its bytes leave its words (read); depth: the
  // divisions open before it, division their names after it.
  void Line(const ScannedLine& line, LineRead read, long depth, const std::string& division);
  // At the end of the file, with depth divisions open.
  void End(long depth);

 private:
  void Header(const ScannedLine& line, const std::string& division);
  void EndLine(const ScannedLine& line);
  void BlockWord(const ScannedLine& line);
  void TopWord(const ScannedLine& line);
  void Division(const ScannedLine& line, long depth);
  void Keyword(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void ForeignEnd(const ScannedLine& line);
  void Foreign(const ScannedLine& line, std::string_view written);
  void EndArea();
  void MissingLines();
  bool IsHeaderWord(std::string_view word) const;
  bool messages() const { return kind_->kind == AreaKind::kMessage; }

  const ControlFile& control_;
  Dialect dialect_;
  const ControlKind* kind_;  // of the file's dialect
  // The file areas of the other dialect; none for message areas, which
  // only Maximus 3 has.
  const ControlKind* other_;
  FindingSink& sink_;
  KeywordRules& rules_;
  // The area names seen so far, each as Maximus compares names (its first
  // 63 bytes in upper case), with the line of the first area that has it.
  std::unordered_map<std::string, long> names_;
  // The open area: its header's line (0 when none is open) and which of
  // the file dialect's keywords it has a line of.
  long area_line_ = 0;
  std::vector<bool> seen_;
  bool dialect_of_blocks_ = false;  // the dialect is the first block's, not MAXVER's
  bool seen_area_ = false;
  long first_text_line_ = 0;  // neither empty nor a comment
  long division_line_ = 0;    // the outermost open division
  bool hidden_ = false;       // in a block whose header Maximus does not see
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_CHECK_STRUCTURE_H_
