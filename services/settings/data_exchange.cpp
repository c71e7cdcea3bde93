/*
 * Holds sections of named values as an XML tree in memory and exchanges them with a signed
 * settings file. Load replaces the tree by the content of a verified file and remembers the path;
 * setters and getters work on the tree, which is made on first use; Save signs the serialized tree
 * and puts it in place through a temporary file. Changed values reach the disk only through Save.
 * The printer name and the profile folder are separate, process-wide state behind one lock, while
 * the tree belongs to its object and has no lock.
 */
#include "services/settings/data_exchange.h"

#include <mutex>
#include <string>

#include "core/runtime/file_stream.h"
#include "platform/win32/file_api.h"
#include "platform/win32/format.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/system_info.h"
#include "platform/win32/thread_api.h"
#include "services/settings/signed_settings_file.h"

namespace {

constexpr char kRootName[] = "QVCreatorData";
constexpr char16_t kDefaultPrinterName[] = u"Varne PDF Printer";

// Process-wide, set at start-up; held as standard strings and handed out as fresh copies, since
// the engine's strings are not safe to share between threads.
struct ProfileState {
  std::mutex lock;
  std::u16string printerName;
  std::u16string folder;
};

ProfileState& TheProfileState() {
  static ProfileState state;
  return state;
}

bool IsSeparator(WCHAR c) {
  return c == u'\\' || c == u'/';
}

// A path with a folder that is not the root of a file system (nor a bare drive).
bool IsStorablePath(const std::u16string& path) {
  // By example: "C:\x\a.xml" passes; "a.xml" has no separator, "\a.xml" leaves an empty folder,
  // "C:\a.xml" leaves the bare drive "C:", and "C:\x\" has no file name, so these four are
  // refused.
  const size_t separator = path.find_last_of(u"\\/");
  if (separator == std::u16string::npos) return false;
  std::u16string folder = path.substr(0, separator);
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  if (folder.empty()) return false;
  if (folder.size() == 2 && folder[1] == u':') return false;
  return separator + 1 < path.size();
}

uint64_t SecondsSince1970() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // A FILETIME counts units of 100 ns since 1601. Dividing by 10000000 gives seconds, and
  // 11644473600 seconds lie between 1601 and 1970, so 116444736000000000 units give 0.
  return units / 10000000ull - 11644473600ull;
}

// False for a missing file as well, so the first Save to a new path skips the check of old
// content.
bool IsNonEmptyFile(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  LARGE_INTEGER size;
  const bool nonEmpty = GetFileSizeEx(file, &size) && size.QuadPart > 0;
  CloseHandle(file);
  return nonEmpty;
}

// The flush counts towards success, since Save replaces the old file on the strength of this
// result. The stream is released on success and failure alike, before Save moves or deletes the
// file.
bool WriteWhole(const std::u16string& path, const CQV_ByteString& bytes) {
  IQV_FileWrite* stream = CreateFileWrite(path.c_str());
  if (!stream) return false;
  const bool ok =
      (bytes.IsEmpty() || stream->WriteBlock(bytes.GetPtr(), static_cast<uint64_t>(bytes.GetLength()))) &&
      stream->Flush();
  stream->Release();
  return ok;
}

}  // namespace

CBL_DataExchange::CBL_DataExchange() : m_pRoot(nullptr) {}

CBL_DataExchange::~CBL_DataExchange() {
  Clear();
}

CQV_WideString CBL_DataExchange::GetProfileFolder() {
  ProfileState& state = TheProfileState();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.folder.empty()) {
    WCHAR appData[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData) != S_OK || !appData[0])
      return CQV_WideString();
    std::u16string folder = appData;
    if (!IsSeparator(folder.back())) folder += u'\\';
    folder += u"Varne Software\\Varne PDF Rivider\\";
    folder += state.printerName.empty() ? std::u16string(kDefaultPrinterName) : state.printerName;
    // Creating the SettingTemplate subfolder makes its missing parents too, so this one call also
    // provides the profile folder itself. A folder that exists already is just as good.
    const int created = SHCreateDirectoryExW(nullptr, (folder + u"\\SettingTemplate").c_str(), nullptr);
    if (created != static_cast<int>(ERROR_SUCCESS) && created != static_cast<int>(ERROR_ALREADY_EXISTS))
      return CQV_WideString();
    // Kept only once the folder is there: a failure above returns an empty string and the next
    // call tries again.
    state.folder = folder;
  }
  return CQV_WideString(state.folder.c_str(), static_cast<int32_t>(state.folder.size()));
}

