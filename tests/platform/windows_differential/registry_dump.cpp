// The registry as the add-in uses it: creating and opening keys (paths, case, the 32-bit view,
// HKEY_CLASSES_ROOT), every value kind with and without terminators, sizes and ERROR_MORE_DATA,
// the narrow forms, enumeration, deleting, and access rights. Everything lives under
// HKEY_CURRENT_USER\Software\KtwDifferential (and two machine keys); the keys are left in place
// for the export that run_differential.py compares with the stand-in's registry file.
#ifdef _WIN32
#include <windows.h>
using Unit = WCHAR;
#else
#include "platform/win32/registry.h"
using Unit = WCHAR;
#endif

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/windows_differential/dump_output.h"

namespace {

using Text16 = std::basic_string<Unit>;

// Zero-extends each byte, so "\xE4" becomes the unit 0x00E4. It does not accept null; callers with
// an optional name test for that first.
Text16 W(const char* text) {
  Text16 out;
  for (const char* p = text; *p; ++p) out += static_cast<Unit>(static_cast<unsigned char>(*p));
  return out;
}

std::string Narrow(const Unit* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    unsigned c = text[i];
    out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Text("\\u%04X", c);
  }
  return out;
}

const char kRoot[] = "Software\\KtwDifferential";

// A path as a key of the dump: backslashes and blanks spelled out.
std::string KeyOf(const char* path) {
  // The brackets keep the empty path visible as "[]"; "Keys\Deep\" becomes "[Keys/Deep/]".
  std::string out = "[";
  for (const char* p = path; *p; ++p)
    out += *p == '\\' ? std::string("/") : *p == ' ' ? std::string("_") : std::string(1, *p);
  return out + "]";
}

// Opens the key if it exists and creates it otherwise. The caller owns the returned handle and
// must close it; on failure it is null and the status is available through result.
HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr,
            LONG* result = nullptr) {
  HKEY key = nullptr;
  // The temporary string from W lives until the end of the full expression, so the pointer is
  // valid throughout the call.
  LONG status = RegCreateKeyExW(parent, W(path).c_str(), 0, nullptr, 0, access, nullptr, &key, disposition);
  if (result) *result = status;
  return status == ERROR_SUCCESS ? key : nullptr;
}

// Clears *key before the call, which lets callers reuse one variable and decide by "if (key)"
// whether there is a handle to close. A null path is passed on as null.
LONG Open(HKEY parent, const char* path, REGSAM access, HKEY* key) {
  *key = nullptr;
  return RegOpenKeyExW(parent, path ? W(path).c_str() : nullptr, 0, access, key);
}

// Reads a value into room bytes and reports status, type and size. The preset type 0xFFFF shows
// whether the call wrote a type at all.
std::string Query(HKEY key, const char* name, DWORD room) {
  // The vector is 8 bytes longer than the size the call is told, so data() is a usable pointer
  // even when room is 0.
  std::vector<BYTE> data(room + 8, 0xEE);
  DWORD type = 0xFFFF, size = room;
  LONG status = RegQueryValueExW(key, name ? W(name).c_str() : nullptr, nullptr, &type, data.data(), &size);
  std::string out = Text("%ld type=%lu size=%lu", static_cast<long>(status), static_cast<unsigned long>(type),
                         static_cast<unsigned long>(size));
  // Data is shown only on success, as the buffer's contents after ERROR_MORE_DATA are not defined.
  if (status == ERROR_SUCCESS) out += " data=" + HexBytes(data.data(), static_cast<int>(size));
  return out;
}

// With a null data pointer the call only reports the size needed, in bytes.
std::string Measure(HKEY key, const char* name) {
  DWORD type = 0xFFFF, size = 0xFFFF;
  LONG status = RegQueryValueExW(key, name ? W(name).c_str() : nullptr, nullptr, &type, nullptr, &size);
  return Text("%ld type=%lu size=%lu", static_cast<long>(status), static_cast<unsigned long>(type),
              static_cast<unsigned long>(size));
}

// The size is in bytes and is handed on unchecked, so a REG_DWORD of 2 bytes or a string without
// its terminator can be written just as given. For a complete string it includes the terminator.
LONG Set(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
  return RegSetValueExW(key, name ? W(name).c_str() : nullptr, 0, type, static_cast<const BYTE*>(data), size);
}

