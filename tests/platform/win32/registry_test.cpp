/*
 * Exercises a registry kept in one text file, registry.txt, in the test's own folder. Keys and
 * values are written through the Windows calls and then read back through them, straight from the
 * file or from another process. Changes made through an open key wait in memory until that key is
 * closed or flushed, the change set ends or the process exits, so the order of closing and forking
 * matters throughout. Several tests also replace the file by hand to check old, foreign and
 * damaged contents.
 */
#include "platform/win32/registry.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  // Holds registry.txt, which some tests read and overwrite directly.
  Win32TestFolder folder_;

  // Opens the key, creating it when missing. The caller owns the handle and must close it, both to
  // release it and to let pending changes reach the file. A failure is reported but does not stop
  // the test, and null is returned.
  HKEY Create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, disposition));
    return key;
  }
  // The assertion leaves this helper only; the calling test goes on after a failure.
  static void SetDword(HKEY key, const char16_t* name, DWORD value) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
  }
  // True only if the value exists, is a REG_DWORD and has exactly four bytes, so a value of
  // another kind does not pass as a number.
  static bool ReadDword(HKEY key, const char16_t* name, DWORD& value) {
    DWORD type = 0, size = sizeof value;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == 4;
  }
};

TEST_F(Registry, CreateMakesMissingParentsAndOpenFindsThem) {
  HKEY key = nullptr;
  EXPECT_EQ(
      ERROR_FILE_NOT_FOUND,
      RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne PDF Rivider", 0, KEY_READ, &key));
  DWORD disposition = 0;
  // The same call twice: the disposition tells a key made now from one that was already there.
  key =
      Create(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne PDF Rivider", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  RegCloseKey(key);
  key =
      Create(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne PDF Rivider", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(key);
  // The parent was never created by name; it came into being with the longer path.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software", 0, KEY_READ, &key));
  RegCloseKey(key);
  // Bad paths and handles are refused, not guessed at.
  EXPECT_EQ(ERROR_BAD_PATHNAME, RegOpenKeyExW(HKEY_CURRENT_USER, u"\\SOFTWARE", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_BAD_PATHNAME, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\\\Varne", 0, KEY_READ, &key));
  // The address of a local variable is no key handle, and it must be recognised as such without
  // being used as one.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(reinterpret_cast<HKEY>(&key), u"x", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(&disposition)));
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\MixedCase\\Child");
  SetDword(key, u"EnableLog", 1);
  // Overwrites the value set above; the spelling of the first write is the one that stays, as the
  // enumeration below shows.
  SetDword(key, u"ENABLELOG", 7);  // the same value
  DWORD value = 0;
  EXPECT_TRUE(ReadDword(key, u"enablelog", value));
  EXPECT_EQ(7u, value);
  WCHAR name[64];
  DWORD length = 64;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::u16string(u"EnableLog"), std::u16string(name, length));
  // The call replaced the length with that of the name, so it has to be set to the buffer's size
  // again before each use.
  length = 64;
  // Index 1 is past the end, which proves that the two spellings made a single value.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);

  HKEY parent = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\MIXEDCASE", 0, KEY_READ, &parent));
  length = 64;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::u16string(u"Child"), std::u16string(name, length));
  // "Child" has five units and needs six with its terminator.
  length = 3;  // too small for "Child" and its terminator
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(parent);
}

TEST_F(Registry, ValueKindsComeBackAsStored) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kinds");
  const DWORD dword = 0x12345678;
  const ULONGLONG qword = 0x1122334455667788ull;
  const char16_t text[] = u"C:\\Program Files\\Varne";
  // The literal adds a zero of its own after the two written out, which gives the double zero that
  // ends a list: 9 units, or 18 bytes.
  const char16_t multi[] = u"one\0two\0";
  const BYTE binary[] = {0, 1, 2, 0xFF};
  // Sizes are in bytes and include the terminator for text, so "default" takes (7 + 1) * 2 = 16.
  const struct {
    const char16_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {u"d", REG_DWORD, &dword, 4},
      {u"q", REG_QWORD, &qword, 8},
      {u"s", REG_SZ, text, sizeof text},
      {u"e", REG_EXPAND_SZ, text, sizeof text},
      {u"m", REG_MULTI_SZ, multi, sizeof multi},
      {u"b", REG_BINARY, binary, sizeof binary},
      {nullptr, REG_SZ, u"default", 16},  // the key's default value
      {u"empty", REG_BINARY, nullptr, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    DWORD type = 0, size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size));  // measures
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.size, size);
    // One byte more than needed, so that the empty value still gets a real buffer: data() of an
    // empty vector may be null, and a null buffer asks for the size only.
    std::vector<BYTE> data(size + 1);
    if (size) {
      // One byte short must fail, yet still report the full size.
      DWORD small = size - 1;
      EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, c.name, nullptr, nullptr, data.data(), &small));
      EXPECT_EQ(c.size, small);
    }
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size));
    EXPECT_EQ(0, size ? std::memcmp(data.data(), c.data, size) : 0);
  }
  // Deletes by another case than the value was stored under; the queries below confirm that "d" is
  // gone.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"D"));
  DWORD size = 4;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"d", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"d"));
  RegCloseKey(key);
}

