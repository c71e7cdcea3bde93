#include "platform/win32/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/module_exit.h"
#include "platform/win32/utf16.h"

namespace {

constexpr size_t kMaxKeyNameLength = 255;

struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return KtwCompareNoCase(a, b) < 0;
  }
};

struct RegValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegNode {
  std::u16string name;
  std::vector<RegValue> values;
  std::map<std::u16string, std::unique_ptr<RegNode>, NoCaseLess> children;

  RegValue* FindValue(std::u16string_view valueName) {
    for (RegValue& value : values) {
      if (KtwEqualNoCase(value.name, valueName)) return &value;
    }
    return nullptr;
  }
  RegNode* FindChild(const std::u16string& childName) {
    auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second.get();
  }
  // The child, made (with this name's case) when there is none.
  RegNode* ChildOrNew(const std::u16string& childName) {
    if (RegNode* child = FindChild(childName)) return child;
    auto made = std::make_unique<RegNode>();
    made->name = childName;
    RegNode* child = made.get();
    children.emplace(childName, std::move(made));
    return child;
  }
};

// The hives kept in the file. HKEY_CLASSES_ROOT is a view into HKEY_LOCAL_MACHINE.
const char16_t* const kHiveNames[] = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
                                      u"HKEY_CURRENT_CONFIG"};

struct KeyPath {
  size_t hive = 0;                    // index into kHiveNames
  std::vector<std::u16string> parts;  // components below the hive
};

// What an HKEY given out by this layer points at.
struct KeyHandle {
  KeyPath path;
  REGSAM access = 0;
  bool changed = false;  // something was changed through it: closing it flushes
};

// One change made through this layer. Changes are kept in memory until they are flushed; they
// replay onto the file's newer contents when another process (or another copy of this layer in
// the same process) wrote it meanwhile, so no writer loses another's changes.
struct Change {
  enum Kind { kCreateKey, kSetValue, kDeleteValue, kDeleteKey, kEmptyKey } kind;
  KeyPath path;
  RegValue value;  // kSetValue: the value; kDeleteValue: its name
};

struct Store {
  std::mutex mutex;
  std::string loadedPath;
  bool loaded = false;
  bool corrupt = false;
  bool oldForm = false;  // read from a file in the form before regedit's
  KtwFileIdentity identity;
  std::unique_ptr<RegNode> hives[4];
  std::unordered_set<KeyHandle*> handles;
  std::vector<Change> pending;  // made here and not yet in the file
  int changeSets = 0;           // open KtwRegistryBeginChangeSet calls
  bool exitFlushSet = false;

  void Clear() {
    for (auto& hive : hives) hive = std::make_unique<RegNode>();
    for (size_t i = 0; i < 4; ++i) hives[i]->name = kHiveNames[i];
    EnsureClassesRoot();
  }

  // HKEY_CLASSES_ROOT always exists on Windows, so the key behind it does here.
  void EnsureClassesRoot() {
    RegNode* node = hives[1].get();
    for (const char16_t* part : {u"SOFTWARE", u"Classes"}) {
      auto it = node->children.find(part);
      if (it == node->children.end()) {
        auto made = std::make_unique<RegNode>();
        made->name = part;
        it = node->children.emplace(part, std::move(made)).first;
      }
      node = it->second.get();
    }
  }
};

Store& TheStore() {
  static Store* store = new Store;  // never destroyed: keys may be closed from static destructors
  return *store;
}

std::string RegistryFilePath() {
  const char* configured = std::getenv("KTW_REGISTRY_FILE");
  if (configured && *configured) return configured;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.ktw/registry.txt";
}

void EnsureParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string parent = path.substr(0, slash);
  struct stat info;
  if (::stat(parent.c_str(), &info) == 0) return;
  EnsureParentFolder(parent);
  ::mkdir(parent.c_str(), 0700);
}

// ---- text form of the file ----
//
// The file is in regedit's export form ("Windows Registry Editor Version 5.00"), as UTF-8 with
// LF line ends: a "[HKEY_...\path]" line for every key, then its values, then an empty line.
// Values are @ (the default value) or a quoted name, '=', and the data: "text" for REG_SZ that
// is a well-formed terminated string, dword:xxxxxxxx for a four-byte REG_DWORD, hex: for
// REG_BINARY, and hex(<type>): for every other kind or shape (hex(2): REG_EXPAND_SZ, hex(7):
// REG_MULTI_SZ, hex(b): REG_QWORD, hex(1): a REG_SZ without its terminator), so no value changes
// on the way through the file. Hexadecimal data wraps after 76 columns with a '\' at the end of
// the line, as regedit writes it. In quoted names and text '\' and '"' are escaped with '\', and
// a line feed or carriage return in a value name is written \n or \r.

