/*
 * Checks ViewedClassOf against a table of lines, each paired with the class it must get. The cases
 * fix that letter case and leading spaces do not matter while a leading tab does, and that a
 * comment sign wins over the keyword after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/list_areas.h"

namespace varnock {
namespace {

struct ClassCase {
  std::string line;
  LineClass expected;
};

TEST(ViewedClassOfTest, FirstMatchingClassDecides) {
  // AREA needs a space after it, so "AREAS" and "AREA" alone are kOther. The other keywords match
  // as prefixes: "UPLOADS" is kUpload and "END AREAS" is kAreaEnd, but "END  AREA" with two spaces
  // is kOther.
  const std::vector<ClassCase> cases = {
      {"% a comment", LineClass::kComment},
      {"; a comment", LineClass::kComment},
      {"   ;indented comment", LineClass::kComment},
      {"%AREA Comic", LineClass::kComment},
      {";End Area", LineClass::kComment},
      {"AREA Comic", LineClass::kArea},
      {"area comic", LineClass::kArea},
      {"Area 1", LineClass::kArea},
      {"    Area indented", LineClass::kArea},
      {"AREA", LineClass::kOther},
      {"AREAS", LineClass::kOther},
      {"AREA\tTabbed", LineClass::kOther},
      {"\tArea tabbed", LineClass::kOther},
      {"FileAccess Disgrace", LineClass::kFileAccess},
      {"  fileaccess", LineClass::kFileAccess},
      {"FILEINFO General", LineClass::kFileInfo},
      {"FileInfoMore", LineClass::kFileInfo},
      {"Download C:\\FILES\\", LineClass::kDownload},
      {"\tDownload C:\\FILES\\", LineClass::kOther},
      {"Upload C:\\UP\\", LineClass::kUpload},
      {"UPLOADS", LineClass::kUpload},
      {"End Area", LineClass::kAreaEnd},
      {"  end area", LineClass::kAreaEnd},
      {"END AREAS", LineClass::kAreaEnd},
      {"END  AREA", LineClass::kOther},
      {"FileArea Comic", LineClass::kOther},
      {"ACS Disgrace", LineClass::kOther},
      {"Desc Comic files", LineClass::kOther},
      {"End FileArea", LineClass::kOther},
      {"", LineClass::kOther},
      {"     ", LineClass::kOther},
  };
  for (const ClassCase& c : cases) {
    // The quotes in the message make blank lines visible.
    EXPECT_EQ(ViewedClassOf(c.line), c.expected) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace varnock