TEST_F(Registry, ThirtyTwoBitViewOfMachineSoftwareIsWow6432Node) {
  // Written through the 32-bit view, so the key lands below Wow6432Node and the plain path does
  // not find it.
  HKEY key =
      Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  SetDword(key, u"installLangid", 49016);
  RegCloseKey(key);
  HKEY native = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader",
                                                0, KEY_READ, &native));
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Varne Software\\Varne Reader", 0,
                          KEY_READ, &native));
  DWORD value = 0;
  EXPECT_TRUE(ReadDword(native, u"installLangid", value));
  EXPECT_EQ(49016u, value);
  RegCloseKey(native);
  // A path that names Wow6432Node already is not redirected twice, and the user hive is shared.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software", 0,
                                         KEY_READ | KEY_WOW64_32KEY, &native));
  RegCloseKey(native);
  // A handle to the 32-bit view of SOFTWARE keeps its subkeys in that view.
  HKEY software = nullptr;
  // The view is chosen when SOFTWARE is opened. The subkey is then opened without the flag and
  // must still be found, though it exists in the 32-bit view only.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ | KEY_WOW64_32KEY, &software));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(software, u"Varne Software\\Varne Reader", 0, KEY_READ, &native));
  RegCloseKey(native);
  RegCloseKey(software);
  // Created with the 32-bit flag and opened without it: under the user's hive both lead to the
  // same key.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Shared", KEY_ALL_ACCESS | KEY_WOW64_32KEY));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &native));
  RegCloseKey(native);
}

TEST_F(Registry, ClassesRootIsTheMachineClassesKey) {
  // Made through the classes root and looked up below the machine's SOFTWARE\Classes, with the
  // hexadecimal letters in the other case.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID\\{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}\\InprocServer32"));
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SOFTWARE\\Classes\\CLSID\\{bd1f4c11-5491-4dd3-9bc0-758ff07081c0}\\InprocServer32",
                          0, KEY_READ, &key));
  RegCloseKey(key);
}

TEST_F(Registry, HandlesKeepTheRightsTheyWereOpenedWith) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Rights"));
  HKEY reader = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_READ, &reader));
  const DWORD one = 1;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegSetValueExW(reader, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  // Creating a subkey needs more than read access on the parent, even if full access is asked for
  // the child.
  HKEY child = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
  RegCloseKey(reader);
  HKEY writer = nullptr;
  // KEY_SET_VALUE alone allows writing but not reading back, as the two calls below show.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_SET_VALUE, &writer));
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExW(writer, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  DWORD size = 4;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(writer, u"x", nullptr, nullptr, nullptr, &size));
  RegCloseKey(writer);
}