constexpr char kFileHeader[] = "Windows Registry Editor Version 5.00";
// The form before regedit's, read so that its files move to the current one.
constexpr char kOldFileHeader[] = "KTW-REGISTRY 1";

std::string QuotedText(std::u16string_view text) {
  std::string out = "\"";
  for (char c : KtwUtf16ToUtf8(text)) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The UTF-16 text of REG_SZ data that a quoted string gives back exactly: even length, one
// terminator at the end and none before it, no line breaks.
bool PlainString(const std::vector<BYTE>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  size_t units = data.size() / 2 - 1;
  text.resize(units);
  for (size_t i = 0; i <= units; ++i) {
    char16_t unit = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (i == units) return unit == 0;
    if (unit == 0 || unit == u'\n' || unit == u'\r') return false;
    text[i] = unit;
  }
  return true;
}

void WriteValue(const RegValue& value, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  std::string line = value.name.empty() ? std::string("@") : QuotedText(value.name);
  line += '=';
  std::u16string text;
  if (value.type == REG_SZ && PlainString(value.data, text)) {
    out += line + QuotedText(text) + '\n';
    return;
  }
  if (value.type == REG_DWORD && value.data.size() == 4) {
    uint32_t v = static_cast<uint32_t>(value.data[0] | value.data[1] << 8 | value.data[2] << 16) |
                 static_cast<uint32_t>(value.data[3]) << 24;
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", v);
    out += line + digits + '\n';
    return;
  }
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    char type[24];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
    line += type;
  }
  size_t column = line.size();
  for (size_t i = 0; i < value.data.size(); ++i) {
    line += kHex[value.data[i] >> 4];
    line += kHex[value.data[i] & 15];
    if (i + 1 == value.data.size()) break;
    line += ',';
    column += 3;
    if (column > 76) {
      line += "\\\n  ";
      column = 2;
    }
  }
  out += line + '\n';
}

void WriteNode(const RegNode& node, const std::string& path, std::string& out) {
  out += '[' + path + "]\n";
  for (const RegValue& value : node.values) WriteValue(value, out);
  out += '\n';
  for (const auto& child : node.children)
    WriteNode(*child.second, path + "\\" + KtwUtf16ToUtf8(child.second->name), out);
}

std::string Serialize(const Store& store) {
  std::string out = kFileHeader;
  out += "\n\n";
  for (size_t i = 0; i < 4; ++i) WriteNode(*store.hives[i], KtwUtf16ToUtf8(kHiveNames[i]), out);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted text at text[at] (the opening quote); at ends after the closing one.
bool ReadQuoted(std::string_view text, size_t& at, std::u16string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  std::string bytes;
  for (size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      out = KtwUtf8ToUtf16(bytes);
      at = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= text.size()) return false;
      c = text[i];
      if (c == 'n') {
        c = '\n';
      } else if (c == 'r') {
        c = '\r';
      } else if (c != '\\' && c != '"') {
        return false;
      }
    }
    bytes += c;
  }
  return false;
}

bool ReadHexBytes(std::string_view text, std::vector<BYTE>& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    if (i + 1 >= text.size()) return false;
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
    i += 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size()) {
      if (text[i] != ',') return false;
      ++i;
      if (i == text.size()) return false;  // a comma must be followed by a byte
    }
  }
  return true;
}

// One "[path]" line: creates the key and every key above it.
bool ReadKeyLine(Store& store, std::string_view path, RegNode*& current) {
  if (path.empty() || path.front() == '-') return false;  // regedit's deletions have no place here
  RegNode* node = nullptr;
  size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::u16string name = KtwUtf8ToUtf16(path.substr(start, end - start));
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    if (first) {
      for (size_t i = 0; i < 4; ++i)
        if (name == kHiveNames[i]) node = store.hives[i].get();
      if (!node) return false;
      first = false;
    } else {
      node = node->ChildOrNew(name);
    }
    start = end + 1;
  }
  current = node;
  return true;
}

