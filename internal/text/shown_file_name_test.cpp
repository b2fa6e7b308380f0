// What a file name shows as: the characters that would make it show as
// another name are gone or visible, and nothing else changes.
#include "internal/text/shown_file_name.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::text {
namespace {

TEST(ShownFileName, NothingHidesOrReordersTheName) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::array cases{
      Case{"a plain name", "holiday.png", "holiday.png"},
      Case{"a right-to-left override", "photo\u202Egnp.exe", "photognp.exe"},
      Case{"every embedding and override", "a\u202A\u202B\u202C\u202D\u202Eb.txt", "ab.txt"},
      Case{"isolates", "\u2066\u2067\u2068x\u2069.pdf", "x.pdf"},
      Case{"direction marks", "\u200Ereport\u200F\u061C.pdf", "report.pdf"},
      Case{"zero-width and invisible characters",
           "in\u200Bvoice\u2060\u2061\u2064\uFEFF\u00AD\u180E\u206A.pdf", "invoice.pdf"},
      Case{"tags", "flag\U000E0001\U000E0067\U000E007F.png", "flag.png"},
      Case{"line breaks cannot push the extension away", "invoice.pdf\n\r\u2028\u2029.exe",
           "invoice.pdf____.exe"},
      Case{"control characters show", "a\tb\x7F\u0085c", "a_b__c"},
      Case{"joiners shape letters and emoji",
           "\u0646\u0627\u0645\u0647\u200C\u0647\u0627 "
           "\U0001F468\u200D\U0001F469.pdf",
           "\u0646\u0627\u0645\u0647\u200C\u0647\u0627 \U0001F468\u200D\U0001F469.pdf"},
      Case{"letters of any script and visible signs stay",
           "\u00FCn\u00EF \u05D0\u05D1 \u0600\u0661.txt",
           "\u00FCn\u00EF \u05D0\u05D1 \u0600\u0661.txt"},
      Case{"spaces that show stay", "a\u00A0b\u202Fc\u3000d", "a\u00A0b\u202Fc\u3000d"},
      Case{"bytes that are not UTF-8 stay", "a\xE2\x80\xAE\xFF\xE2\x80.txt", "a\xFF\xE2\x80.txt"},
      Case{"an encoded surrogate is not a character", "\xED\xA0\x80x", "\xED\xA0\x80x"},
      Case{"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownFileName(c.in), c.want);
    // Showing a shown name again changes nothing.
    EXPECT_EQ(shownFileName(c.want), c.want);
  }
}

}  // namespace
}  // namespace kandro::text