TEST_F(Registry, DeleteKeyNeedsAnEmptyKeyWhileDeleteTreeTakesAll) {
  HKEY clsid = Create(HKEY_CLASSES_ROOT, u"CLSID");
  RegCloseKey(Create(clsid, u"{X}\\InprocServer32"));
  RegCloseKey(Create(clsid, u"{X}\\TypeLib"));
  // Opened before the deletion, so that the handle outlives its key.
  HKEY open = Create(clsid, u"{X}");
  // {X} still has two subkeys, so the plain delete refuses it.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(clsid, u"{X}"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(clsid, u"{x}"));
  // The tree call removed {X} itself along with its subkeys, so a second call finds nothing.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(clsid, u"{X}"));
  // The CLSID key itself stays; a handle to a deleted key reports it.
  HKEY again = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &again));
  RegCloseKey(again);
  DWORD size = 0;
  // The handle is still accepted, but the answer names a deleted key rather than a bad handle.
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(open, nullptr, nullptr, nullptr, nullptr, &size));
  RegCloseKey(open);
  RegCloseKey(Create(clsid, u"Leaf"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(clsid, u"Leaf"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, u""));  // a hive
  RegCloseKey(clsid);
}

TEST_F(Registry, ChangesOfOtherProcessesAreSeenAndNoneIsLost) {
  // Closed before the fork, so the key is in the file when both processes open it.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Shared"));
  // Two processes add values at the same time; the file lock keeps every write.
  auto writer = [](const char16_t* prefix) {
    // The prefix is captured by value, because the returned function runs after the outer call has
    // ended.
    return [prefix]() {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
      // 26 values per process, named pA to pZ and qA to qZ, each holding its own index.
      for (DWORD i = 0; i < 26; ++i) {
        std::u16string name = std::u16string(prefix) + static_cast<char16_t>(u'A' + i);
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) !=
            ERROR_SUCCESS)
          return false;
      }
      return RegCloseKey(key) == ERROR_SUCCESS;
    };
  };
  // Empties the output buffers, so that the child does not inherit unwritten text.
  std::fflush(nullptr);
  const pid_t first = fork();
  // _exit ends the child without running the parent's exit handlers or the rest of the tests. The
  // writer has closed its key by then, so its values are already in the file.
  if (first == 0) _exit(writer(u"p")() ? 0 : 1);
  // Runs while the first child is still writing, which is what makes the two compete for the file.
  const int second = RunInChild(writer(u"q"));
  int status = -1;
  // Collected before the assertions, so that a failed one does not leave the child unwaited for.
  waitpid(first, &status, 0);
  ASSERT_EQ(0, second);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &key));
  for (const char16_t* prefix : {u"p", u"q"}) {
    for (DWORD i = 0; i < 26; ++i) {
      std::u16string name = std::u16string(prefix) + static_cast<char16_t>(u'A' + i);
      // 99 is not among the values written (0 to 25), so a read that left the variable alone would
      // show.
      DWORD value = 99;
      EXPECT_TRUE(ReadDword(key, name.c_str(), value)) << KtwTestNarrow(name);
      EXPECT_EQ(i, value);
    }
  }
  RegCloseKey(key);
}

TEST_F(Registry, UnreadableFileIsReportedAndLeftAlone) {
  const std::string path = folder_.path() + "/registry.txt";
  {
    std::ofstream out(path);
    out << "not a registry\n";
  }
  HKEY key = nullptr;
  // Even a call that creates keys must fail here; writing a new registry would destroy contents
  // that could not be read.
  EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0,
                                                    KEY_ALL_ACCESS, nullptr, &key, nullptr));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ("not a registry\n", text.str());
}

