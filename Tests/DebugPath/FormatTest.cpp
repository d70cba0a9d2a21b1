// SPDX-License-Identifier: BSD-2-Clause-Patent
// The formatter behind every console message.
#include <Uefi.h>
#include <Library/PrintLib.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace vb {
namespace {

std::string Sprint(const char *format, ...) {
  CHAR8 buffer[256];
  VA_LIST marker;
  VA_START(marker, format);
  UINTN length = AsciiVSPrint(buffer, sizeof(buffer), format, marker);
  VA_END(marker);
  EXPECT_EQ(length, std::char_traits<char>::length(buffer));
  return buffer;
}

struct Case {
  std::string got;
  std::string want;
};

TEST(FormatTest, Conversions) {
  const Case cases[] = {
      // Hexadecimal digits are upper case whatever the conversion letter.
      {Sprint("%x", 0x2A), "2A"},
      {Sprint("%08x", 0xC), "0000000C"},
      {Sprint("%X", 0xABCDEFu), "ABCDEF"},
      {Sprint("%x", 0xFFFFFFFFu), "FFFFFFFF"},
      {Sprint("%lx", 0x123456789ABCDEF0ull), "123456789ABCDEF0"},
      {Sprint("%016llX", 0xBEEFull), "000000000000BEEF"},
      {Sprint("%d", -42), "-42"},
      {Sprint("%d", INT_MIN), "-2147483648"},
      {Sprint("%ld", LLONG_MIN), "-9223372036854775808"},
      {Sprint("%u", 4294967295u), "4294967295"},
      {Sprint("%5d|%-5d|", 42, 42), "   42|42   |"},
      {Sprint("%05d", -42), "-0042"},
      {Sprint("%*d|%*d", 4, 7, -3, 7), "   7|7  "},
      {Sprint("%a", "text"), "text"},
      {Sprint("%a", static_cast<const char *>(nullptr)), "<null string>"},
      {Sprint("[%4a][%-4a][%04a]", "ab", "ab", "ab"), "[  ab][ab  ][  ab]"},
      {Sprint("%c%c", 'O', 'K'), "OK"},
      {Sprint("%p", reinterpret_cast<void *>(0x1234)), "0000000000001234"},
      {Sprint("100%%"), "100%"},
      {Sprint("%q"), "%q"},
      {Sprint("end %"), "end "},
      // Line ends go out as CR LF, once.
      {Sprint("a\nb\n"), "a\r\nb\r\n"},
      {Sprint("a\r\nb"), "a\r\nb"},
      {Sprint("\nASSERT_EFI_ERROR (Status = %r)\n", EFI_TIMEOUT),
       "\r\nASSERT_EFI_ERROR (Status = Time out)\r\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(FormatTest, StatusNames) {
  const Case cases[] = {
      {Sprint("%r", EFI_SUCCESS), "Success"},
      {Sprint("%r", EFI_INVALID_PARAMETER), "Invalid Parameter"},
      {Sprint("%r", EFI_UNSUPPORTED), "Unsupported"},
      {Sprint("%r", EFI_DEVICE_ERROR), "Device Error"},
      {Sprint("%r", EFI_OUT_OF_RESOURCES), "Out of Resources"},
      {Sprint("%r", EFI_NOT_FOUND), "Not Found"},
      {Sprint("%r", EFI_NO_RESPONSE), "No Response"},
      {Sprint("%r", EFI_TIMEOUT), "Time out"},
      // Without a name: eight upper-case digits of the low 32 bits.
      {Sprint("%r", EFI_BUFFER_TOO_SMALL), "00000005"},
      {Sprint("%r", EFI_STATUS{0x80000000BEEFCAFEull}), "BEEFCAFE"},
      {Sprint("%r", EFI_STATUS{4}), "00000004"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(FormatTest, OutputIsCutToTheBuffer) {
  CHAR8 buffer[8];
  EXPECT_EQ(AsciiSPrint(buffer, sizeof(buffer), "%a-%d", "abcdef", 12345), 7u);
  EXPECT_STREQ(buffer, "abcdef-");
  // A line end that does not fit whole keeps its CR.
  EXPECT_EQ(AsciiSPrint(buffer, sizeof(buffer), "abcdef\n"), 7u);
  EXPECT_STREQ(buffer, "abcdef\r");
  EXPECT_EQ(AsciiSPrint(buffer, sizeof(buffer), "%20x", 1), 7u);
  EXPECT_STREQ(buffer, "       ");
  // A huge width stops at the buffer's end instead of padding on for ever.
  EXPECT_EQ(AsciiSPrint(buffer, sizeof(buffer), "%*d", INT_MAX, 1), 7u);
  // Room for the NUL only.
  buffer[0] = 'x';
  EXPECT_EQ(AsciiSPrint(buffer, 1, "abc"), 0u);
  EXPECT_EQ(buffer[0], '\0');
  // No room at all: nothing is stored, not even the NUL.
  buffer[0] = 'x';
  EXPECT_EQ(AsciiSPrint(buffer, 0, "abc"), 0u);
  EXPECT_EQ(buffer[0], 'x');
}

} // namespace
} // namespace vb