// Walks the indexes from 0 until a call fails and puts the ending status in the output. A normal
// end is ERROR_NO_MORE_ITEMS, 259, so a loop cut short by another error looks different.
std::string EnumKeys(HKEY key) {
  std::string out;
  for (DWORD i = 0;; ++i) {
    Unit name[300];
    // Set anew for each index: the call takes the room in units and overwrites it with the name's
    // length without the terminator. Key names have at most 255 characters, so 300 units are
    // enough.
    DWORD length = 300;
    LONG status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
      out += Text("end=%ld", static_cast<long>(status));
      break;
    }
    out += Narrow(name, length) + "|";
  }
  return out;
}

std::string EnumValues(HKEY key) {
  std::string out;
  for (DWORD i = 0;; ++i) {
    Unit name[300];
    // The length and the size are both overwritten by the call and so start afresh each time. Data
    // longer than 64 bytes would end the loop with ERROR_MORE_DATA; the longest value stored here
    // is the 40 bytes of "binary".
    DWORD length = 300, type = 0, size = 64;
    BYTE data[64];
    LONG status = RegEnumValueW(key, i, name, &length, nullptr, &type, data, &size);
    if (status != ERROR_SUCCESS) {
      out += Text("end=%ld", static_cast<long>(status));
      break;
    }
    out += Narrow(name, length) +
           Text(":%lu:%lu|", static_cast<unsigned long>(type), static_cast<unsigned long>(size));
  }
  return out;
}

// The steps build on each other: Keys\Deep\Deeper is needed by the opening and deleting cases, and
// the Order key made for enumeration is used again for the rights cases.
void DumpKeys(DumpOutput& out, HKEY root) {
  DWORD disposition = 0;
  LONG status = 0;
  // One call creates the missing parents as well. The disposition is 1 for a new key and 2 for an
  // existing one, so the second call, with other letter case, should give 2 if names match
  // regardless of case.
  HKEY deep = Create(root, "Keys\\Deep\\Deeper", KEY_ALL_ACCESS, &disposition, &status);
  out.Line("key.create-parents",
           Text("%ld %lu", static_cast<long>(status), static_cast<unsigned long>(disposition)));
  RegCloseKey(deep);
  deep = Create(root, "keys\\DEEP\\deeper", KEY_ALL_ACCESS, &disposition, &status);
  out.Line("key.create-existing",
           Text("%ld %lu", static_cast<long>(status), static_cast<unsigned long>(disposition)));
  RegCloseKey(deep);
  HKEY key;
  const char* paths[] = {"Keys\\Missing", "Keys\\Deep\\", "\\Keys", "Keys\\\\Deep", "Keys\\Deep\\\\", "",
                         "KEYS\\deep"};
  for (const char* path : paths) {
    LONG result = Open(root, path, KEY_READ, &key);
    out.Line((std::string("key.open.") + KeyOf(path)).c_str(), Text("%ld", static_cast<long>(result)));
    if (key) RegCloseKey(key);
  }
  LONG result = Open(root, nullptr, KEY_READ, &key);
  out.Line("key.open.null", Text("%ld", static_cast<long>(result)));
  if (key) RegCloseKey(key);
  const char* creates[] = {"Made\\\\Double", "\\Made\\Leading", "Made\\Trailing\\"};
  for (const char* path : creates) {
    Create(root, path, KEY_ALL_ACCESS, &disposition, &status);
    out.Line((std::string("key.create.") + KeyOf(path)).c_str(), Text("%ld", static_cast<long>(status)));
  }
  // The statuses above do not tell which names were really created from the doubled, leading and
  // trailing backslashes; the list of children does.
  HKEY made = nullptr;
  if (Open(root, "Made", KEY_READ, &made) == ERROR_SUCCESS) {
    out.Line("key.create.made-children", EnumKeys(made));
    RegCloseKey(made);
  }
  // Subkeys enumerate sorted without regard to case.
  HKEY order = Create(root, "Order");
  for (const char* name : {"beta", "Alpha", "gamma", "_under", "10", "9", "Zeta", "a b", "\xE4hnlich", "[x]"})
    RegCloseKey(Create(order, name));
  out.Line("key.enum-order", EnumKeys(order));
  Unit small[3];
  DWORD length = 3;
  result = RegEnumKeyExW(order, 1, small, &length, nullptr, nullptr, nullptr, nullptr);
  out.Line("key.enum-small", Text("%ld %lu", static_cast<long>(result), static_cast<unsigned long>(length)));
  // Deleting.
  out.Line("key.delete-with-children",
           Text("%ld", static_cast<long>(RegDeleteKeyW(root, W("Keys\\Deep").c_str()))));
  out.Line("key.delete-missing",
           Text("%ld", static_cast<long>(RegDeleteKeyW(root, W("Keys\\Nothing").c_str()))));
  // Deeper has no children and can go on its own. It is still there because RegDeleteKeyW refuses
  // Keys\Deep while that has a subkey.
  out.Line("key.delete-leaf",
           Text("%ld", static_cast<long>(RegDeleteKeyW(root, W("Keys\\Deep\\Deeper").c_str()))));
  RegCloseKey(Create(root, "Tree\\A\\B"));
  // This handle stays open while the key is deleted, and still has to be closed afterwards, since
  // deleting a key does not close its handles.
  HKEY tree = Create(root, "Tree");
  Set(tree, "v", REG_DWORD, "\1\0\0\0", 4);
  // Tree has both a subkey chain and a value at this point. The open that follows records whether
  // the key itself went with its contents.
  out.Line("key.delete-tree", Text("%ld", static_cast<long>(RegDeleteTreeW(root, W("Tree").c_str()))));
  out.Line("key.after-delete-tree", Text("%ld", static_cast<long>(Open(root, "Tree", KEY_READ, &key))));
  if (key) RegCloseKey(key);
  RegCloseKey(tree);
  RegCloseKey(order);
  // Rights.
  HKEY readOnly = nullptr;
  // KEY_READ does not include KEY_SET_VALUE, so the write below should be refused although the key
  // exists.
  Open(root, "Order", KEY_READ, &readOnly);
  out.Line("rights.set-on-read-key",
           Text("%ld", static_cast<long>(Set(readOnly, "x", REG_DWORD, "\0\0\0\0", 4))));
  HKEY queryOnly = nullptr;
  // KEY_QUERY_VALUE alone lacks KEY_ENUMERATE_SUB_KEYS, the right that listing subkeys needs.
  Open(root, "Order", KEY_QUERY_VALUE, &queryOnly);
  // Reset because the earlier enumeration used it with room for only 3 units.
  length = 300;
  Unit name[300];
  out.Line("rights.enum-without-right",
           Text("%ld", static_cast<long>(
                           RegEnumKeyExW(queryOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr))));
  RegCloseKey(queryOnly);
  RegCloseKey(readOnly);
  out.Line("rights.close-bad-handle",
           Text("%ld", static_cast<long>(RegCloseKey(reinterpret_cast<HKEY>(0x1234)))));
}