// Call this before the first successful GetProfileFolder: the folder is built from the name then
// and kept, so a later name changes GetPrinterName but not the folder. Null or empty leaves the
// present name.
void CBL_DataExchange::SetPrinterName(const WCHAR* printerName) {
  if (!printerName || !*printerName) return;
  ProfileState& state = TheProfileState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.printerName = printerName;
}

CQV_WideString CBL_DataExchange::GetPrinterName() {
  ProfileState& state = TheProfileState();
  std::lock_guard<std::mutex> hold(state.lock);
  // The conditional yields a temporary string in both cases, and binding it to a const reference
  // keeps it alive until the function ends.
  const std::u16string& name =
      state.printerName.empty() ? std::u16string(kDefaultPrinterName) : state.printerName;
  return CQV_WideString(name.c_str(), static_cast<int32_t>(name.size()));
}

CQV_WideString CBL_DataExchange::GetProfileFileName() {
  return CQV_WideString(u"VarnePrinterProfile.xml");
}

// Gives a bare name, to which Save adds the target's folder. At second 1700000000 in process 4321,
// the suffix "Save" gives "1700000000_4321_Save_varnetemp.xml".
CQV_WideString CBL_DataExchange::MakeTempFileName(const WCHAR* suffix) {
  // A 64-bit number has at most 20 digits, so 24 leaves room for the closing zero.
  WCHAR seconds[24] = {};
  FormatCounted(seconds, 24, u"%I64u", SecondsSince1970());
  CQV_WideString name;
  name.Format(u"%s_%d_%s_varnetemp.xml", seconds, static_cast<int>(GetCurrentProcessId()),
              suffix ? suffix : u"");
  return name;
}

// The getters come through here as well, so asking for an unknown section adds an empty element to
// the tree, and a later Save writes it.
CXML_Element* CBL_DataExchange::GetOrCreateSection(const char* section) {
  if (!section) return nullptr;
  if (!m_pRoot) {
    m_pRoot = new CXML_Element(CQV_ByteStringView(kRootName));
    if (!m_pRoot) return nullptr;
  }
  CXML_Element* found = m_pRoot->FindNamedChild(CQV_ByteStringView(), CQV_ByteStringView(section));
  if (found) return found;
  CXML_Element* created = new CXML_Element(CQV_ByteStringView(section));
  if (!created) return nullptr;
  // Only an element that the root refused is deleted here; an appended one stays in the tree.
  if (!m_pRoot->AppendChildElement(created)) {
    delete created;
    return nullptr;
  }
  return created;
}

bool CBL_DataExchange::SetString(const char* section, const char* attribute, const WCHAR* value) {
  CXML_Element* element = GetOrCreateSection(section);
  if (!element || !attribute) return false;
  // Null is stored as an empty text. GetString takes an empty text for a missing one, so this
  // brings back the reader's default.
  element->SetAttribute(CQV_ByteStringView(attribute), CQV_WideStringView(value ? value : u""));
  return true;
}

bool CBL_DataExchange::SetByteString(const char* section, const char* attribute, const char* utf8Value) {
  const CQV_WideString value = CQV_WideString::FromUTF8(utf8Value ? utf8Value : "");
  return SetString(section, attribute, value.c_str());
}

bool CBL_DataExchange::SetInt(const char* section, const char* attribute, int32_t value) {
  CXML_Element* element = GetOrCreateSection(section);
  if (!element || !attribute) return false;
  element->SetAttribute(CQV_ByteStringView(attribute), value);
  return true;
}

bool CBL_DataExchange::SetFloat(const char* section, const char* attribute, float value) {
  CXML_Element* element = GetOrCreateSection(section);
  if (!element || !attribute) return false;
  element->SetAttribute(CQV_ByteStringView(attribute), value);
  return true;
}

CQV_WideString CBL_DataExchange::GetString(const char* section, const char* attribute,
                                           const WCHAR* defaultValue) {
  CXML_Element* element = GetOrCreateSection(section);
  CQV_WideString value;
  if (element && attribute) element->GetAttribute(CQV_ByteStringView(attribute), value);
  return value.IsEmpty() ? CQV_WideString(defaultValue) : value;
}

CQV_ByteString CBL_DataExchange::GetByteString(const char* section, const char* attribute,
                                               const char* defaultValue) {
  CXML_Element* element = GetOrCreateSection(section);
  CQV_WideString value;
  if (element && attribute) element->GetAttribute(CQV_ByteStringView(attribute), value);
  return value.IsEmpty() ? CQV_ByteString(defaultValue) : CQV_ByteString::FromUnicode(value);
}

