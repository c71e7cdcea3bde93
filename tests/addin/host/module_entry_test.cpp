/*
 * Loads the add-in module through the platform layer's Windows calls and checks what it leaves in
 * the registry, in the log folder and in its COM object counts. Each test gets its own temporary
 * directory, which environment variables name as the place of the registry file, the profile and
 * the named objects. The module runs in a forked child, and the child's exit code carries its
 * failures back to the test. What the child wrote is then read from disk by the parent, or
 * compared inside the child as registry snapshots. A setting the module must see at load has to be
 * written before the child is started.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "addin/host/addin_identities.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"

namespace fs = std::filesystem;

namespace {

using EntryPoint = HRESULT (*)();
using GetClassObjectEntry = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

// The module's settings key, used here below HKEY_CURRENT_USER; its EnableLog value switches the
// log on (1) or off (0).
const char16_t kAddinKey[] = u"SOFTWARE\\Varne Software\\Varne PDF Rivider";

// Fixture for one private environment per test. The paths are set in the parent and copied into
// the child by fork, so both sides look at the same files.
class ModuleEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the directory's final name
    // over the X characters.
    char pattern[] = "/tmp/ktw-addin-test-XXXXXX";
    root_ = mkdtemp(pattern);
    // Set before the test's first registry call; the child inherits all three variables through
    // fork. The last argument 1 replaces a value left by an earlier test.
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").c_str(), 1);
    setenv("KTW_NAMED_OBJECTS_DIR", (root_ / "objects").c_str(), 1);
    // The objects directory is made here but the profile tree is not, so a test can tell whether
    // the module created its log folders.
    fs::create_directories(root_ / "objects");
    // The registration test compares this path with the text written to the registry, so it must
    // be absolute and free of symbolic links. canonical throws if the module does not exist.
    module_path_ = fs::canonical(KTW_ADDIN_MODULE);
    log_folder_ =
        root_ / "profile" / "AppData" / "Roaming" / "Varne Software" / "Varne PDF Rivider" / "Rivider-Log";
  }
  // Runs in the parent alone, since the child leaves through _exit; the directory therefore
  // outlives the child and can be inspected after it.
  void TearDown() override { fs::remove_all(root_); }

  // Each load runs in a process of its own, as each host process loads the module once. The
  // child ends with _exit, so the process-wide objects the module's platform layer keeps for the
  // life of a process are never reported as leaks of an unloaded module.
  void InChild(const std::function<void()>& body) {
    // Output still buffered at the fork would be copied into the child and printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      body();
      // _exit does not flush stdio, so without this the child's failure messages would be lost.
      fflush(nullptr);
      // A failed ASSERT merely returns from the function it stands in. The failure stays recorded
      // in the child's copy of the test result, and this turns it into exit code 1.
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first; a child
    // killed by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed";
  }

  // Loads the module by its Windows name from its folder, as the host process does.
  void Load() {
    std::u16string name = KtwUtf8ToUtf16((module_path_.parent_path() / "KTW_ExcelAddin_x64.dll").string());
    module_ = LoadLibraryW(name.c_str());
    ASSERT_NE(module_, nullptr) << KtwLastLoadError();
  }
  void Unload() {
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
  }
  template <typename T>
  T Entry(const char* name) {
    // T is not checked against the export, so the caller must name its exact signature. The step
    // through void (*)() is the form GCC accepts without a warning about function casts.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

  // Creates the key if it is missing. Tests call it in the parent ahead of InChild, so that the
  // value is in place when the module loads.
  static void SetDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(handle);
  }
  // Returns true only if the value exists and is a REG_DWORD; a missing key, a missing value or
  // another type gives false.
  static bool ReadDword(HKEY root, const char16_t* key, const char16_t* name, DWORD& value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    DWORD size = 4, type = 0;
    LSTATUS status = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS && type == REG_DWORD;
  }

  // Every key ("K path") and value ("V path|name|type|data") below the key, paths lower-cased
  // (the registry compares names without regard to case).
  static void Dump(HKEY root, const std::u16string& path, std::set<std::string>& out) {
    // Calls itself for each subkey and collects into the same set. A key that cannot be opened
    // adds nothing.
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::string lower = KtwUtf16ToUtf8(path);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The root has an empty path and gets no line of its own.
    if (!path.empty()) out.insert("K " + lower);
    for (DWORD i = 0;; ++i) {
      WCHAR name[512];
      // The lengths go in as capacity and come back as the size used, so they must be set anew for
      // each value.
      DWORD nameLength = 512, type = 0;
      BYTE data[4096];
      DWORD size = sizeof(data);
      if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      // Stays empty for types other than REG_DWORD and REG_SZ; such a value is told by its name
      // and type number.
      std::string text;
      if (type == REG_DWORD) {
        DWORD value = 0;
        memcpy(&value, data, 4);
        text = std::to_string(value);
      } else if (type == REG_SZ) {
        // The size counts bytes and the text ends at the first terminator. "1.0" stored with its
        // terminator is 8 bytes, so 4 units, cut at index 3; without a terminator find gives npos
        // and the whole text is kept.
        text = KtwUtf16ToUtf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(data), size / 2)
                .substr(0,
                        std::u16string_view(reinterpret_cast<const char16_t*>(data), size / 2).find(u'\0')));
      }
      // Name and data keep their case, unlike the path. A key's default value has an empty name
      // and so reads "V path||1|text", while a DWORD of 3 ends in "|4|3".
      out.insert("V " + lower + "|" + KtwUtf16ToUtf8(std::u16string(name, nameLength)) + "|" +
                 std::to_string(type) + "|" + text);
    }
    for (DWORD i = 0;; ++i) {
      WCHAR name[512];
      DWORD nameLength = 512;
      if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      // No backslash is put before a top-level key, so paths start with "software" and not with
      // "\software".
      std::u16string child =
          path.empty() ? std::u16string(name, nameLength) : path + u"\\" + std::u16string(name, nameLength);
      Dump(root, child, out);
    }
    RegCloseKey(key);
  }
  // A snapshot of the whole machine hive as a set, so that two of them can be subtracted.
  static std::set<std::string> Machine() {
    std::set<std::string> out;
    Dump(HKEY_LOCAL_MACHINE, u"", out);
    return out;
  }
  // The lines of a that b lacks. A value whose data changed counts as new, because the data is
  // part of its line; a line missing from a is not reported.
  static std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const std::string& line : a)
      if (!b.count(line)) out.insert(line);
    return out;
  }

  // Gives an empty string for a file that does not exist, which lets WaitForLines poll before the
  // log is created. Binary mode keeps the \r\n ends.
  std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The worker writes within a moment; waits (bounded) until the file holds `lines` lines.
  std::string WaitForLines(const fs::path& path, size_t lines) {
    std::string text;
    // At most 500 rounds of 10 ms, about five seconds. When time runs out the text read so far is
    // returned, and the caller's own check has to fail.
    for (int i = 0; i < 500; ++i) {
      text = ReadFile(path);
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  // Checks the form alone: a 'd' in the shape stands for a digit and other characters for
  // themselves. "2024/01/31-09:05:07-042" passes, and so would a month 99.
  static bool IsTimeStamp(const std::string& text) {
    const std::string shape = "dddd/dd/dd-dd:dd:dd-ddd";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
        return false;
    return true;
  }

  // Void members and not lambdas, so they can use the ASSERT macros and the fixture's state while
  // they run whole inside a child.
  void RegisterAndUnregister();
  void UseClassObject();

  fs::path root_;
  fs::path module_path_;
  fs::path log_folder_;
  // Set in the child that loads the module; the parent's copy stays null.
  HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(ModuleEntry, FirstLoadCreatesLogSwitchOffAndWritesNoLog) {
  InChild([&] {
    Load();
    Unload();
  });
  // Neither 0 nor 10000, so a value that was not really read cannot pass for an expected one.
  DWORD value = 99;
  ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, kAddinKey, u"EnableLog", value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(fs::exists(log_folder_.parent_path().parent_path()));  // no folder chain either
  // The host program runs its web content in IE10 mode.
  WCHAR program[1024] = {};
  // The child is a fork of this test program, so the host name the module sees is this program's
  // file name.
  GetModuleFileNameW(nullptr, program, 1024);
  std::u16string host = KtwUtf8ToUtf16(fs::path(KtwUtf16ToUtf8(program)).filename().string());
  ASSERT_TRUE(
      ReadDword(HKEY_CURRENT_USER,
                u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
                host.c_str(), value));
  EXPECT_EQ(value, 10000u);
}

TEST_F(ModuleEntry, EnabledLogHoldsDllMainLinesInColumns) {
  // Written before the load, since the attach record is expected already while the module is being
  // loaded.
  SetDword(HKEY_CURRENT_USER, kAddinKey, u"EnableLog", 1);
  InChild([&] {
    Load();
    // The file is named after the thread that ran the module entry; the attach record reaches
    // it while the module is loaded.
    DWORD loader = GetCurrentThreadId();
    // Two lines are the header and the attach record.
    std::string early = WaitForLines(log_folder_ / ("ExcelAddin" + std::to_string(loader) + ".log"), 2);
    EXPECT_NE(early.find("DllMain"), std::string::npos);
    Unload();
  });
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(log_folder_))
    names.insert(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // "ExcelAddin" has 10 characters and ".log" has 4, so the rest is the thread id:
  // "ExcelAddin4242.log" is 18 long and gives 4 characters, "4242". Rebuilding the name below
  // checks both fixed parts.
  std::string tid = names.begin()->substr(10, names.begin()->size() - 14);
  EXPECT_EQ(*names.begin(), "ExcelAddin" + tid + ".log");
  std::string text = ReadFile(log_folder_ / *names.begin());
  std::string header = "level     time                          ThreadID  content\r\n";
  // Comes first because the substr that takes the rest throws if the text is shorter than the
  // header.
  ASSERT_GE(text.size(), header.size());
  EXPECT_EQ(text.substr(0, header.size()), header);  // no byte-order mark before it
  std::string rest = text.substr(header.size());
  // One record on attach, one on detach, each exactly in the column layout.
  ASSERT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << rest;
  // Just past the first line end, which the count above has shown to exist.
  size_t split = rest.find('\n') + 1;
  std::string first = rest.substr(0, split);
  for (const std::string& line : {first, rest.substr(split)}) {
    SCOPED_TRACE(line);
    // Level in 10 columns, time stamp in 30, thread id in 10, then the message.
    ASSERT_EQ(line.size(), 59u);
    EXPECT_EQ(line.substr(0, 10), "Debug     ");
    EXPECT_TRUE(IsTimeStamp(line.substr(10, 23)));
    // The stamp is 23 wide, so 7 blanks fill its column up to position 40.
    EXPECT_EQ(line.substr(33, 7), std::string(7, ' '));
    // A 32-bit thread id has at most 10 digits, so the padding cannot go negative. The id comes
    // from the file name, so attach and detach must both have been recorded for that same thread.
    std::string paddedTid = tid + std::string(10 - tid.size(), ' ');
    EXPECT_EQ(line.substr(40, 10), paddedTid);
    // "DllMain" with its line end is 9 characters, which with the columns 10 + 30 + 10 makes the
    // 59 checked above.
    EXPECT_EQ(line.substr(50), "DllMain\r\n");
  }
}

TEST_F(ModuleEntry, TwoProcessesWriteTwoLogFiles) {
  SetDword(HKEY_CURRENT_USER, kAddinKey, u"EnableLog", 1);
  for (int i = 0; i < 2; ++i)
    InChild([&] {
      Load();
      Unload();
    });
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(log_folder_))
    names.insert(entry.path().filename().string());
  // InChild waits for its child, so the two loads follow each other; two files show that the
  // second did not append to the first one's log.
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    EXPECT_EQ(name.substr(0, 10), "ExcelAddin");
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
  }
}

TEST_F(ModuleEntry, RegistrationWritesExactlyTheClassKeys) {
  InChild([&] { RegisterAndUnregister(); });
}

// Registers and unregisters in one child and compares both results with a single snapshot taken
// beforehand.
void ModuleEntry::RegisterAndUnregister() {
  Load();
  // Taken after Load, so that whatever the module writes while loading is not counted as
  // registration.
  std::set<std::string> before = Machine();
  ASSERT_EQ(Entry<EntryPoint>("DllRegisterServer")(), S_OK);
  std::set<std::string> added = Minus(Machine(), before);

  // Ids come in two spellings: lower case for key paths, which Dump lower-cases, and upper case
  // for value data, which keeps the case it was written in.
  const std::string clsid = "{bd1f4c11-5491-4dd3-9bc0-758ff07081c0}";
  const std::string libid = "{ec0aa958-5a2c-4425-8e93-96f3a744dd66}";
  const std::string libidText = "{EC0AA958-5A2C-4425-8E93-96F3A744DD66}";
  const std::string clsidText = "{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}";
  const std::string classes = "software\\classes\\";
  const std::string addins = "software\\microsoft\\office\\excel\\addins";
  const std::string marshaller = "{00020424-0000-0000-C000-000000000046}";
  // "software" and "software\classes" are not listed, so they must already exist in the snapshot.
  // A new key or value in the registration needs its line here.
  std::set<std::string> expected = {
      "K " + classes + "exceladdin.exceladdinzk.1",
      "V " + classes + "exceladdin.exceladdinzk.1||1|ExcelAddinZK Class",
      "K " + classes + "exceladdin.exceladdinzk.1\\clsid",
      "V " + classes + "exceladdin.exceladdinzk.1\\clsid||1|" + clsidText,
      "K " + classes + "exceladdin.exceladdinzk",
      "V " + classes + "exceladdin.exceladdinzk||1|ExcelAddinZK Class",
      "K " + classes + "exceladdin.exceladdinzk\\clsid",
      "V " + classes + "exceladdin.exceladdinzk\\clsid||1|" + clsidText,
      "K " + classes + "exceladdin.exceladdinzk\\curver",
      "V " + classes + "exceladdin.exceladdinzk\\curver||1|ExcelAddin.ExcelAddinZK.1",
      "K " + classes + "clsid",
      "K " + classes + "clsid\\" + clsid,
      "V " + classes + "clsid\\" + clsid + "||1|ExcelAddinZK Class",
      "K " + classes + "clsid\\" + clsid + "\\programmable",
      "K " + classes + "clsid\\" + clsid + "\\inprocserver32",
      "V " + classes + "clsid\\" + clsid + "\\inprocserver32||1|" + module_path_.string(),
      "V " + classes + "clsid\\" + clsid + "\\inprocserver32|ThreadingModel|1|Apartment",
      "K " + classes + "clsid\\" + clsid + "\\typelib",
      "V " + classes + "clsid\\" + clsid + "\\typelib||1|" + libidText,
      "K " + classes + "clsid\\" + clsid + "\\version",
      "V " + classes + "clsid\\" + clsid + "\\version||1|1.0",
      "K software\\microsoft",
      "K software\\microsoft\\office",
      "K software\\microsoft\\office\\excel",
      "K " + addins,
      "K " + addins + "\\exceladdin.exceladdinzk",
      "V " + addins + "\\exceladdin.exceladdinzk|FriendlyName|1|VarneReader PDF Rivider COM Add-in",
      "V " + addins + "\\exceladdin.exceladdinzk|Description|1|VarneReader PDF Rivider COM Add-in",
      "V " + addins + "\\exceladdin.exceladdinzk|LoadBehavior|4|3",
      "V " + addins + "\\exceladdin.exceladdinzk|CommandLineSafe|4|1",
      // The type library from resource 1, with the two interfaces it describes.
      "K " + classes + "typelib",
      "K " + classes + "typelib\\" + libid,
      "K " + classes + "typelib\\" + libid + "\\1.0",
      "V " + classes + "typelib\\" + libid + "\\1.0||1|ExcelAddin_ZKLib",
      "K " + classes + "typelib\\" + libid + "\\1.0\\0",
      "K " + classes + "typelib\\" + libid + "\\1.0\\0\\win64",
      "V " + classes + "typelib\\" + libid + "\\1.0\\0\\win64||1|" + module_path_.string(),
      "K " + classes + "typelib\\" + libid + "\\1.0\\flags",
      "V " + classes + "typelib\\" + libid + "\\1.0\\flags||1|0",
      "K " + classes + "typelib\\" + libid + "\\1.0\\helpdir",
      "V " + classes + "typelib\\" + libid + "\\1.0\\helpdir||1|" + module_path_.parent_path().string(),
      "K " + classes + "interface",
  };
  for (const char* iid :
       {"{318874c9-f764-4ad4-99c8-b2979b16d83b}", "{0b7673b1-fab0-48e5-904e-1a9fdbce226b}"}) {
    // Each interface contributes nine lines: its key and name, two stub keys with their values,
    // and the typelib key with two values.
    std::string key = classes + "interface\\" + iid;
    expected.insert("K " + key);
    expected.insert("V " + key + "||1|" + (iid[1] == '3' ? "IExcelAddinZK" : "IMSOfficeAddin"));
    for (const char* stub : {"\\proxystubclsid", "\\proxystubclsid32"}) {
      expected.insert("K " + key + stub);
      expected.insert("V " + key + stub + "||1|" + marshaller);
    }
    expected.insert("K " + key + "\\typelib");
    expected.insert("V " + key + "\\typelib||1|" + libidText);
    expected.insert("V " + key + "\\typelib|Version|1|1.0");
  }
  // Set equality fails on an extra line as well as on a missing one.
  EXPECT_EQ(added, expected);

  ASSERT_EQ(Entry<EntryPoint>("DllUnregisterServer")(), S_OK);
  // Measured against the same snapshot from before registration, so whatever is listed survived
  // the unregistering.
  std::set<std::string> left = Minus(Machine(), before);
  // Only the shared parents stay, HKEY_CLASSES_ROOT\CLSID among them.
  std::set<std::string> parents = {"K " + classes + "clsid",
                                   "K software\\microsoft",
                                   "K software\\microsoft\\office",
                                   "K software\\microsoft\\office\\excel",
                                   "K " + addins,
                                   "K " + classes + "typelib",
                                   "K " + classes + "interface"};
  EXPECT_EQ(left, parents);
  Unload();
}

TEST_F(ModuleEntry, ClassObjectServesOnlyTheAddinClass) {
  InChild([&] { UseClassObject(); });
}

// Follows the module's object count through DllCanUnloadNow: S_OK with nothing alive, S_FALSE
// while a factory or an add-in object is held.
void ModuleEntry::UseClassObject() {
  Load();
  auto getClassObject = Entry<GetClassObjectEntry>("DllGetClassObject");
  auto canUnloadNow = Entry<EntryPoint>("DllCanUnloadNow");
  ASSERT_NE(getClassObject, nullptr);
  // A non-null start value, so that the check below proves the failed call cleared the pointer.
  void* object = reinterpret_cast<void*>(1);
  // An interface id passed as the class id serves as a class the module does not offer.
  EXPECT_EQ(getClassObject(IID_IExcelAddinZK, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_ExcelAddinZK, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory alone is enough to keep the module loaded.
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // From here the add-in object is the only thing holding the module, which the later S_FALSE
  // relies on.
  factory->Release();
  IUnknown* unknown = nullptr;
  EXPECT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // Each successful QueryInterface adds a reference; one left unreleased would turn the last
  // DllCanUnloadNow into S_FALSE.
  unknown->Release();
  IUnknown* addin = nullptr;
  EXPECT_EQ(dispatch->QueryInterface(IID_IExcelAddinZK, reinterpret_cast<void**>(&addin)), S_OK);
  // The EXPECT above does not stop the test, so the pointer can still be null here.
  if (addin) addin->Release();
  // A writable array, because LPOLESTR points to non-const characters.
  char16_t method[] = u"OnClickVarneCreate";
  LPOLESTR names[] = {method};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  // A ribbon callback takes the control: calling it with no arguments is refused by count.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  dispatch->Release();
  // The last reference is gone, so the module may be unloaded; Unload comes after this and not
  // before.
  EXPECT_EQ(canUnloadNow(), S_OK);
  Unload();
}