bool ReadValueLine(std::string_view line, RegNode* current) {
  if (!current) return false;
  RegValue value;
  size_t at = 0;
  if (line[0] == '@') {
    at = 1;
  } else if (!ReadQuoted(line, at, value.name) || value.name.empty()) {
    return false;
  }
  if (at >= line.size() || line[at] != '=') return false;
  std::string_view data = line.substr(at + 1);
  if (!data.empty() && data[0] == '"') {
    size_t end = 0;
    std::u16string text;
    if (!ReadQuoted(data, end, text) || end != data.size()) return false;
    value.type = REG_SZ;
    for (char16_t unit : text) {
      value.data.push_back(static_cast<BYTE>(unit));
      value.data.push_back(static_cast<BYTE>(unit >> 8));
    }
    value.data.push_back(0);
    value.data.push_back(0);
  } else if (data.substr(0, 6) == "dword:") {
    std::string_view digits = data.substr(6);
    if (digits.size() != 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<BYTE>(v >> (8 * i)));
  } else if (data.substr(0, 4) == "hex:") {
    value.type = REG_BINARY;
    if (!ReadHexBytes(data.substr(4), value.data)) return false;
  } else if (data.substr(0, 4) == "hex(") {
    size_t close = data.find("):");
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint64_t type = 0;
    for (char c : data.substr(4, close - 4)) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      type = type << 4 | static_cast<uint64_t>(d);
    }
    if (type > 0xFFFFFFFFu) return false;
    value.type = static_cast<DWORD>(type);
    if (!ReadHexBytes(data.substr(close + 2), value.data)) return false;
  } else {
    return false;
  }
  if (current->FindValue(value.name)) return false;
  current->values.push_back(std::move(value));
  return true;
}

// Whether the line holds a value whose data are hexadecimal bytes, which may go on in the next
// line.
bool HexValueLine(std::string_view line) {
  size_t at = 0;
  std::u16string name;
  if (!line.empty() && line[0] == '@') {
    at = 1;
  } else if (!ReadQuoted(line, at, name)) {
    return false;
  }
  return line.substr(at, 4) == "=hex";
}

// The current form. Lines may end with CR LF; a line ending in '\' goes on in the next one.
// Lines starting with ';' are comments.
bool ParseCurrent(Store& store, std::string_view text) {
  RegNode* current = nullptr;
  std::string line;
  size_t start = 0;
  bool headerSeen = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view segment = text.substr(start, end - start);
    start = end + 1;
    if (!segment.empty() && segment.back() == '\r') segment.remove_suffix(1);
    if (!line.empty()) {
      while (!segment.empty() && (segment.front() == ' ' || segment.front() == '\t'))
        segment.remove_prefix(1);
    }
    line += segment;
    if (!line.empty() && line.back() == '\\' && HexValueLine(line)) {
      line.pop_back();
      if (start < text.size()) continue;
      return false;  // the file ends inside a value
    }
    std::string_view whole(line);
    if (!headerSeen) {
      if (!whole.empty()) {
        if (whole != kFileHeader) return false;
        headerSeen = true;
      }
    } else if (!whole.empty() && whole.front() != ';') {
      if (whole.front() == '[') {
        if (whole.size() < 2 || whole.back() != ']' ||
            !ReadKeyLine(store, whole.substr(1, whole.size() - 2), current))
          return false;
      } else if (!ReadValueLine(whole, current)) {
        return false;
      }
    }
    line.clear();
  }
  return headerSeen;
}

// ---- the form before regedit's ----
// "k <hive>\<path>" lines and "v <name or @> <type> <hex data or ->" lines; names in UTF-8
// with blanks, '%', '\' and '@' written as %XX.

bool PlainByte(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '%' && c != '\\' && c != '@';
}

bool Unescape(std::string_view text, std::u16string& out) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (!PlainByte(static_cast<unsigned char>(text[i]))) return false;
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigit(text[i + 1]);
    const int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  out = KtwUtf8ToUtf16(bytes);
  return true;
}