int32_t CBL_DataExchange::GetInt(const char* section, const char* attribute, int32_t defaultValue) {
  CXML_Element* element = GetOrCreateSection(section);
  // Starts as the default, which is therefore the answer when the section or attribute name is
  // null.
  int32_t value = defaultValue;
  if (element && attribute) element->GetAttributeInt(CQV_ByteStringView(attribute), value);
  return value;
}

float CBL_DataExchange::GetFloat(const char* section, const char* attribute, float defaultValue) {
  CXML_Element* element = GetOrCreateSection(section);
  float value = defaultValue;
  if (element && attribute) element->GetAttributeFloat(CQV_ByteStringView(attribute), value);
  return value;
}

// The text without a signature, which Save adds only to its own copy. Unlike the getters, this
// does not create a tree.
CQV_ByteString CBL_DataExchange::GetXmlText() const {
  return m_pRoot ? m_pRoot->Serialize() : CQV_ByteString();
}

// Returns 1 only for a file that verified. The old tree and path are dropped even when loading
// then fails, except for a null or empty path, which returns before Clear.
int32_t CBL_DataExchange::Load(const WCHAR* path) {
  if (!path || !*path) return 0;
  Clear();
  const std::u16string target = path;
  if (!IsStorablePath(target)) return 0;
  if (!PathFileExistsW(path)) {
    // CREATE_NEW fails when the file has appeared since the test above, so existing content is not
    // cut to nothing.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) return 0;
    CloseHandle(file);
  }
  const CQV_WideString filePath(path);
  CQV_ByteString data;
  const SettingsFileCheck check = ReadVerifiedSettingsText(filePath, data);
  if (check == SettingsFileCheck::Unreadable) return 0;
  if (check == SettingsFileCheck::Verified)
    m_pRoot = CXML_Element::Parse(data.GetPtr(), static_cast<size_t>(data.GetLength()));
  // Remembered for an unverified file too: there is no tree then, but Reload and a Save without a
  // path still know the target.
  m_FilePath = filePath;
  return check == SettingsFileCheck::Verified ? 1 : 0;
}

int32_t CBL_DataExchange::Reload() {
  // A copy, because Load calls Clear, which empties m_FilePath while the path passed in is still
  // needed. Unsaved changes are lost by a reload.
  const CQV_WideString path = m_FilePath;
  return Load(path.c_str());
}

// The target is not touched until the new text is written and flushed to a temporary file, so a
// failure up to there leaves the old file as it was. Without a tree there is nothing to write and
// the result is 0.
int32_t CBL_DataExchange::Save(const WCHAR* path) {
  if (!m_pRoot) return 0;
  const std::u16string target = path && *path ? std::u16string(path) : std::u16string(m_FilePath.c_str());
  if (!IsStorablePath(target)) return 0;
  // The temporary file goes into the target's own folder so that the last step is a rename on one
  // volume; MoveFileExW without MOVEFILE_COPY_ALLOWED does not move a file to another volume.
  const std::u16string folder = target.substr(0, target.find_last_of(u"\\/") + 1);
  // The file SignSettingsFile would make of the written text, written in a single write and flushed
  // once: the signature covers the text as it reads back (UTF-8 decoded up to a zero byte).
  CQV_ByteString text = m_pRoot->Serialize();
  CQV_ByteString element;
  if (!MakeSignatureElement(CQV_WideString::FromUTF8(text.c_str(), -1), element)) return 0;
  // Appended after it was computed, so the signature does not cover itself.
  text += element;
  const std::u16string temporary = folder + MakeTempFileName(u"Save").c_str();
  if (!WriteWhole(temporary, text)) {
    DeleteFileW(temporary.c_str());
    return 0;
  }
  const CQV_WideString current(target.c_str());
  // Content that does not verify is set aside, not overwritten: "C:\x\p.xml" becomes
  // "C:\x\p.xml.1700000000_4321.unverified". An empty file, such as Load creates, is simply
  // replaced.
  if (IsNonEmptyFile(target) && !VerifySettingsFile(current)) {
    CQV_WideString aside;
    aside.Format(u"%s.%I64u_%d.unverified", target.c_str(), SecondsSince1970(),
                 static_cast<int>(GetCurrentProcessId()));
    // With no flags the move fails if that name is taken; Save then gives up and keeps both files.
    if (!MoveFileExW(target.c_str(), aside.c_str(), 0)) {
      DeleteFileW(temporary.c_str());
      return 0;
    }
  }
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temporary.c_str());
    return 0;
  }
  return 1;
}

void CBL_DataExchange::Clear() {
  delete m_pRoot;
  m_pRoot = nullptr;
  // The path goes with the tree, so a Save after this needs new values and a path of its own.
  m_FilePath.Empty();
}
