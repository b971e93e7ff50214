#include "base/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_output.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

using std::string_literals::operator""s;

TEST(TsvField, EscapesControlsAndShowsInvalidBytesAsSigns) {
  struct Case {
    std::string bytes;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"FILES", "FILES"},
      {"", ""},
      {"a\tb", "a\\tb"},
      {"\n\r", "\\n\\r"},
      {"C:\\FILES\\", "C:\\\\FILES\\\\"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\x7f", "\\x7f"},
      {"a\0b"s, "a\\x00b"},
      {"\x01\x1f", "\\x01\\x1f"},
      {"\x82", "é"},
      {"\xb3", "│"},
      {"\x80", "Ç"},         // a lone continuation byte
      {"x\xc3", "x├"},       // cut short at the end
      {"\xe2\x94(", "Γö("},  // cut short before another character
      {"\xc0\xaf", "└»"},    // an overlong form
      {"\xff", "\u00a0"},
      {"\xc2\x9b", "\\xc2\\x9b"},  // a C1 control, valid UTF-8
      {"\xc2\x85\xc2\x80", "\\xc2\\x85\\xc2\\x80"},
      {"\xc2\xa0", "\u00a0"},  // the first character past C1 stays
      {"caf\xc3\xa9 \xe2\x94\x82", "café │"},
      {"\"quoted\"", "\"quoted\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TsvField(c.bytes), c.field) << testing::PrintToString(c.bytes);
  }
}

struct JsonCase {
  std::string bytes;
  std::string json;
  std::string value;  // what a JSON reader takes the string for, in UTF-8
};

std::vector<JsonCase> JsonCases() {
  return {
      {"FILES", "\"FILES\"", "FILES"},
      {"", "\"\"", ""},
      {"say \"hi\"", "\"say \\\"hi\\\"\"", "say \"hi\""},
      {"C:\\FILES\\", "\"C:\\\\FILES\\\\\"", "C:\\FILES\\"},
      {"a\tb\n", "\"a\\u0009b\\u000a\"", "a\tb\n"},
      {"\0"s, "\"\\u0000\"", "\0"s},
      {"\x1b[31m", "\"\\u001b[31m\"", "\x1b[31m"},
      {"\x7f", "\"\\u007f\"", "\x7f"},
      {"\xc2\x9b", "\"\\u009b\"", "\xc2\x9b"},
      {"\xc2\x9f\xc2\xa0", "\"\\u009f\u00a0\"", "\xc2\x9f\xc2\xa0"},
      {"\x82", "\"é\"", "é"},
      {"\xb3", "\"│\"", "│"},
      {"\x80", "\"Ç\"", "Ç"},
      {"\xc3", "\"├\"", "├"},
      {"\xe2\x94\"", "\"Γö\\\"\"", "Γö\""},
      {"\xed\xa0\x80", "\"φáÇ\"", "φáÇ"},  // a surrogate's bytes
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"café 😀\"", "café 😀"},
  };
}

TEST(JsonString, QuotesEscapesControlsAndShowsInvalidBytesAsSigns) {
  for (const JsonCase& c : JsonCases()) {
    EXPECT_EQ(JsonString(c.bytes), c.json) << testing::PrintToString(c.bytes);
  }
}

// Plain text is copied many bytes at a time: a byte to escape is found
// wherever it stands in a longer value, and bytes next to it stay plain.
TEST(EscapedValues, AByteToEscapeIsFoundWhereverItStandsInALongValue) {
  const std::string plain = "abcdefghijklmnopqrstu";
  for (const std::string& special :
       {"\t"s, "\""s, "\\"s, "\x7f"s, "\x1b"s, "\x80"s, "\x1f"s, " "s, "~"s, "\0"s}) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string before = plain.substr(0, at);
      const std::string after = plain.substr(at);
      const std::string value = before + special + after;
      SCOPED_TRACE(testing::PrintToString(value));
      EXPECT_EQ(TsvField(value), TsvField(before) + TsvField(special) + TsvField(after));
      const std::string json = JsonString(special);
      EXPECT_EQ(JsonString(value), "\"" + before + json.substr(1, json.size() - 2) + after + "\"");
    }
  }
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (const char byte : bytes) {
    hex += "0123456789abcdef"[(static_cast<unsigned char>(byte) >> 4) & 15];
    hex += "0123456789abcdef"[static_cast<unsigned char>(byte) & 15];
  }
  return hex;
}

// Python's strict JSON reader takes every string back to its value.
TEST(JsonString, PythonReadsEachStringBackToItsValue) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "no python3 to read JSON with";
  TempDir dir("varnock-json-");
  std::string lines;
  std::string values;
  for (const JsonCase& c : JsonCases()) {
    lines += JsonString(c.bytes) + "\n";
    values += Hex(c.value) + "\n";
  }
  const std::string path = dir.Write("lines", lines);
  EXPECT_EQ(CommandOutput("python3 -c 'import json, sys; [print(json.loads(l.decode()).encode()"
                          ".hex()) for l in sys.stdin.buffer]' < '" +
                          path + "'"),
            values);
}

// What a name as `areas` prints it may have been: the field's escapes
// undone and code page 437 signs read back as their bytes; for a name
// whose bytes are not valid UTF-8 the printed field gives the bytes again.
TEST(FromTsvField, UndoesTheEscapesAndReadsSignsBackAsBytes) {
  struct Case {
    std::string field;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"FILES", "FILES"},
      {"a\\tb", "a\tb"},
      {"\\n\\r\\\\", "\n\r\\"},
      {"\\x1b[2J", "\x1b[2J"},
      {"\\x7F", "\x7f"},
      {"é│", "\x82\xb3"},
      {"\\xc2\\x9b", "\xc2\x9b"},  // a C1 control stays its UTF-8 bytes
      {"\\q \\x4", "\\q \\x4"},    // a backslash that begins no escape stays
      {"\\", "\\"},
      {"x\xc3", "x\xc3"},    // bytes that are no UTF-8 stay
      {"\u0100", "\u0100"},  // a character that is no sign stays
  };
  for (const Case& c : cases) EXPECT_EQ(FromTsvField(c.field), c.bytes) << c.field;
  for (const std::string& bytes : {"\x82\xb3 Files"s, "a\tb\\c\x1b"s, "\x80\xff"s}) {
    EXPECT_EQ(FromTsvField(TsvField(bytes)), bytes) << TsvField(bytes);
  }
}

}  // namespace
}  // namespace varnock
