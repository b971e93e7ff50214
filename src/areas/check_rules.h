#ifndef VARNOCK_AREAS_CHECK_RULES_H_
#define VARNOCK_AREAS_CHECK_RULES_H_

#include <string>

#include "areas/area_rules.h"
#include "areas/check_sink.h"
#include "areas/control_kind.h"
#include "areas/message_style.h"
#include "areas/scanner.h"

namespace varnock {

// The check of one line's value by the rule set and by what its keyword's
// row says Maximus takes (Takes, Absent, its word set); the line's words
// and ranges are the scanner's.
class KeywordRules {
 public:
  KeywordRules(WarningContext& context, FindingSink& sink) : context_(context), sink_(sink) {}

  // A header's name: the rule set's problems of the value, in which ";" and
  // "%" begin no comment.
  void Header(const ScannedLine& line, const ControlKind& kind);
  // An area of kind begins at header_line.
  void BeginArea(const ControlKind& kind, long header_line);
  // A keyword line of a block, read as row id of kind.
  void Keyword(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  // The open area ends. Of a message area: what its lines mean together
  // (its Style lines' formats and kinds, an echomail area without a Tag),
  // at its header's line; then, at their own lines, what depends on the
  // format its Style lines give, which later lines may change: Audit and
  // Attach in a *.MSG area (at the first Style line with each), and the
  // last Path line's format rules and directory.
  void EndArea();

 private:
  // What the check keeps of the open message area until it ends.
  struct MessageArea {
    bool open = false;
    long header_line = 0;
    StyleReading style;
    long audit_line = 0;   // the first Style line with Audit
    long attach_line = 0;  // and with Attach
    long path_line = 0;    // the last Path line, which Maximus keeps
    std::string path;      // its value
    bool tagged = false;   // the last Tag line has a value
  };

  void Message(const ScannedLine& line, KeywordId id, std::string_view value);
  void Empty(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Values(const ScannedLine& line, const ControlKind& kind, KeywordId id,
              std::string_view value);
  void WordSet(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Words(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Override(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Ignored(const ScannedLine& line, const ControlKind& kind, KeywordId id);

  WarningContext& context_;
  FindingSink& sink_;
  MessageArea area_;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_CHECK_RULES_H_