TEST_F(Registry, DamagedFilesAreRefusedOrReadSafely) {
  // The name brings in a letter outside ASCII, spaces, a percent sign and an at sign, so the
  // damage below also hits encoded text.
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Varne Software\\Caf\u00E9 %@\\Sub");
  SetDword(key, u"EnableLog", 1);
  // Four bytes: the letter and its terminator, two bytes each.
  RegSetValueExW(key, u"Name with spaces", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4);
  RegCloseKey(key);
  const std::string path = folder_.path() + "/registry.txt";
  std::string good;
  {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    good = text.str();
  }
  // A fixed seed gives the same 300 damaged files on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps modulo 2^32, which a generator of this kind relies on.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    std::string damaged = good;
    const int edits = 1 + static_cast<int>(next() % 4);
    // An edit may cut the text down to nothing; the loop then stops, since the remainder by a size
    // of zero is undefined.
    for (int e = 0; e < edits && !damaged.empty(); ++e) {
      const size_t at = next() % damaged.size();
      switch (next() % 3) {
        case 0:
          // Takes the top byte, as the low bits of such a generator repeat after few steps.
          damaged[at] = static_cast<char>(next() >> 24);
          break;
        case 1:
          // Removes one to eight characters; erase stops at the end of the text if fewer are left.
          damaged.erase(at, 1 + next() % 8);
          break;
        default:
          // Cuts the file off at this point, as an interrupted write would.
          damaged.resize(at);
          break;
      }
    }
    {
      std::ofstream out(path, std::ios::trunc | std::ios::binary);
      out << damaged;
    }
    HKEY opened = nullptr;
    const LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Varne Software", 0, KEY_READ, &opened);
    // Damage may leave the key readable, lose it or spoil the whole file. Any other status, or a
    // crash, is a failure.
    EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ||
                status == ERROR_REGISTRY_CORRUPT);
    if (status == ERROR_SUCCESS) {
      WCHAR name[300];
      // Walks the subkeys that survived, so that names read from damaged text are used as well.
      // The first status other than success ends the loop.
      for (DWORD i = 0;; ++i) {
        // Set anew in each pass, because the call overwrites it with the length of the name.
        DWORD length = 300;
        if (RegEnumKeyExW(opened, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
          break;
      }
      RegCloseKey(opened);
    }
  }
}

TEST_F(Registry, NarrowFormsTakeAndGiveAnsiText) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Caf\xE9", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const char text[] = "d\xE9j\xE0";  // code page 1252
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
  WCHAR wide[16];
  DWORD size = sizeof wide;
  ASSERT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(key, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size));
  EXPECT_EQ(std::u16string(u"d\u00E9j\u00E0"), std::u16string(wide));
  char narrow[16];
  size = sizeof narrow;
  ASSERT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size));
  // The size counts bytes of the narrow text with its terminator, here 5, not those of the wide
  // form.
  EXPECT_EQ(sizeof text, size);
  EXPECT_STREQ(text, narrow);
  RegCloseKey(key);
  // Finds the key by a capital accented letter, so names are compared without case beyond ASCII
  // too.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\caf\u00C9", 0, KEY_READ, &key));
  RegCloseKey(key);
}

}  // namespace

namespace {

// Binary mode keeps line ends and bytes as they are, which the exact comparisons need. A missing
// file gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The stream closes on return, so the text is written out before the next
// registry call.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
}

}  // namespace

