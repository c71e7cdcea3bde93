/*
 * Loads a small plugin by its Windows DLL name, then looks up modules, their paths, strings and
 * version records. Loads are counted per module, so each LoadLibrary call needs its own
 * FreeLibrary before the module goes away. Strings and version records are served from what the
 * program registered beforehand, which is why those tests register first and query afterwards.
 */
#include "platform/win32/library_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/module_resources.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

// Names a .dll behind a backslash, while the file in that folder is TestPlugin.so. The loader has
// to translate both the separator and the extension.
const std::u16string kPluginDll = KtwUtf8ToUtf16(KTW_TEST_PLUGIN_DIR) + u"\\TestPlugin.dll";

// Builds the text from the returned length, so a failed call that returns 0 gives an empty string.
// A null module stands for the program itself.
std::u16string ModulePath(HMODULE module) {
  WCHAR path[4096];
  const DWORD length = GetModuleFileNameW(module, path, 4096);
  return std::u16string(path, length);
}

TEST(LibraryLoader, DllNameLoadsTheSharedObjectBesideIt) {
  HMODULE module = LoadLibraryW(kPluginDll.c_str());
  ASSERT_NE(nullptr, module) << KtwLastLoadError();
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "KtwTestPluginAnswer"));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(42, answer());
  EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchExport"));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());

  EXPECT_EQ(KtwUtf8ToUtf16(KTW_TEST_PLUGIN_DIR) + u"/TestPlugin.so", ModulePath(module));
  // A loaded module is found by its bare Windows name, whatever the case.
  EXPECT_EQ(module, GetModuleHandleW(u"testplugin.DLL"));
  HMODULE fromAddress = nullptr;
  // Finds the module that contains the function's address. The unchanged-refcount flag means that
  // no reference is added, so none has to be freed.
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(answer), &fromAddress));
  EXPECT_EQ(module, fromAddress);

  // Loading again returns the same handle but adds a second reference, hence the two FreeLibrary
  // calls below.
  HMODULE again = LoadLibraryExW(kPluginDll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_EQ(module, again);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(nullptr, GetModuleHandleW(u"TestPlugin.dll"));  // unloaded with its last reference
}

TEST(LibraryLoader, MissingFileAndProgramModule) {
  EXPECT_EQ(nullptr, LoadLibraryW(u"/nonexistent/folder/ConvertToPDF_x64.dll"));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(nullptr, program);
  const std::u16string path = ModulePath(nullptr);
  EXPECT_EQ(path, ModulePath(program));
  EXPECT_NE(std::u16string::npos, path.find(u"platform_win32_tests"));
  HMODULE self = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModulePath), &self));
  EXPECT_EQ(program, self);
  EXPECT_TRUE(FreeLibrary(program));  // never loaded through LoadLibrary: nothing to undo
  // A buffer too small gets a cut, terminated path.
  WCHAR small[5];
  // Five units hold four characters and the terminator. The return value is the buffer size, so
  // only the error code tells that the path was cut.
  EXPECT_EQ(5u, GetModuleFileNameW(nullptr, small, 5));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(path.substr(0, 4), std::u16string(small));
}

TEST(ModuleResources, StringTableServesLoadStringW) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  // The entries are not in id order, so registration must not depend on sorted input.
  const KTW_STRING_ENTRY table[] = {{600, u"OK"}, {256, u"%s Add-in"}, {227, u"Varne Reader"}, {5, u""}};
  ASSERT_TRUE(KtwRegisterStringTable(module, table, 4));
  WCHAR buffer[8];
  EXPECT_EQ(2, LoadStringW(module, 600, buffer, 8));
  EXPECT_EQ(std::u16string(u"OK"), buffer);
  EXPECT_EQ(7, LoadStringW(module, 227, buffer, 8));  // cut to fit
  EXPECT_EQ(std::u16string(u"Varne R"), buffer);
  // A mark that shows whether the failed lookup below really empties the buffer.
  buffer[0] = u'x';
  EXPECT_EQ(0, LoadStringW(module, 601, buffer, 8));
  EXPECT_EQ(u'\0', buffer[0]);
  EXPECT_EQ(0, LoadStringW(module, 5, buffer, 8));  // an empty text counts as missing
  LPCWSTR direct = nullptr;
  // With a size of 0 the buffer argument is taken as the address of a pointer, which receives the
  // stored text itself. The text is read by the returned length, since a terminator is not
  // promised.
  EXPECT_EQ(9, LoadStringW(module, 256, reinterpret_cast<LPWSTR>(&direct), 0));
  EXPECT_EQ(std::u16string(u"%s Add-in"), std::u16string(direct, 9));
  EXPECT_EQ(0, LoadStringW(reinterpret_cast<HINSTANCE>(&buffer), 600, buffer, 8));  // another module
}

TEST(ModuleResources, VersionRecordOfAFile) {
  const std::u16string file = KtwUtf8ToUtf16(KTW_TEST_PLUGIN_DIR) + u"/TestPlugin.so";
  DWORD handle = 1;
  EXPECT_EQ(0u, GetFileVersionInfoSizeW(file.c_str(), &handle));
  EXPECT_EQ(ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
  VS_FIXEDFILEINFO info = {};
  // Each field packs two 16-bit parts, the higher one first: here 9.1 and 2.345.
  info.dwFileVersionMS = (9u << 16) | 1;
  info.dwFileVersionLS = (2u << 16) | 345;
  info.dwProductVersionMS = (9u << 16);
  // Registered with a backslash and in another case, the record must still be found under the path
  // in file.
  ASSERT_TRUE(
      KtwRegisterVersionInfo((KtwUtf8ToUtf16(KTW_TEST_PLUGIN_DIR) + u"\\TESTPLUGIN.so").c_str(), &info));
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, size - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  // The fixed block is 13 DWORDs, or 52 bytes.
  EXPECT_EQ(52u, length);
  // The test left the signature at zero, so it was filled in on the way.
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  EXPECT_EQ(9u, fixed->dwFileVersionMS >> 16);
  EXPECT_EQ(345u, fixed->dwFileVersionLS & 0xFFFF);
  // The record holds the fixed block only; string entries are not found.
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName",
                              reinterpret_cast<LPVOID*>(&fixed), &length));
  // A null record removes the registration, and the file is back to having no version data.
  ASSERT_TRUE(KtwRegisterVersionInfo(file.c_str(), nullptr));
  EXPECT_EQ(0u, GetFileVersionInfoSizeW(file.c_str(), &handle));
}

}  // namespace
