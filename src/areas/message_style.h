#ifndef VARNOCK_AREAS_MESSAGE_STYLE_H_
#define VARNOCK_AREAS_MESSAGE_STYLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_values.h"
#include "areas/control_kind.h"
#include "areas/scanner.h"

namespace varnock {

// How a message area keeps its messages: a Squish base (the files
// BASE.sqd, BASE.sqi) or a directory of *.MSG files.
enum class MessageFormat { kSquish, kMsg };

// The words of a Style line, each once, in the order Maximus lists them;
// each has a first spelling and may have another (StyleWordName).
enum class StyleWord : uint8_t {
  kSquish,
  kMsg,
  kPvt,
  kPub,
  kReadOnly,
  kHiBit,
  kNet,
  kEcho,
  kConf,
  kLoc,
  kAnon,
  kNoNameKludge,
  kRealName,
  kAlias,
  kAudit,
  kHidden,
  kAttach,
  kNoMailCheck,
};
inline constexpr size_t kStyleWordCount = 18;

// Maximus reads the first 15 words of a Style line.
inline constexpr size_t kStyleLineWords = 15;

// The word a Style line's word is, in any case and either spelling; none
// for a word Maximus does not know ("Pvt,Echo" is one unknown word).
std::optional<StyleWord> FindStyleWord(std::string_view word);
// Its first spelling: "Pvt" for Private, "*.MSG" for Sdm.
std::string_view StyleWordName(StyleWord word);

// The words of a value split at blanks and tabs.
std::vector<std::string_view> SplitWords(std::string_view value);

// What the Style lines of one message area set, read as Maximus reads them:
// each line's first 15 words, known ones adding up, of the format words the
// last winning.
class StyleReading {
 public:
  // One Style line's value (the words after the keyword, up to a comment);
  // returns the words of it that count, as a set (Has).
  uint32_t AddLine(std::string_view value);

  MessageFormat format() const { return format_; }
  // Whether a word of the set was given on any line.
  bool Given(StyleWord word) const { return Has(given_, word); }
  // Whether both formats are named (the last wins).
  bool BothFormats() const { return Given(StyleWord::kSquish) && Given(StyleWord::kMsg); }
  // Net, Echo and Conf given, as many as given: two or more are stored as
  // none of them.
  std::vector<StyleWord> Kinds() const;
  size_t KindCount() const;
  // Whether Maximus keeps word for the area (Applied holds it).
  bool Applied(StyleWord word) const;
  // The words Maximus applies: the format first, then in the set's order,
  // each by its first spelling; Pub where neither Pvt nor Pub is given;
  // Net, Echo and Conf dropped when two or more are given, Audit and
  // Attach in a *.MSG area, unknown words and those past the fifteenth of
  // a line.
  std::vector<std::string_view> AppliedWords() const;

  static bool Has(uint32_t set, StyleWord word) {
    return (set >> static_cast<unsigned>(word) & 1u) != 0;
  }

 private:
  uint32_t given_ = 0;
  MessageFormat format_ = MessageFormat::kSquish;
};

// The ids of the message areas' rows that the rules name.
struct MessageRowIds {
  KeywordId access;
  KeywordId style;
  KeywordId path;
  KeywordId tag;
  KeywordId origin;
  KeywordId renum_max;
  KeywordId renum_days;
  KeywordId renum;  // any other form of Renum
  KeywordId attach_path;
  KeywordId owner;
};
const MessageRowIds& MessageRows();

// What the Style lines of block (a message area) set.
StyleReading StyleOf(const ScannedBlock& block);
// The format of block's base.
MessageFormat FormatOf(const ScannedBlock& block);
// The format block has once changes apply (a Style value given replaces
// its Style lines; one left out keeps them).
MessageFormat FormatOf(const ScannedBlock& block, const AreaChanges& changes);
// The Style words Maximus applies for block ("Squish Pub" without a Style
// line); StyleReading::AppliedWords.
std::vector<std::string_view> AppliedStyle(const ScannedBlock& block);

// The path Maximus stores for a Path value given as typed (the text after
// the keyword) in format: blanks before it skipped, trailing blanks
// dropped and tabs kept; for Squish one trailing "/" removed; for *.MSG a
// "/" appended where it lacks one, "/" alone for a value of only blanks.
// Empty for an empty value.
std::string StoredMessagePath(std::string_view value, MessageFormat format);
// The path Maximus stores for block: by its last Path line in its format;
// empty without a Path line.
std::string StoredMessagePath(const ScannedBlock& block);

}  // namespace varnock

#endif  // VARNOCK_AREAS_MESSAGE_STYLE_H_
