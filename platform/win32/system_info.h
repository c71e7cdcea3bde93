// System queries of the Windows stand-in that fingerprint a machine: logical drives and their
// volumes, disk identity through the storage control codes, memory status, system information,
// computer name and the system time as a file time.
//
// Linux answers:
//   drives          mount points of block-device file systems (/proc/self/mounts), each with a
//                   trailing '/'; "/" alone when none can be read
//   volume serial   the low 32 bits of statvfs's file-system id
//   physical drives "\\.\PhysicalDrive<n>": the n-th disk of /sys/block (loop, ram and zram
//                   devices left out); SCSI ports "\\.\Scsi<p>:": the disks whose device sits
//                   under SCSI host p, drive number d the d-th of them
//   disk identity   an ATA IDENTIFY block made from the disk's serial (device/serial, serial or
//                   device/wwid under /sys/block) and model; a disk without a readable serial
//                   answers no SMART or miniport query, as a drive without SMART support does
//   computer name   KTW_COMPUTER_NAME, else the host name up to its first '.', cut to 15 characters
//                   (the longest name the platform has)
#pragma once

#include <string>
#include <vector>

#include "platform/win32/file_api.h"  // access and share modes of KtwOpenDeviceA
#include "platform/win32/handle.h"
#include "platform/win32/registry.h"  // FILETIME
#include "platform/win32/types.h"

constexpr DWORD ERROR_INVALID_FUNCTION = 1;

// Storage control codes.
constexpr DWORD SMART_GET_VERSION = 0x00074080u;
constexpr DWORD SMART_RCV_DRIVE_DATA = 0x0007C088u;
constexpr DWORD IOCTL_SCSI_MINIPORT = 0x0004D008u;
constexpr DWORD IOCTL_SCSI_MINIPORT_IDENTIFY = 0x001B0501u;
constexpr BYTE ID_CMD = 0xEC;  // ATA IDENTIFY DEVICE
constexpr DWORD IDENTIFY_BUFFER_SIZE = 512;

#pragma pack(push, 1)
struct GETVERSIONINPARAMS {
  BYTE bVersion;
  BYTE bRevision;
  BYTE bReserved;
  BYTE bIDEDeviceMap;
  DWORD fCapabilities;
  DWORD dwReserved[4];
};

struct IDEREGS {
  BYTE bFeaturesReg;
  BYTE bSectorCountReg;
  BYTE bSectorNumberReg;
  BYTE bCylLowReg;
  BYTE bCylHighReg;
  BYTE bDriveHeadReg;
  BYTE bCommandReg;
  BYTE bReserved;
};

struct SENDCMDINPARAMS {
  DWORD cBufferSize;
  IDEREGS irDriveRegs;
  BYTE bDriveNumber;
  BYTE bReserved[3];
  DWORD dwReserved[4];
  BYTE bBuffer[1];
};

struct DRIVERSTATUS {
  BYTE bDriverError;
  BYTE bIDEError;
  BYTE bReserved[2];
  DWORD dwReserved[2];
};

struct SENDCMDOUTPARAMS {
  DWORD cBufferSize;
  DRIVERSTATUS DriverStatus;
  BYTE bBuffer[1];
};

struct SRB_IO_CONTROL {
  DWORD HeaderLength;
  BYTE Signature[8];
  DWORD Timeout;
  DWORD ControlCode;
  DWORD ReturnCode;
  DWORD Length;
};
#pragma pack(pop)

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

// The drive roots as zero-terminated texts followed by an empty one. Returns the length
// without the final zero; when bufferLength is too small, the size needed including it.
DWORD GetLogicalDriveStringsA(DWORD bufferLength, LPSTR buffer);
// rootPath is one of the drive roots. Any output may be null.
BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);

// Opens a device of the storage namespace ("\\.\PhysicalDrive<n>", "\\.\Scsi<p>:"); access and
// share modes are accepted as CreateFileA takes them. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when there is no such device. Close with CloseHandle.
HANDLE KtwOpenDeviceA(LPCSTR deviceName, DWORD desiredAccess, DWORD shareMode);
// The control codes above on a device handle; overlapped must be null.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, DWORD* bytesReturned, LPVOID overlapped);

void GlobalMemoryStatus(MEMORYSTATUS* status);
void GetSystemInfo(SYSTEM_INFO* info);
// size: in, the buffer's size; out, the characters written (without the zero), or with
// ERROR_BUFFER_OVERFLOW (111) the size needed. A 16-byte buffer always suffices.
BOOL GetComputerNameA(LPSTR buffer, DWORD* size);
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The signed-in user's name: KTW_USER_NAME, else the account name of the process's user, else
// USER. size as for GetComputerNameW, except that the count written includes the zero (as on
// Windows); ERROR_INSUFFICIENT_BUFFER with the size needed when the buffer is too small.
BOOL GetUserNameW(LPWSTR buffer, DWORD* size);
// 100-nanosecond units since 1601-01-01 UTC.
void GetSystemTimeAsFileTime(FILETIME* time);

// The version record, system metrics, the BIOS records that WMI's Win32_BIOS class reports and
// the hardware addresses of the network adapters. Settings (environment) that let a test
// describe another machine:
//   KTW_WINDOWS_VERSION   "major.minor.productType[.serverR2]" (default 10.0.1.0: a workstation)
//   KTW_BIOS_MAKERS       the Manufacturer of each Win32_BIOS object, joined by "|" (default: the
//                         firmware's vendor from /sys/class/dmi/id)
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr int SM_SERVERR2 = 89;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

// dwOSVersionInfoSize must be set to the record's size (FALSE with ERROR_INVALID_PARAMETER).
BOOL GetVersionExW(OSVERSIONINFOEXW* info);
// SM_SERVERR2, and the screen and frame metrics of platform/win32/gdi.h; other indexes give 0.
int GetSystemMetrics(int index);

// The "Manufacturer" of each Win32_BIOS object in enumeration order (may hold empty values);
// false when the query cannot be run.
bool KtwQueryBiosManufacturers(std::vector<std::u16string>& values);

// The six-byte hardware addresses of the machine's network adapters (loopback and adapters
// without an address left out), in interface order.
std::vector<std::vector<BYTE>> KtwAdapterHardwareAddresses();