bool ParseOldLine(Store& store, std::string_view line, RegNode*& current) {
  if (line.size() < 2 || line[1] != ' ') return false;
  std::string_view rest = line.substr(2);
  if (line[0] == 'k') {
    size_t start = 0;
    RegNode* node = nullptr;
    bool first = true;
    while (start <= rest.size()) {
      size_t end = rest.find('\\', start);
      if (end == std::string_view::npos) end = rest.size();
      std::u16string part;
      if (!Unescape(rest.substr(start, end - start), part) || part.empty()) return false;
      if (first) {
        for (size_t i = 0; i < 4; ++i) {
          if (part == kHiveNames[i]) node = store.hives[i].get();
        }
        if (!node) return false;
        first = false;
      } else {
        RegNode* child = node->FindChild(part);
        if (!child) {
          auto made = std::make_unique<RegNode>();
          made->name = part;
          child = made.get();
          node->children.emplace(part, std::move(made));
        }
        node = child;
      }
      start = end + 1;
    }
    current = node;
    return true;
  }
  if (line[0] != 'v' || !current) return false;
  const size_t sp1 = rest.find(' ');
  if (sp1 == std::string_view::npos) return false;
  const size_t sp2 = rest.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return false;
  RegValue value;
  std::string_view name = rest.substr(0, sp1);
  if (name != "@" && (!Unescape(name, value.name) || value.name.empty())) return false;
  std::string_view type = rest.substr(sp1 + 1, sp2 - sp1 - 1);
  if (type.empty() || type.size() > 10) return false;
  uint64_t typeNumber = 0;
  for (char c : type) {
    if (c < '0' || c > '9') return false;
    typeNumber = typeNumber * 10 + static_cast<uint64_t>(c - '0');
  }
  if (typeNumber > 0xFFFFFFFFu) return false;
  value.type = static_cast<DWORD>(typeNumber);
  std::string_view hex = rest.substr(sp2 + 1);
  if (hex != "-") {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]);
      const int lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return false;
      value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
  }
  if (current->FindValue(value.name)) return false;
  current->values.push_back(std::move(value));
  return true;
}

bool ParseOld(Store& store, std::string_view text) {
  size_t start = 0;
  bool headerSeen = false;
  RegNode* current = nullptr;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!headerSeen) {
      if (line != kOldFileHeader) return false;
      headerSeen = true;
      continue;
    }
    if (line.empty()) continue;
    if (!ParseOldLine(store, line, current)) return false;
  }
  return headerSeen;
}

// UTF-16 text with its byte-order mark (as regedit writes it) becomes UTF-8 first.
std::string AsUtf8(const std::string& text) {
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    std::u16string units;
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                     static_cast<unsigned char>(text[i + 1]) << 8);
    return KtwUtf16ToUtf8(units);
  }
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) return text.substr(3);
  return text;
}

// *oldForm tells that the file was in the form before regedit's.
bool Parse(Store& store, const std::string& raw, bool* oldForm) {
  store.Clear();
  *oldForm = false;
  if (raw.empty()) return true;
  const std::string text = AsUtf8(raw);
  bool ok;
  if (text.compare(0, sizeof(kOldFileHeader) - 1, kOldFileHeader) == 0) {
    ok = ParseOld(store, text);
    *oldForm = ok;
  } else {
    ok = ParseCurrent(store, text);
  }
  store.EnsureClassesRoot();
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool IsPredefined(HKEY key, KeyPath& path);
bool ApplyChange(Store& store, const Change& change);
void FlushAtExit(void*);

// The store with the file's current contents and this process's pending changes on top.
void Reload(Store& store, const std::string& path) {
  const KtwFileIdentity now = KtwFileIdentityOf(path);
  if (store.loaded && store.loadedPath == path && store.identity == now) return;
  store.loadedPath = path;
  store.identity = now;
  store.loaded = true;
  store.corrupt = false;
  store.oldForm = false;
  if (!now.present) {
    store.Clear();
  } else {
    std::string text;
    if (!ReadWholeFile(path, text) || !Parse(store, text, &store.oldForm)) {
      store.corrupt = true;
      std::fprintf(stderr, "registry file %s cannot be read; it is left as it is\n", path.c_str());
      return;
    }
  }
  for (const Change& change : store.pending) ApplyChange(store, change);
}

// Writes the store to path (temporary file, fsync, rename, so a crash leaves either the old or
// the new file whole) under the exclusive lock held on lockFd. On success the pending changes
// are in the file; on failure they stay pending for the next flush.
LSTATUS WriteBack(Store& store, const std::string& path, int lockFd) {
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  Reload(store, path);
  if (store.corrupt) return static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT);
  store.EnsureClassesRoot();
  const std::string text = Serialize(store);
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED);
  }
  store.identity = KtwFileIdentityOf(path);
  store.oldForm = false;
  store.pending.clear();
  return ERROR_SUCCESS;
}

