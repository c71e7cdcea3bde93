// The machine's network adapters, its firmware's maker, its signed-in user, its clocks and current folder,
// starting a document through the shell, and the printer spooler, as the Windows side of the layer calls them
// (the rule of sdk.h: only sdk_machine.cpp includes the SDK's headers; text crosses as wchar_t).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KtwSdk {

constexpr std::size_t kFormInfo1WSize = 40;
constexpr std::size_t kPrinterInfo1WSize = 32;

// One entry of IP Helper's adapter list, copied out of the SDK's record.
struct AdapterEntry {
  std::string name;
  std::string description;
  std::vector<uint8_t> address;
  uint32_t comboIndex = 0;
  uint32_t index = 0;
  uint32_t type = 0;
  uint32_t dhcpEnabled = 0;
};
// GetAdaptersInfo's list in its order: ERROR_SUCCESS, ERROR_NO_DATA or the SDK's error.
uint32_t GetAdapters(std::vector<AdapterEntry>& adapters);

// The Manufacturer of each Win32_BIOS object WMI enumerates, in its order; false when the query
// cannot be run. COM is started on the calling thread for the query when it is not running there.
bool BiosManufacturers(std::vector<std::wstring>& values);

int GetUserNameW(wchar_t* buffer, uint32_t* size);
// The record is the SDK's SYSTEMTIME.
void GetSystemTime(void* time);
uint32_t GetTickCount();
uint64_t GetTickCount64();
uint32_t GetCurrentDirectoryW(uint32_t bufferLength, wchar_t* buffer);
// The instance value as ShellExecuteW returns it (above 32 on success).
intptr_t ShellExecuteW(void* owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                       const wchar_t* directory, int showCommand);

// The spooler, level 1 records as the SDK's FORM_INFO_1W and PRINTER_INFO_1W; no defaults.
int OpenPrinterW(const wchar_t* printerName, void** printer);
int ClosePrinter(void* printer);
int EnumFormsW(void* printer, uint32_t level, unsigned char* forms, uint32_t size, uint32_t* needed,
               uint32_t* returned);
int GetPrinterW(void* printer, uint32_t level, unsigned char* info, uint32_t size, uint32_t* needed);

}  // namespace KtwSdk
