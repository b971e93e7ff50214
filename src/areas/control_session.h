#ifndef VARNOCK_AREAS_CONTROL_SESSION_H_
#define VARNOCK_AREAS_CONTROL_SESSION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_edit.h"
#include "areas/area_values.h"
#include "areas/control_file.h"
#include "areas/control_kind.h"
#include "areas/findings.h"
#include "areas/message_style.h"
#include "areas/scanner.h"
#include "files/append.h"
#include "files/locked_file.h"

namespace varnock {

// The problems a change writes in spite of: those the sysop was shown and
// answered Y to, or all of them (--force). A name found taken under the
// lock is never covered by what was shown: it refuses.
struct Accepted {
  bool all = false;
  std::vector<FindingCode> shown;

  bool Covers(const Finding& finding) const;
};

// A new area's block, planned under the lock: the problems that keep it
// out (none: it may be written), and its bytes and place.
struct AddPlan {
  std::vector<Finding> problems;
  off_t offset = 0;
  std::string text;
};

// A change of one area's block, planned under the lock: why there is none
// to make (refusal: no such area, ...), else the block, the splices and
// the changed lines, the problems of the new values, and the new text.
// Every plan is read again as Maximus reads it: one that would change
// another area has that as a problem no acceptance covers.
struct EditPlan {
  std::string refusal;
  const ScannedBlock* block = nullptr;
  BlockEdit edit;
  std::vector<Finding> problems;
  std::string new_text;
  // Of a message area: the Style the block will have (its lines, or the
  // value given in their place), and whether it will have a tag.
  std::optional<StyleReading> style;
  bool tagged = false;
  // Whether the new text differs from the old: else nothing needs writing.
  bool changes() const { return !edit.splices.empty(); }
};

// One change of a control file: the file opened locked (LockedFile; with
// Create::kNever nothing is created) and scanned once for its areas: for a
// set or remove read whole; for an add as it streams past, holes of a
// sparse file passed over, and then looked at again only for its append
// point and the line end there. Plans are made from what was read and
// committed through the locked append or the atomic replace. A file error
// throws FatalError as the open, the read or the write gives it.
class ControlSession {
 public:
  // name: the area a set or remove is to change; the scan keeps the blocks
  // that name may select with their lines. Without one the session is an
  // add's: it keeps no text, and only PlanAdd and Append may be used.
  ControlSession(const ControlFile& control, LockedFile::Create create, std::string_view name = {});

  LockedFile& file() { return file_; }
  const LockedFile& file() const { return file_; }
  const std::string& text() const { return text_; }
  // The kind a new block is written in: in the dialect of the file's first
  // block, or for a file without one the dialect asked for.
  const ControlKind& kind() const { return KindOf(area_kind_, dialect_); }

  // The line of the first area whose full name, division included, is name
  // (SameAreaName); 0 when there is none or name is empty.
  long LineOfName(std::string_view name) const;

  // The block of entry appended at the append point with the line end
  // there (NewFileLineEnd where the file holds none), or the problems that
  // accepted does not cover: the name taken, a Ctrl-Z with text after it.
  AddPlan PlanAdd(const AreaEntry& entry, const Accepted& accepted) const;
  // Writes the plan's block in place. Finishes the session.
  void Append(const AddPlan& plan);

  // The full name of the divisions open at the end of the file, empty when
  // none is.
  const std::string& open_division() const { return open_division_; }

  // The change of the block of the area name to the values of changes
  // (PlanSet), with the rule set's problems of each changed line: the value
  // by itself (of a message area, in the format its Style will give), the
  // line's length, and a new name another area has already (by full name,
  // division included); of a message area whose Style or Tag changes, also
  // what its Style and Tag mean together.
  EditPlan PlanSet(std::string_view name, const AreaChanges& changes) const;
  // The removal of the block of the area name (PlanRemove).
  EditPlan PlanRemove(std::string_view name) const;
  // Puts new_text in place of the file by the atomic replace. Finishes the
  // session.
  void Replace(const std::string& new_text);
  // The change from the text read to new_text as `diff -u` shows it,
  // labelled with label.
  std::string Diff(const std::string& new_text, const std::string& label) const;

 private:
  Dialect dialect_;
  AreaKind area_kind_;
  LockedFile file_;
  bool edit_;  // a set or remove: the text is read whole
  std::string text_;
  // Each area of the file: its full name, where it is, and whether it has
  // its End line. The blocks themselves are read again only for the name a
  // change asks for (named_).
  struct AreaRecord {
    std::string full_name;
    long header_line = 0;
    long end_line = 0;
    ByteRange bytes;
  };
  std::vector<AreaRecord> areas_;
  // The blocks the name given may select, as it is or as `areas` prints it;
  // a plan for another name reads the text again for its own.
  std::string name_;
  mutable std::vector<ScannedBlock> named_;
  std::string open_division_;

  ScanOptions Options(bool block_lines) const;
  // The block of the area name selects, among named_: by its bytes as
  // given, else, where they select none, by what they are as `areas` prints
  // names (escapes, and code page 437 signs in UTF-8).
  EditTarget FindTarget(std::string_view name, EditKind kind) const;
  // The index in areas_ of block.
  size_t IndexOf(const ScannedBlock& block) const;
  // The first area but the changed one that new_text reads otherwise than
  // the text read (its full name, its bytes), as a problem; changed_old is
  // the index of the block changed or removed, changed_new that of the
  // block changed or added in new_text (npos for none).
  std::optional<Finding> OtherAreaChange(std::string_view new_text, size_t changed_old,
                                         size_t changed_new) const;
  // The problem of an add whose block_text, appended on line line, would
  // read as more than the one new area.
  std::optional<Finding> NewBlockChange(std::string_view block_text, long line) const;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_CONTROL_SESSION_H_