// A file of the form before regedit's is read once and written anew in regedit's form.
TEST_F(Registry, OldFormFileMovesToRegeditForm) {
  const std::string path = folder_.path() + "/registry.txt";
  // In this form %20 stands for a space, and a value line has the name (@ for the default value),
  // the type number and the bytes in hexadecimal. 01000000 is the little-endian DWORD 1.
  WriteText(path,
            "KTW-REGISTRY 1\n"
            "k HKEY_CURRENT_USER\\Software\\Old%20Key\n"
            "v EnableLog 4 01000000\n"
            "v @ 1 6f006c00640000000\n");  // an odd digit count: the file is refused
  HKEY key = nullptr;
  // The key and its first value are well formed, but one bad line is enough to refuse the whole
  // file.
  EXPECT_EQ(ERROR_REGISTRY_CORRUPT,
            RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Old Key", 0, KEY_READ, &key));
  // With the digit count even, the last value is the UTF-16 text "old" and its terminator. The
  // earlier refusal must not stick: the corrected file is read again.
  WriteText(path,
            "KTW-REGISTRY 1\n"
            "k HKEY_CURRENT_USER\\Software\\Old%20Key\n"
            "v EnableLog 4 01000000\n"
            "v @ 1 6f006c0064000000\n");
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Old Key", 0, KEY_READ, &key));
  DWORD value = 0;
  EXPECT_TRUE(ReadDword(key, u"EnableLog", value));
  EXPECT_EQ(1u, value);
  RegCloseKey(key);
  // The key was opened for reading only, so it is the reading itself that brought the file into
  // the new form.
  const std::string text = ReadText(path);
  EXPECT_EQ(0u, text.find("Windows Registry Editor Version 5.00\n\n"));
  EXPECT_NE(std::string::npos,
            text.find("[HKEY_CURRENT_USER\\Software\\Old Key]\n\"EnableLog\"=dword:00000001\n@=\"old\"\n"));
}

// The file is regedit's export form, and every value comes back from it exactly, also those
// that regedit's text forms cannot hold.
TEST_F(Registry, FileIsRegeditFormAndKeepsEveryValueExactly) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Form");
  // Stored with 6 of its 8 bytes, that is, without the terminator. A quoted string could not show
  // the difference, so the file has to use hex(1).
  const char16_t unterminated[] = u"abc";
  const char16_t quoted[] = u"C:\\dir \"x\" \u00e9";
  // Thirty bytes are enough to make the line wrap. The first line takes 22 of them: 13 characters
  // of name and prefix, 22 * 3 = 66 for the bytes and the backslash make 80.
  const BYTE binary[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  const struct {
    const char16_t* name;
    DWORD type;
    const void* data;
    DWORD size;
    // The exact text expected in the file. Kinds without a plain form are written as hex with the
    // type number in brackets, such as a REG_DWORD of two bytes as hex(4).
    const char* line;
  } cases[] = {
      {u"text", REG_SZ, quoted, sizeof quoted, "\"text\"=\"C:\\\\dir \\\"x\\\" \xC3\xA9\"\n"},
      {u"unterminated", REG_SZ, unterminated, 6, "\"unterminated\"=hex(1):61,00,62,00,63,00\n"},
      {u"line\nbreak", REG_SZ, u"a\nb", 8, "\"line\\nbreak\"=hex(1):61,00,0a,00,62,00,00,00\n"},
      {u"short", REG_DWORD, "\1\2", 2, "\"short\"=hex(4):01,02\n"},
      {u"dword", REG_DWORD, "\x78\x56\x34\x12", 4, "\"dword\"=dword:12345678\n"},
      {u"expand", REG_EXPAND_SZ, u"%A%", 8, "\"expand\"=hex(2):25,00,41,00,25,00,00,00\n"},
      {u"binary", REG_BINARY, binary, sizeof binary,
       "\"binary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
       "  16,17,18,19,1a,1b,1c,1d\n"},
  };
  for (const auto& c : cases)
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size));
  ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(key));  // the key stays open: the file gets the values now
  const std::string path = folder_.path() + "/registry.txt";
  std::string text = ReadText(path);
  for (const auto& c : cases) EXPECT_NE(std::string::npos, text.find(c.line)) << c.line;
  // Read back from the file, as regedit writes it: UTF-16 with CR LF line ends.
  std::u16string wide = KtwUtf8ToUtf16(text);
  // The byte order mark of little-endian UTF-16.
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : wide) {
    // Puts a carriage return before the line feed. The length is given because the second byte is
    // zero and would end a plain literal.
    if (unit == u'\n') utf16 += std::string("\r\0", 2);
    // Low byte first, to match the mark above.
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  // The key stays open, so the queries below go through a handle older than this file.
  WriteText(path, utf16);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    BYTE data[64];
    DWORD type = 0, size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.name, nullptr, &type, data, &size));
    EXPECT_EQ(c.type, type);
    ASSERT_EQ(c.size, size);
    EXPECT_EQ(0, std::memcmp(data, c.data, size));
  }
  RegCloseKey(key);
}