void DumpValues(DumpOutput& out, HKEY root) {
  HKEY key = Create(root, "Values");
  // Eight bytes with the terminator. The sz items below reuse it with other sizes: 6 drops the
  // terminator, 5 also cuts the c in half, 0 stores nothing, and the last unit alone, 2 bytes, is
  // the empty string.
  const Unit terminated[] = {'a', 'b', 'c', 0};
  const Unit expand[] = {'%', 'T', 'E', 'M', 'P', '%', '\\', 'x', 0};
  // Each string ends in a zero and one more zero ends the list: 9 units, 18 bytes.
  const Unit multi[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0};
  const Unit quoted[] = {'s', 'a', 'y', ' ', '"', 'h', 'i', '"', ' ', 'C', ':', '\\', 'd', 'i', 'r', 0};
  // Values are set in name order: Wine enumerates (and exports) them sorted, Windows in the
  // order they were set.
  struct Item {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  };
  // All eight bytes differ, so the dump shows the byte order: 08 07 06 05 04 03 02 01 on a
  // little-endian machine.
  const unsigned long long qword = 0x0102030405060708ULL;
  const DWORD dword = 0x12AB;
  const BYTE binary[40] = {0,  1,  2,  0xFE, 0xFF, 5,  6,  7,  8,  9,  10, 11, 12, 13,
                           14, 15, 16, 17,   18,   19, 20, 21, 22, 23, 24, 25, 26, 27,
                           28, 29, 30, 31,   32,   33, 34, 35, 36, 37, 38, 39};
  const Item items[] = {
      {nullptr, REG_SZ, terminated, sizeof terminated},
      {"binary", REG_BINARY, binary, sizeof binary},
      {"binary-empty", REG_BINARY, "", 0},
      {"custom-type", 0x12345, "\xAA", 1},
      {"dword", REG_DWORD, &dword, 4},
      {"dword-big-endian", REG_DWORD_BIG_ENDIAN, "\0\0\1\2", 4},
      {"dword-short", REG_DWORD, "\1\2", 2},
      {"expand", REG_EXPAND_SZ, expand, sizeof expand},
      {"multi", REG_MULTI_SZ, multi, sizeof multi},
      {"none", REG_NONE, "\1\2", 2},
      {"quoted", REG_SZ, quoted, sizeof quoted},
      {"qword", REG_QWORD, &qword, 8},
      {"sz", REG_SZ, terminated, sizeof terminated},
      {"sz-empty", REG_SZ, terminated + 3, 2},
      {"sz-odd", REG_SZ, terminated, 5},
      {"sz-unterminated", REG_SZ, terminated, 6},
      {"sz-zero-size", REG_SZ, terminated, 0},
  };
  // A null name stands for the key's default value and appears as "@" in the dump. Each item is
  // read back right after it is set, so a later item cannot disturb its lines.
  for (const Item& item : items) {
    LONG status = Set(key, item.name, item.type, item.data, item.size);
    std::string base = std::string("value.") + (item.name ? item.name : "@");
    out.Line((base + ".set").c_str(), Text("%ld", static_cast<long>(status)));
    out.Line((base + ".query").c_str(), Query(key, item.name, 256));
    out.Line((base + ".measure").c_str(), Measure(key, item.name));
  }
  // An empty name should reach the same default value as the null name, giving the same text as
  // value.@.query.
  out.Line("value.default-by-empty-name", Query(key, "", 256));
  // The value has 8 bytes but only 4 are offered, so this should give ERROR_MORE_DATA, 234, with
  // the needed size of 8 and no data.
  out.Line("value.small-buffer", Query(key, "sz", 4));
  out.Line("value.missing", Query(key, "nothing", 256));
  out.Line("value.enum", EnumValues(key));
  // Replacing keeps the place; names compare without regard to case.
  Set(key, "SZ", REG_DWORD, &dword, 4);
  // If "SZ" hit the existing value, this shows type 4 and the bytes AB 12 00 00 in place of the
  // string.
  out.Line("value.replaced-other-case", Query(key, "sz", 256));
  // Deleted twice in a row: the first call finds the value set by the loop, the second finds it
  // gone.
  out.Line("value.delete", Text("%ld", static_cast<long>(RegDeleteValueW(key, W("none").c_str()))));
  out.Line("value.delete-missing", Text("%ld", static_cast<long>(RegDeleteValueW(key, W("none").c_str()))));
  // A name with every character a file format must escape.
  Set(key, "odd \"name\" \\ with = and ]", REG_SZ, terminated, sizeof terminated);
  out.Line("value.odd-name", Query(key, "odd \"name\" \\ with = and ]", 256));
  RegCloseKey(key);

  // Insertion order of values.
  HKEY order = Create(root, "ValueOrder");
  // Here the order of setting differs from the sorted order alpha, Mid, zeta, so the two ways of
  // enumerating can be told apart. A key of its own confines that difference to one line.
  for (const char* name : {"zeta", "alpha", "Mid"}) Set(order, name, REG_DWORD, &dword, 4);
  out.Line("value.enum-order", EnumValues(order));
  RegCloseKey(order);

  // The narrow forms: ANSI text in and out (code page 1252).
  HKEY narrow = Create(root, "Narrow");
  const char ansi[] = "d\xE9j\xE0 \x80";
  LONG status = RegSetValueExA(narrow, "ansi", 0, REG_SZ, reinterpret_cast<const BYTE*>(ansi), sizeof ansi);
  out.Line("narrow.set", Text("%ld", static_cast<long>(status)));
  // Reads the text back as stored, in wide form. With code page 1252 the 7 bytes become 7 units,
  // 14 bytes, and the byte 0x80 becomes 0x20AC, shown as AC 20.
  out.Line("narrow.query-wide", Query(narrow, "ansi", 256));
  BYTE back[64];
  DWORD size = sizeof back, type = 0;
  status = RegQueryValueExA(narrow, "ansi", nullptr, &type, back, &size);
  out.Line("narrow.query", Text("%ld %lu %lu ", static_cast<long>(status), static_cast<unsigned long>(type),
                                static_cast<unsigned long>(size)) +
                               HexBytes(back, static_cast<int>(size)));
  // The size goes in as room and comes out as length, so it is set before every query. Three bytes
  // cannot hold the 7 of the text; only status and size are dumped, not the buffer.
  size = 3;
  status = RegQueryValueExA(narrow, "ansi", nullptr, &type, back, &size);
  out.Line("narrow.query-small",
           Text("%ld %lu", static_cast<long>(status), static_cast<unsigned long>(size)));
  status = RegSetValueExA(narrow, "dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4);
  size = sizeof back;
  // Only string types are converted between ANSI and wide, so the number should come back as the
  // same 4 bytes.
  status = RegQueryValueExA(narrow, "dword", nullptr, &type, back, &size);
  out.Line("narrow.dword", Text("%ld %lu ", static_cast<long>(status), static_cast<unsigned long>(size)) +
                               HexBytes(back, static_cast<int>(size)));
  HKEY opened = nullptr;
  status = RegOpenKeyExA(root, "NARROW", 0, KEY_READ, &opened);
  out.Line("narrow.open", Text("%ld", static_cast<long>(status)));
  if (opened) RegCloseKey(opened);
  RegCloseKey(narrow);
}

// Writing under HKEY_LOCAL_MACHINE usually needs administrator rights. A refusal does not stop the
// run; it appears as a status in the dump, and the lines after it then report what they find.
void DumpViews(DumpOutput& out) {
  // The 32-bit view of the machine's software key, and HKEY_CLASSES_ROOT.
  LONG status = 0;
  HKEY wow = Create(HKEY_LOCAL_MACHINE, "Software\\KtwDifferential32", KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                    nullptr, &status);
  out.Line("view.create-32", Text("%ld", static_cast<long>(status)));
  if (wow) RegCloseKey(wow);
  HKEY key = nullptr;
  // On 64-bit Windows the 32-bit view of the machine's Software key is stored under Wow6432Node,
  // so the key made above should be found by this path.
  out.Line("view.open-wow6432node",
           Text("%ld", static_cast<long>(Open(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\KtwDifferential32",
                                              KEY_READ, &key))));
  if (key) RegCloseKey(key);
  // The same path in the 64-bit view should not find it, which gives ERROR_FILE_NOT_FOUND, 2, as
  // long as no key of that name exists there.
  out.Line("view.open-64",
           Text("%ld", static_cast<long>(Open(HKEY_LOCAL_MACHINE, "Software\\KtwDifferential32",
                                              KEY_READ | KEY_WOW64_64KEY, &key))));
  if (key) RegCloseKey(key);
  // HKEY_CLASSES_ROOT merges the user's and the machine's classes. A new key goes to the machine's
  // part, which the open below checks.
  HKEY classes = Create(HKEY_CLASSES_ROOT, ".ktwdifferential", KEY_ALL_ACCESS, nullptr, &status);
  out.Line("view.classes-create", Text("%ld", static_cast<long>(status)));
  if (classes) RegCloseKey(classes);
  out.Line("view.classes-in-machine",
           Text("%ld", static_cast<long>(
                           Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\.ktwdifferential", KEY_READ, &key))));
  if (key) RegCloseKey(key);
  // Needs the Ex form, because RegDeleteKeyW cannot name the 32-bit view. Both deletions go
  // unrecorded, and they must come after the lines that look the keys up.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, W("Software\\KtwDifferential32").c_str(), KEY_WOW64_32KEY, 0);
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(".ktwdifferential").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  // Clears what an earlier run left; otherwise the first create would report an existing key and
  // the enumerations would list old entries. The results are ignored because the key need not
  // exist. The second call removes the root key itself if it remains.
  RegDeleteTreeW(HKEY_CURRENT_USER, W(kRoot).c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, W(kRoot).c_str());
  HKEY root = Create(HKEY_CURRENT_USER, kRoot);
  if (!root) {
    std::fprintf(stderr, "cannot create HKEY_CURRENT_USER\\%s\n", kRoot);
    return 1;
  }
  DumpOutput out;
  // DumpKeys and DumpValues work in separate subkeys of root, which stays open until all three are
  // done.
  DumpKeys(out, root);
  DumpValues(out, root);
  DumpViews(out);
  RegCloseKey(root);
  // Exits with 0 only if the dump was written completely; a failing registry call is a line in the
  // dump and does not change the exit code.
  return out.Save(argv[1]) ? 0 : 1;
}
