#ifndef VARNOCK_AREAS_CHECK_RULES_H_
#define VARNOCK_AREAS_CHECK_RULES_H_

#include "areas/area_rules.h"
#include "areas/check_sink.h"
#include "areas/control_kind.h"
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
  // A keyword line of a block, read as row id of kind.
  void Keyword(const ScannedLine& line, const ControlKind& kind, KeywordId id);

 private:
  void Empty(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Values(const ScannedLine& line, const ControlKind& kind, KeywordId id,
              std::string_view value);
  void WordSet(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Words(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Override(const ScannedLine& line, const ControlKind& kind, KeywordId id);
  void Ignored(const ScannedLine& line, const ControlKind& kind, KeywordId id);

  WarningContext& context_;
  FindingSink& sink_;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_CHECK_RULES_H_
