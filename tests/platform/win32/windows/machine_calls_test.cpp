// The machine's adapters, firmware maker, user, clocks, current folder, shell start and spooler
// through the Windows side, held against what the Linux host under Wine says of itself (through
// the host shell) and against adapter entries written into a registry of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/ip_helper.h"
#include "platform/win32/path_api.h"
#include "platform/win32/printers.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/special_folders.h"  // MAX_PATH
#include "platform/win32/system_info.h"
#include "platform/win32/system_time.h"
#include "platform/win32/utf16.h"

namespace {

std::string HostOutput(const std::string& command) {
  std::string output;
  EXPECT_GE(ktw_host::Run(command, &output), 0) << command;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

std::string Colons(const std::vector<BYTE>& address) {
  std::string text;
  for (BYTE b : address) {
    char pair[4];
    std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : ":%02x", b);
    text += pair;
  }
  return text;
}

TEST(MachineCalls, AdapterListIsMeasuredThenFilledWithTheHostsInterfaces) {
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
  const DWORD measured = GetAdaptersInfo(nullptr, &size);
  if (measured == ERROR_NO_DATA) GTEST_SKIP() << "the machine has no network adapter";
  ASSERT_EQ(measured, ERROR_BUFFER_OVERFLOW);
  ASSERT_GT(size, 0u);
  ASSERT_EQ(size % sizeof(IP_ADAPTER_INFO), 0u);
  std::vector<IP_ADAPTER_INFO> block(size / sizeof(IP_ADAPTER_INFO));
  ULONG small = size - 1;
  EXPECT_EQ(GetAdaptersInfo(block.data(), &small), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, size);
  ASSERT_EQ(GetAdaptersInfo(block.data(), &size), ERROR_SUCCESS);

  // Every hardware address Windows reports is one of the host's interfaces (Wine lists them).
  const std::string host = HostOutput("cat /sys/class/net/*/address");
  std::vector<std::string> sixByte;
  size_t count = 0;
  for (const IP_ADAPTER_INFO* adapter = block.data(); adapter; adapter = adapter->Next) {
    ASSERT_LT(count++, block.size());
    EXPECT_NE(adapter->AdapterName[0], 0);
    ASSERT_LE(adapter->AddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
    const std::vector<BYTE> address(adapter->Address, adapter->Address + adapter->AddressLength);
    if (address.size() == 6 && std::any_of(address.begin(), address.end(), [](BYTE b) { return b != 0; })) {
      EXPECT_NE(host.find(Colons(address)), std::string::npos) << Colons(address) << " not in\n" << host;
      sixByte.push_back(Colons(address));
    }
  }
  EXPECT_EQ(count, block.size());
  std::vector<std::string> addresses;
  for (const std::vector<BYTE>& address : KtwAdapterHardwareAddresses()) addresses.push_back(Colons(address));
  EXPECT_EQ(addresses, sixByte);
}

// The adapter entries Windows keeps in the registry, written into the test's own (the host
// shim points HKEY_LOCAL_MACHINE at it while KTW_REGISTRY_FILE is set).
class AdapterEntries : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KTW_REGISTRY_FILE", "machine_calls_adapters", 1); }
  void TearDown() override { unsetenv("KTW_REGISTRY_FILE"); }

  static void SetText(const std::u16string& path, const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  static void SetDword(const std::u16string& path, const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
};

TEST_F(AdapterEntries, PnpIdAndClassEntriesAreReadFromTheNetworkClassKeys) {
  const std::u16string network =
      u"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
  const std::u16string adapterClass =
      u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
  const char* card = "{0A1B2C3D-0000-4000-8000-000000000001}";
  SetText(network + KtwUtf8ToUtf16(card) + u"\\Connection", u"PnpInstanceID",
          u"PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\3&267A616A&0&18");
  SetText(adapterClass + u"0000", u"NetCfgInstanceId", u"{0A1B2C3D-0000-4000-8000-000000000009}");
  SetDword(adapterClass + u"0000", u"Characteristics", NCF_VIRTUAL);
  SetText(adapterClass + u"0001", u"NetCfgInstanceId", KtwUtf8ToUtf16(card));
  SetDword(adapterClass + u"0001", u"Characteristics", NCF_PHYSICAL | 0x80);
  SetText(adapterClass + u"Properties", u"NetCfgInstanceId", u"not an entry");
  SetDword(adapterClass + u"0002", u"Characteristics", NCF_PHYSICAL);

  std::string id = "old";
  ASSERT_TRUE(KtwAdapterPnpInstanceId(card, id));
  EXPECT_EQ(id, "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\3&267A616A&0&18");
  EXPECT_FALSE(KtwAdapterPnpInstanceId("{0A1B2C3D-0000-4000-8000-000000000002}", id));
  EXPECT_EQ(id, "");
  EXPECT_FALSE(KtwAdapterPnpInstanceId(nullptr, id));

  // The numbered entries in order; an entry without a name is still an entry.
  struct Entry {
    std::string name;
    DWORD characteristics;
  } expected[] = {{"{0A1B2C3D-0000-4000-8000-000000000009}", NCF_VIRTUAL},
                  {card, NCF_PHYSICAL | 0x80},
                  {"", NCF_PHYSICAL}};
  std::string name;
  DWORD characteristics = 0;
  for (DWORD index = 0; index < 3; ++index) {
    ASSERT_TRUE(KtwAdapterClassEntry(index, name, characteristics)) << index;
    EXPECT_EQ(name, expected[index].name) << index;
    EXPECT_EQ(characteristics, expected[index].characteristics) << index;
  }
  EXPECT_FALSE(KtwAdapterClassEntry(3, name, characteristics));
}

TEST_F(AdapterEntries, NoClassKeyMeansNoEntries) {
  std::string name;
  DWORD characteristics = 7;
  EXPECT_FALSE(KtwAdapterClassEntry(0, name, characteristics));
}

TEST(MachineCalls, BiosManufacturerComesFromWmi) {
  std::vector<std::u16string> values{u"stale"};
  ASSERT_TRUE(KtwQueryBiosManufacturers(values));
  ASSERT_EQ(values.size(), 1u);  // one firmware on a PC
  // Wine's WMI reads the firmware's vendor where Linux shows it, and names itself otherwise.
  std::string vendor = HostOutput("cat /sys/class/dmi/id/bios_vendor 2>/dev/null");
  if (vendor.empty()) vendor = "The Wine Project";
  EXPECT_EQ(KtwUtf16ToUtf8(values[0]), vendor);
}

TEST(MachineCalls, UserNameIsTheHostUsersAndMeasuresItsBuffer) {
  const std::string user = HostOutput("id -un");
  char16_t name[2] = {};
  DWORD size = 2;
  if (user.size() + 1 > size) {
    EXPECT_FALSE(GetUserNameW(name, &size));
    EXPECT_EQ(GetLastError(), 122u);  // ERROR_INSUFFICIENT_BUFFER
    EXPECT_EQ(size, user.size() + 1);
  }
  char16_t full[257] = {};
  size = 257;
  ASSERT_TRUE(GetUserNameW(full, &size));
  EXPECT_EQ(size, user.size() + 1);  // with the terminator
  EXPECT_EQ(KtwUtf16ToUtf8(full), user);
  EXPECT_FALSE(GetUserNameW(full, nullptr));
}

// Days from 1601-01-01 to the date (proleptic Gregorian).
int64_t DaysSince1601(int year, int month, int day) {
  const int y = year - (month <= 2);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe - 584694;  // 584694: 0000-03-01 to 1601-01-01
}

TEST(MachineCalls, SystemTimeAndTicksAgreeWithTheOtherClocks) {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  FILETIME file{};
  GetSystemTimeAsFileTime(&file);
  const uint64_t units = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  ASSERT_GE(now.wMonth, 1);
  ASSERT_LE(now.wMonth, 12);
  const int64_t seconds = DaysSince1601(now.wYear, now.wMonth, now.wDay) * 86400 + now.wHour * 3600 +
                          now.wMinute * 60 + now.wSecond;
  const int64_t fileSeconds = static_cast<int64_t>(units / 10000000u);
  EXPECT_LE(std::llabs(seconds - fileSeconds), 60) << now.wYear << "-" << now.wMonth << "-" << now.wDay;
  // 1601-01-01 was a Monday.
  EXPECT_EQ(now.wDayOfWeek, (DaysSince1601(now.wYear, now.wMonth, now.wDay) + 1) % 7);

  const ULONGLONG first = GetTickCount64();
  const DWORD low = GetTickCount();
  const ULONGLONG second = GetTickCount64();
  EXPECT_LE(first, second);
  EXPECT_LE(static_cast<DWORD>(low - static_cast<DWORD>(first)), static_cast<DWORD>(second - first));
}

TEST(MachineCalls, CurrentDirectoryIsMeasuredThenWritten) {
  const std::u16string expected = KtwUtf8ToUtf16(std::filesystem::current_path().string());
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), expected.size() + 1);
  char16_t small[2] = {};
  EXPECT_EQ(GetCurrentDirectoryW(2, small), expected.size() + 1);
  char16_t buffer[MAX_PATH] = {};
  ASSERT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
}

TEST(MachineCalls, ShellStartsAProgramAndRefusesAMissingFile) {
  const INT_PTR started =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"cmd.exe", u"/c exit 0", nullptr, SW_HIDE));
  EXPECT_GT(started, 32);
  const INT_PTR missing = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, u"open", u"C:\\ktw-no-such-folder\\no-such-file.exe", nullptr, nullptr, SW_HIDE));
  EXPECT_LE(missing, 32);
}

TEST(MachineCalls, SpoolerRefusesAPrinterItDoesNotHave) {
  HANDLE printer = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(u"KTW No Such Printer 7", &printer, nullptr));
  EXPECT_EQ(GetLastError(), 1801u);  // ERROR_INVALID_PRINTER_NAME
  EXPECT_EQ(printer, nullptr);
}

}  // namespace
