// SPDX-License-Identifier: BSD-2-Clause-Patent
// EcTool's command line as firmware may hand it over: load options of any
// size and content, at any address, with or without a terminating 0. The
// words are read from within LoadOptionsSize bytes only (a buffer of exactly
// that size shows any read past it under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include "EcTool.h"
}

namespace {

using namespace std::string_literals;

std::string gConsole;

EFI_STATUS EFIAPI Collect(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *Text) {
  for (; *Text != 0; Text++) {
    gConsole += static_cast<char>(*Text);
  }
  return EFI_SUCCESS;
}

struct Split {
  EFI_STATUS status;
  std::vector<std::string> words;
  std::string console;
};

// The options at an odd address, in a buffer of exactly `size` bytes.
Split SplitOf(const std::u16string &text, size_t size) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL console{};
  console.OutputString = Collect;
  EFI_SYSTEM_TABLE table{};
  table.ConOut = &console;
  EcToolSetConsole(&table);
  gConsole.clear();

  std::vector<uint8_t> storage(size + 1);
  uint8_t *options = storage.data() + 1;
  std::memcpy(options, text.data(), std::min(size, text.size() * 2));
  std::vector<uint8_t> exact(options, options + size);
  EC_TOOL_ARGUMENTS arguments;
  Split split{
      EcToolSplit(size == 0 ? nullptr : exact.data(), static_cast<UINT32>(size), &arguments),
      {},
      ""};
  for (UINTN i = 0; split.status == EFI_SUCCESS && i < arguments.Count; i++) {
    std::string word;
    for (UINTN k = 0; k < arguments.Words[i].Length; k++) {
      word += static_cast<char>(EcToolWordChar(&arguments.Words[i], k));
    }
    split.words.push_back(word);
  }
  split.console = gConsole;
  return split;
}

using Words = std::vector<std::string>;

TEST(EcToolCommandLine, WordsAfterTheProgramName) {
  const std::u16string line = u"fs0:\\EcTool.efi  gpio\tset 12  1 ";
  EXPECT_EQ(SplitOf(line + u'\0', (line.size() + 1) * 2).words, (Words{"gpio", "set", "12", "1"}));
}

TEST(EcToolCommandLine, ReadsOnlyTheGivenBytes) {
  const std::u16string line = u"EcTool read 0x3E01";
  // No terminating 0: the last word ends with the options.
  EXPECT_EQ(SplitOf(line, line.size() * 2).words, (Words{"read", "0x3E01"}));
  // An odd size: the half character at the end is not read.
  EXPECT_EQ(SplitOf(line, line.size() * 2 - 1).words, (Words{"read", "0x3E0"}));
  // Shorter than the text: cut where the size says.
  EXPECT_EQ(SplitOf(line, 10 * 2).words, (Words{"rea"}));
  // A 0 ends the command line, whatever follows it.
  const std::u16string withZero = u"EcTool version\0info"s;
  EXPECT_EQ(SplitOf(withZero, withZero.size() * 2).words, (Words{"version"}));
}

TEST(EcToolCommandLine, NoOptions) {
  EXPECT_EQ(SplitOf(u"", 0).words, Words{});
  EXPECT_EQ(SplitOf(u"E", 1).words, Words{});
  EXPECT_EQ(SplitOf(u"EcTool", 12).words, Words{});
}

TEST(EcToolCommandLine, TooManyWords) {
  const std::u16string line = u"EcTool 1 2 3 4 5 6 7 8 9";
  const Split split = SplitOf(line, line.size() * 2);
  EXPECT_EQ(split.status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(split.console, "EcTool: too many arguments; EcTool help lists the commands\r\n");
  const std::u16string eight = u"EcTool 1 2 3 4 5 6 7 8";
  EXPECT_EQ(SplitOf(eight, eight.size() * 2).words.size(), 8u);
}

} // namespace
