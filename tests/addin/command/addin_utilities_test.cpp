// The add-in's shared utilities: web addresses and sorting.
#include "addin/command/addin_utilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/win32/shell_execute.h"
#include "platform/win32/utf16.h"
#include "services/util/registry_access.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kStandInShell =
    "reads the stand-in's journal of shell requests: Windows' shell would open the address for real";
#endif

// Each test gets a new temporary folder with its own registry file, so handler entries written by
// one test don't show up in another.
class AddinUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/ktw-addin-utilities-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
#ifndef _WIN32
    KtwClearShellRequests();
    // ShellExecute reports success with a value above 32, so 42 makes an accepted address satisfy
    // the check for a result over 32.
    KtwSetShellExecuteResult(42);
#endif
  }
  void TearDown() override {
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(AddinUtilities, OpenUrlOpensOnlyWebAddresses) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInShell;
#else
  // An address marked as not opened must give 0 and leave no shell request. The soft hyphens
  // (U+00AD) in the third address must reach the shell as plain "-".
  struct Case {
    std::u16string address;
    bool opened;
    std::u16string shellFile;
  } cases[] = {
      {u"https://www.example.com/a", true, u"https://www.example.com/a"},
      {u"HTTP://example.com", true, u"HTTP://example.com"},
      {u"https://exam\u00ADple.com/x\u00ADy", true, u"https://exam-ple.com/x-y"},
      {u"file:///etc/passwd", false, u""},
      {u"C:\\Windows\\notepad.exe", false, u""},
      {u"javascript:alert(1)", false, u""},
      {u"httpx://example.com", false, u""},
      {u"", false, u""},
      {u"https://example.com/\" --evil", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KtwUtf16ToUtf8(c.address));
    // Cleared for each address, so that the count of one below belongs to this address alone.
    KtwClearShellRequests();
    INT_PTR result = OpenUrl(nullptr, c.address, 1, false);
    auto requests = KtwShellRequests();
    if (!c.opened) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(requests.empty());
      continue;
    }
    EXPECT_GT(result, 32);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].verb, u"open");
    EXPECT_EQ(requests[0].file, c.shellFile);
  }
#endif
}

TEST_F(AddinUtilities, OpenUrlPassesTheAddressToTheHtmlHandlerAsOneQuotedArgument) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInShell << "; the handler is a shell script in the stand-in's registry";
#else
  // The handler records its arguments, one a line, then a line "end".
  fs::path script = root_ / "handler.sh";
  fs::path record = root_ / "arguments.txt";
  // The script writes to a ".tmp" file and renames it last, so the record exists only once it is
  // complete and the polling loop can't read half of it.
  std::ofstream(script) << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record.string()
                        << ".tmp; echo end >> " << record.string() << ".tmp; mv " << record.string()
                        << ".tmp " << record.string() << "\n";
  // The handler is found in two steps: ".htm" names the class "htmlfile", whose open command holds
  // the "%1" that the address replaces.
  ASSERT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, u".htm", nullptr, u"htmlfile", REG_SZ), 1);
  std::u16string command = u"/bin/sh " + KtwUtf8ToUtf16(script.string()) + u" \"%1\"";
  ASSERT_EQ(
      RegWriteValue(HKEY_CLASSES_ROOT, u"htmlfile\\shell\\open\\command", nullptr, command.c_str(), REG_SZ),
      1);

  const std::u16string address = u"https://example.com/a b --new-window";
  INT_PTR handle = OpenUrl(nullptr, address, 1, true);
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(KtwShellRequests().empty()) << "the forced handler skips the shell";
  // Polls for up to 500 times 10 ms, about five seconds. If the handler never finishes, the text
  // stays empty and the comparison fails.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) usleep(10000);
  std::ifstream in(record);
  std::stringstream lines;
  lines << in.rdbuf();
  EXPECT_EQ(lines.str(), "https://example.com/a b --new-window\nend\n");

  // Refused addresses never reach the handler either.
  EXPECT_EQ(OpenUrl(nullptr, u"file:///bin/sh", 1, true), 0);
#endif
}

TEST_F(AddinUtilities, SortNamedEntriesIgnoresCase) {
  std::vector<NamedEntry> entries = {{u"gamma", 3}, {u"Beta", 2}, {u"alpha", 1}, {u"Delta", 4}};
  // Both bounds are inclusive, hence the size minus one.
  SortNamedEntries(entries, 0, static_cast<int32_t>(entries.size()) - 1);
  std::vector<std::u16string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Beta", u"Delta", u"gamma"}));
  // A range beyond the sequence is left alone.
  std::vector<NamedEntry> two = {{u"b", 1}, {u"a", 2}};
  // With two entries the last valid index is 1, so an upper bound of 2 must leave "b" before "a".
  SortNamedEntries(two, 0, 2);
  EXPECT_EQ(two[0].first, u"b");
}

}  // namespace