// One registry call: the in-process mutex, the file lock and a fresh view of the file.
class Session {
 public:
  Session() : store_(TheStore()), guard_(store_.mutex) {
    path_ = RegistryFilePath();
    // Changes made while the setting named another file belong to that file.
    if (!store_.pending.empty() && store_.loaded && store_.loadedPath != path_) {
      const std::string old = store_.loadedPath;
      const int oldLock = ::open((old + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (oldLock >= 0) {
        WriteBack(store_, old, oldLock);
        ::close(oldLock);
      }
      store_.pending.clear();
    }
    EnsureParentFolder(path_);
    lockFd_ = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0) {
      while (::flock(lockFd_, LOCK_SH) != 0 && errno == EINTR) {
      }
    }
    Reload(store_, path_);
    // A file in the old form is written anew in the current one the first time it is read.
    if (store_.oldForm && Status() == ERROR_SUCCESS) WriteBack(store_, path_, lockFd_);
  }
  ~Session() {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the lock
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ERROR_SUCCESS, or why the registry cannot be used now.
  LSTATUS Status() const {
    if (lockFd_ < 0) return static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED);
    if (store_.corrupt) return static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT);
    return ERROR_SUCCESS;
  }

  Store& store() { return store_; }

  // Makes the change in memory; the file gets it at the next flush.
  void Make(Change change) {
    ApplyChange(store_, change);
    store_.pending.push_back(std::move(change));
    if (!store_.exitFlushSet) {
      // In the add-in the store lives in the module, so it is flushed when the module goes.
      store_.exitFlushSet = true;
      KtwAtModuleExit(FlushAtExit);
    }
  }

  // A change through a handle is flushed when the handle is closed; one through a predefined
  // key, which is never closed, at once (unless a change set is open).
  LSTATUS Settle(HKEY key) {
    KeyPath path;
    if (!IsPredefined(key, path)) {
      reinterpret_cast<KeyHandle*>(key)->changed = true;
      return ERROR_SUCCESS;
    }
    return store_.changeSets > 0 ? ERROR_SUCCESS : Flush();
  }

  LSTATUS Flush() {
    if (LSTATUS status = Status()) return status;
    if (store_.pending.empty()) return ERROR_SUCCESS;
    return WriteBack(store_, path_, lockFd_);
  }

 private:
  Store& store_;
  std::lock_guard<std::mutex> guard_;
  std::string path_;
  int lockFd_ = -1;
};

void FlushAtExit(void*) {
  Session session;
  session.Flush();
}

// ---- keys ----

bool IsPredefined(HKEY key, KeyPath& path) {
  path = KeyPath();
  if (key == HKEY_CLASSES_ROOT) {
    path.hive = 1;
    path.parts = {u"SOFTWARE", u"Classes"};
  } else if (key == HKEY_CURRENT_USER) {
    path.hive = 0;
  } else if (key == HKEY_LOCAL_MACHINE) {
    path.hive = 1;
  } else if (key == HKEY_USERS) {
    path.hive = 2;
  } else if (key == HKEY_CURRENT_CONFIG) {
    path.hive = 3;
  } else {
    return false;
  }
  return true;
}