namespace {

// What another process sees of this one's changes: they reach the file as whole sets, when the
// key they were made through is closed, at the end of a change set, at once through a predefined
// key and when the process ends; what a crash cuts off is only the set not yet written.
TEST_F(Registry, ChangesReachOtherProcessesWhenTheirSetEnds) {
  // Reads the value "v" of a key, with 0 for a missing key or value. In the table 0 therefore
  // means that the change did not arrive. A null path reads the root key itself.
  const auto value = [](HKEY root, const char16_t* path) -> DWORD {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD data = 0;
    if (!ReadDword(key, u"v", data)) data = 0;
    RegCloseKey(key);
    return data;
  };
  // Without close the handle is left open, so the change is still pending when the process ends.
  const auto setIn = [](const char16_t* path, DWORD data, bool close) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    SetDword(key, u"v", data);
    if (close) RegCloseKey(key);
  };
  const struct {
    const char* name;
    std::function<void()> body;  // runs in a child, which then ends without any clean-up
    DWORD closed, open, top;     // what this process reads then of Software\Closed, \Open and the hive
  } cases[] = {
      {"a closed key, then a crash while another is open",
       [&] {
         setIn(u"Software\\Closed", 1, true);
         // SIGKILL allows no clean-up, so the 2 written here is lost, while the 1 above went out
         // when its key was closed.
         setIn(u"Software\\Open", 2, false);
         ::kill(::getpid(), SIGKILL);
       },
       1, 0, 0},
      {"a predefined key writes at once",
       [&] {
         DWORD one = 1;
         // A predefined key is never closed, so there is no later moment to wait for and the value
         // is in the file before the kill.
         RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
         ::kill(::getpid(), SIGKILL);
       },
       0, 0, 1},
      {"the process ends with its key open",
       [&] {
         setIn(u"Software\\Open", 3, false);
         // Unlike a kill, std::exit runs the exit handlers, and the 3 reaches the file although
         // the key was not closed.
         std::exit(0);
       },
       0, 3, 0},
      {"a change set ends",
       [&] {
         KtwRegistryBeginChangeSet();
         // Inside a change set, closing a key does not write yet; both values go out together when
         // the set ends.
         setIn(u"Software\\Closed", 4, true);
         setIn(u"Software\\Open", 4, true);
         KtwRegistryEndChangeSet();
         ::kill(::getpid(), SIGKILL);
       },
       4, 4, 0},
      {"a crash inside a change set",
       [&] {
         KtwRegistryBeginChangeSet();
         // The key is closed, but its change set never ends, so the parent reads 0.
         setIn(u"Software\\Closed", 5, true);
         ::kill(::getpid(), SIGKILL);
       },
       0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the hive, including its own value "v", so that no row sees what the row before it
    // left.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, nullptr));
    // One child leaves through std::exit, which flushes the inherited buffers; text still in them
    // would then be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      c.body();
      // Reached only if a body returns; it keeps the child from running on into the parent's loop.
      _exit(0);
    }
    int status = -1;
    // The status is not checked, since most of the children are meant to die by a signal.
    waitpid(child, &status, 0);
    EXPECT_EQ(c.closed, value(HKEY_CURRENT_USER, u"Software\\Closed"));
    EXPECT_EQ(c.open, value(HKEY_CURRENT_USER, u"Software\\Open"));
    EXPECT_EQ(c.top, value(HKEY_CURRENT_USER, nullptr));
  }
}

// A process's pending changes go on top of what another process wrote meanwhile.
TEST_F(Registry, PendingChangesReplayOntoAnotherProcessesWrite) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Mine");
  // The key stays open, so this value is still pending while the child writes.
  SetDword(key, u"mine", 7);
  // The child closes its key, which puts its value into the file behind this process's back.
  ASSERT_EQ(0, RunInChild([] {
              HKEY other = nullptr;
              if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Theirs", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &other, nullptr) != ERROR_SUCCESS)
                return false;
              DWORD nine = 9;
              RegSetValueExW(other, u"theirs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nine), 4);
              return RegCloseKey(other) == ERROR_SUCCESS;
            }));
  DWORD data = 0;
  // The process sees its own pending value even though the file has changed underneath.
  EXPECT_TRUE(ReadDword(key, u"mine", data));
  EXPECT_EQ(7u, data);
  // Closing writes the pending set. It must be added to the file as it is now: writing out an
  // older picture of the registry would drop the child's value.
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  const std::string text = ReadText(folder_.path() + "/registry.txt");
  EXPECT_NE(std::string::npos, text.find("\"mine\"=dword:00000007")) << text;
  EXPECT_NE(std::string::npos, text.find("\"theirs\"=dword:00000009")) << text;
}

}  // namespace
