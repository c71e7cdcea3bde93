// The resources windres compiled into this program (test_resources.rc), read through the layer.
#include "platform/win32/module_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/code_page_api.h"
#include "platform/win32/gdi.h"
#include "platform/win32/handle.h"
#include "platform/win32/library_loader.h"

namespace {

TEST(ModuleResources, StringTableTextsComeBackWholeOrCutToTheBuffer) {
  char16_t buffer[64] = {};
  EXPECT_EQ(LoadStringW(nullptr, 101, buffer, 64), 10);
  EXPECT_EQ(std::u16string(buffer), u"Create PDF");
  EXPECT_EQ(LoadStringW(nullptr, 101, buffer, 7), 6);
  EXPECT_EQ(std::u16string(buffer), u"Create");
  EXPECT_GT(LoadStringW(nullptr, 102, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"Zo\u00EB \u20AC");
  // A read-only pointer to the text itself.
  LPCWSTR text = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, 101, reinterpret_cast<LPWSTR>(&text), 0), 10);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 10), u"Create PDF");
  EXPECT_EQ(LoadStringW(nullptr, 999, buffer, 64), 0);
  EXPECT_EQ(buffer[0], u'\0');
}

TEST(ModuleResources, BinaryResourceHoldsTheFileItWasMadeFrom) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(7), u"PNG");
  ASSERT_NE(found, nullptr);
  std::ifstream file(KTW_SOURCE_DIR "/tests/platform/win32/windows/test_resources.bin", std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(SizeofResource(nullptr, found), expected.size());
  const void* bytes = LockResource(LoadResource(nullptr, found));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), expected.size()), expected);
  EXPECT_TRUE(FreeResource(LoadResource(nullptr, found)));
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(8), u"PNG"), nullptr);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(7), u"GIF"), nullptr);
  // Compiled in, so nothing is registered at run time.
  EXPECT_FALSE(KtwRegisterResource(nullptr, u"PNG", 9, "x", 1));
  const KTW_STRING_ENTRY entry = {103, u"late"};
  EXPECT_FALSE(KtwRegisterStringTable(nullptr, &entry, 1));
}

TEST(ModuleResources, VersionRecordOfTheProgramFile) {
  char16_t path[1024] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, 1024), 0u);
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::string block(size, '\0');
  // Too small a buffer is refused rather than filled with a cut record.
  EXPECT_FALSE(GetFileVersionInfoW(path, 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info->dwFileVersionMS, (3u << 16) | 1u);
  EXPECT_EQ(info->dwFileVersionLS, (4u << 16) | 15u);
  EXPECT_EQ(info->dwProductVersionMS, (3u << 16) | 1u);
}

TEST(ModuleResources, GlobalBlocksAreFixedAndZeroed) {
  HGLOBAL block = GlobalAlloc(GPTR, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_GE(GlobalSize(block), 64u);
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
  // A moveable block's handle is not its address: refused, as the layer's callers rely on that.
  EXPECT_EQ(GlobalAlloc(0x0002, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