// The path and rights behind key; ERROR_INVALID_HANDLE for a key not handed out here.
LSTATUS LookupKey(Store& store, HKEY key, KeyPath& path, REGSAM& access) {
  if (IsPredefined(key, path)) {
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto* handle = reinterpret_cast<KeyHandle*>(key);
  if (!key || !store.handles.count(handle)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  path = handle->path;
  access = handle->access;
  return ERROR_SUCCESS;
}

RegNode* Resolve(Store& store, const KeyPath& path) {
  RegNode* node = store.hives[path.hive].get();
  for (const std::u16string& part : path.parts) {
    node = node->FindChild(part);
    if (!node) return nullptr;
  }
  return node;
}

// Makes the change in the store; false when the key it is for is gone (another writer deleted
// it), which drops the change as that writer's delete would have.
bool ApplyChange(Store& store, const Change& change) {
  if (change.kind == Change::kCreateKey) {
    RegNode* node = store.hives[change.path.hive].get();
    for (const std::u16string& part : change.path.parts) node = node->ChildOrNew(part);
    return true;
  }
  if (change.kind == Change::kDeleteKey) {
    if (change.path.parts.empty()) return false;
    KeyPath parentPath = change.path;
    parentPath.parts.pop_back();
    RegNode* parent = Resolve(store, parentPath);
    return parent && parent->children.erase(change.path.parts.back()) > 0;
  }
  RegNode* node = Resolve(store, change.path);
  if (!node) return false;
  switch (change.kind) {
    case Change::kSetValue:
      if (RegValue* value = node->FindValue(change.value.name)) {
        value->type = change.value.type;
        value->data = change.value.data;
      } else {
        node->values.push_back(change.value);
      }
      return true;
    case Change::kDeleteValue:
      for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (KtwEqualNoCase(it->name, change.value.name)) {
          node->values.erase(it);
          return true;
        }
      }
      return false;
    case Change::kEmptyKey:
      node->values.clear();
      node->children.clear();
      return true;
    default:
      return false;
  }
}

// Splits a subkey path. Empty or null gives no components. Windows documents a key name as one or
// more printable characters other than '\': so a leading '\', an empty component (a doubled
// '\') and a control character are a bad path name; one trailing '\' is allowed.
LSTATUS SplitSubKey(LPCWSTR subKey, std::vector<std::u16string>& parts) {
  parts.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::u16string_view text(subKey);
  if (text.front() == u'\\') return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
  if (text.back() == u'\\') text.remove_suffix(1);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end == start) return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
    if (end - start > kMaxKeyNameLength) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    for (size_t i = start; i < end; ++i)
      if (text[i] < 0x20) return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

REGSAM ExpandAccess(REGSAM desired) {
  constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericAll = 0x10000000u;
  constexpr REGSAM kMaximumAllowed = 0x02000000u;
  REGSAM access = desired & 0x00FFFFFFu;
  if (desired & kGenericRead) access |= KEY_READ;
  if (desired & kGenericWrite) access |= KEY_WRITE;
  if (desired & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  return access;
}

// The 64-bit process's view: the 32-bit view of HKLM\SOFTWARE lives under Wow6432Node.
void ApplyView(KeyPath& path, REGSAM desired) {
  if (!(desired & KEY_WOW64_32KEY) || path.hive != 1 || path.parts.empty()) return;
  if (!KtwEqualNoCase(path.parts[0], u"SOFTWARE")) return;
  if (path.parts.size() >= 2 &&
      (KtwEqualNoCase(path.parts[1], u"Wow6432Node") || KtwEqualNoCase(path.parts[1], u"Classes")))
    return;
  path.parts.insert(path.parts.begin() + 1, u"Wow6432Node");
}

HKEY NewHandle(Store& store, const KeyPath& path, REGSAM access) {
  auto* handle = new KeyHandle{path, access};
  store.handles.insert(handle);
  return reinterpret_cast<HKEY>(handle);
}

// Replaces the requested names with the stored ones, so a handle names its key exactly.
void CanonicalNames(Store& store, KeyPath& path) {
  RegNode* node = store.hives[path.hive].get();
  for (std::u16string& part : path.parts) {
    node = node->FindChild(part);
    if (!node) return;
    part = node->name;
  }
}

LSTATUS OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM desired, PHKEY result, DWORD* disposition,
                     bool create) {
  if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  Session session;
  if (LSTATUS status = session.Status()) return status;
  Store& store = session.store();
  KeyPath path;
  REGSAM parentAccess = 0;
  if (LSTATUS status = LookupKey(store, key, path, parentAccess)) return status;
  std::vector<std::u16string> parts;
  if (LSTATUS status = SplitSubKey(subKey, parts)) return status;
  if (!Resolve(store, path)) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
  path.parts.insert(path.parts.end(), parts.begin(), parts.end());
  ApplyView(path, desired);

  const bool created = !Resolve(store, path);
  if (created) {
    if (!create) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (!(parentAccess & KEY_CREATE_SUB_KEY)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    session.Make(Change{Change::kCreateKey, path, {}});
  }
  CanonicalNames(store, path);
  HKEY handle = NewHandle(store, path, ExpandAccess(desired) & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
  // A new key is a change of its own (a key may be all there is to say, as a printer's is).
  if (created) reinterpret_cast<KeyHandle*>(handle)->changed = true;
  *result = handle;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// The key behind a handle for a value operation, with the access it needs.
LSTATUS KeyFor(Store& store, HKEY key, REGSAM needed, RegNode*& node, KeyPath& path) {
  REGSAM access = 0;
  if (LSTATUS status = LookupKey(store, key, path, access)) return status;
  if ((access & needed) != needed) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  node = Resolve(store, path);
  return node ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_KEY_DELETED);
}

LSTATUS KeyFor(Store& store, HKEY key, REGSAM needed, RegNode*& node) {
  KeyPath path;
  return KeyFor(store, key, needed, node, path);
}

// Copies bytes into a caller's buffer with the Windows size rules.
LSTATUS DeliverData(const std::vector<BYTE>& bytes, BYTE* data, DWORD* dataSize) {
  if (data && !dataSize) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (!data) {
    *dataSize = needed;
    return ERROR_SUCCESS;
  }
  if (*dataSize < needed) {
    *dataSize = needed;
    return static_cast<LSTATUS>(ERROR_MORE_DATA);
  }
  if (needed) std::memcpy(data, bytes.data(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Narrow names and texts are in the ANSI code page.
std::u16string FromAnsi(const char* text, int length) {
  if (!text || length == 0) return std::u16string();
  const int units = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), units);
  if (length < 0 && !out.empty()) out.pop_back();  // the converted terminator
  return out;
}

std::vector<BYTE> ToAnsi(const std::vector<BYTE>& utf16) {
  const size_t units = utf16.size() / 2;
  std::u16string text(units, u'\0');
  if (units) std::memcpy(text.data(), utf16.data(), units * 2);
  std::vector<BYTE> out;
  if (units == 0) return out;
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return out;
  out.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(units), reinterpret_cast<char*>(out.data()),
                      bytes, nullptr, nullptr);
  return out;
}

LSTATUS QueryValue(HKEY key, const std::u16string& name, DWORD* type, BYTE* data, DWORD* dataSize,
                   bool narrow) {
  Session session;
  if (LSTATUS status = session.Status()) return status;
  RegNode* node = nullptr;
  if (LSTATUS status = KeyFor(session.store(), key, KEY_QUERY_VALUE, node)) return status;
  RegValue* value = node->FindValue(name);
  if (!value) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  if (type) *type = value->type;
  if (narrow && IsStringType(value->type)) return DeliverData(ToAnsi(value->data), data, dataSize);
  return DeliverData(value->data, data, dataSize);
}

LSTATUS SetValue(HKEY key, const std::u16string& name, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Session session;
  if (LSTATUS status = session.Status()) return status;
  RegNode* node = nullptr;
  KeyPath path;
  if (LSTATUS status = KeyFor(session.store(), key, KEY_SET_VALUE, node, path)) return status;
  session.Make(
      Change{Change::kSetValue, path, RegValue{name, type, std::vector<BYTE>(data, data + dataSize)}});
  return session.Settle(key);
}

LSTATUS DeleteKey(HKEY key, LPCWSTR subKey, REGSAM desired, bool wholeTree) {
  Session session;
  if (LSTATUS status = session.Status()) return status;
  Store& store = session.store();
  KeyPath path;
  REGSAM access = 0;
  if (LSTATUS status = LookupKey(store, key, path, access)) return status;
  std::vector<std::u16string> parts;
  if (LSTATUS status = SplitSubKey(subKey, parts)) return status;
  if (!Resolve(store, path)) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
  path.parts.insert(path.parts.end(), parts.begin(), parts.end());
  ApplyView(path, desired);
  RegNode* node = Resolve(store, path);
  if (!node) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  if (wholeTree && !subKey) {
    // Empties the key and keeps it.
    if ((access & (KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS)) != (KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS))
      return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    session.Make(Change{Change::kEmptyKey, path, {}});
    return session.Settle(key);
  }
  if (path.parts.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);  // a hive
  if (!wholeTree && !node->children.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  session.Make(Change{Change::kDeleteKey, path, {}});
  return session.Settle(key);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  return OpenOrCreate(key, subKey, desired, result, nullptr, false);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  const std::u16string wide = FromAnsi(subKey, -1);
  return RegOpenKeyExW(key, subKey ? wide.c_str() : nullptr, options, desired, result);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, LPVOID, PHKEY result,
                        DWORD* disposition) {
  if (!subKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  return OpenOrCreate(key, subKey, desired, result, disposition, true);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM desired,
                        LPVOID securityAttributes, PHKEY result, DWORD* disposition) {
  if (!subKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  const std::u16string wide = FromAnsi(subKey, -1);
  return RegCreateKeyExW(key, wide.c_str(), reserved, nullptr, options, desired, securityAttributes, result,
                         disposition);
}

LSTATUS RegCloseKey(HKEY key) {
  KeyPath path;
  if (IsPredefined(key, path)) return ERROR_SUCCESS;
  Store& store = TheStore();
  std::unique_lock<std::mutex> guard(store.mutex);
  auto* handle = reinterpret_cast<KeyHandle*>(key);
  if (!key || !store.handles.erase(handle)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  const bool changed = handle->changed;
  delete handle;
  if (!changed || store.changeSets > 0) return ERROR_SUCCESS;
  guard.unlock();
  Session session;
  return session.Flush();
}

LSTATUS RegFlushKey(HKEY key) {
  Session session;
  KeyPath path;
  REGSAM access = 0;
  if (LSTATUS status = LookupKey(session.store(), key, path, access)) return status;
  return session.Flush();
}

void KtwRegistryBeginChangeSet() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.mutex);
  ++store.changeSets;
}

LSTATUS KtwRegistryEndChangeSet() {
  Session session;
  Store& store = session.store();
  if (store.changeSets > 0) --store.changeSets;
  return store.changeSets > 0 ? ERROR_SUCCESS : session.Flush();
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  return QueryValue(key, valueName ? std::u16string(valueName) : std::u16string(), type, data, dataSize,
                    false);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  return QueryValue(key, FromAnsi(valueName, -1), type, data, dataSize, true);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  return SetValue(key, valueName ? std::u16string(valueName) : std::u16string(), type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  const std::u16string name = FromAnsi(valueName, -1);
  if (!IsStringType(type) || !data || dataSize == 0) return SetValue(key, name, type, data, dataSize);
  const std::u16string text = FromAnsi(reinterpret_cast<const char*>(data), static_cast<int>(dataSize));
  return SetValue(key, name, type, reinterpret_cast<const BYTE*>(text.data()),
                  static_cast<DWORD>(text.size() * sizeof(char16_t)));
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  Session session;
  if (LSTATUS status = session.Status()) return status;
  RegNode* node = nullptr;
  KeyPath path;
  if (LSTATUS status = KeyFor(session.store(), key, KEY_SET_VALUE, node, path)) return status;
  const std::u16string name = valueName ? valueName : u"";
  if (!node->FindValue(name)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  session.Make(Change{Change::kDeleteValue, path, RegValue{name, REG_NONE, {}}});
  return session.Settle(key);
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  return DeleteKey(key, subKey, 0, false);
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD) {
  if (!subKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  return DeleteKey(key, subKey, desired, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return DeleteKey(key, subKey, 0, true);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, LPWSTR keyClass,
                      DWORD* classLength, FILETIME* lastWriteTime) {
  if (!name || !nameLength) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Session session;
  if (LSTATUS status = session.Status()) return status;
  RegNode* node = nullptr;
  if (LSTATUS status = KeyFor(session.store(), key, KEY_ENUMERATE_SUB_KEYS, node)) return status;
  if (index >= node->children.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
  auto it = node->children.begin();
  std::advance(it, index);
  const std::u16string& childName = it->second->name;
  if (*nameLength <= childName.size()) return static_cast<LSTATUS>(ERROR_MORE_DATA);
  *nameLength = static_cast<DWORD>(KtwCopyWide(name, *nameLength, childName));
  if (keyClass && classLength && *classLength) keyClass[0] = 0;
  if (classLength) *classLength = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength, DWORD*, DWORD* type,
                      BYTE* data, DWORD* dataSize) {
  if (!valueName || !valueNameLength) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Session session;
  if (LSTATUS status = session.Status()) return status;
  RegNode* node = nullptr;
  if (LSTATUS status = KeyFor(session.store(), key, KEY_QUERY_VALUE, node)) return status;
  if (index >= node->values.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
  const RegValue& value = node->values[index];
  if (*valueNameLength <= value.name.size()) return static_cast<LSTATUS>(ERROR_MORE_DATA);
  if (data && dataSize && *dataSize < value.data.size()) {
    *dataSize = static_cast<DWORD>(value.data.size());
    return static_cast<LSTATUS>(ERROR_MORE_DATA);
  }
  *valueNameLength = static_cast<DWORD>(KtwCopyWide(valueName, *valueNameLength, value.name));
  if (type) *type = value.type;
  return DeliverData(value.data, data, dataSize);
}
