#include "platform/win32/system_info.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"  // ERROR_INSUFFICIENT_BUFFER
#include "platform/win32/gdi.h"
#include "platform/win32/handle.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_errors.h"

namespace {

struct Mount {
  std::string device, path, type;
};

// Mount table fields escape blanks and backslashes as octal.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<Mount> Mounts() {
  std::vector<Mount> mounts;
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Mount m;
    if (fields >> m.device >> m.path >> m.type) {
      m.path = Unescape(m.path);
      mounts.push_back(m);
    }
  }
  return mounts;
}

// Roots of the file systems on block devices, each ending in '/'.
std::vector<std::string> DriveRoots() {
  std::vector<std::string> roots;
  for (const Mount& m : Mounts()) {
    if (m.device.rfind("/dev/", 0) != 0 && m.path != "/") continue;
    std::string root = m.path;
    if (root.empty() || root.back() != '/') root += '/';
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  if (roots.empty()) roots.push_back("/");
  return roots;
}

std::string ReadTrimmed(const std::string& file) {
  std::ifstream in(file);
  std::string text;
  if (!in) return text;
  std::getline(in, text);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

struct Disk {
  std::string name, serial, model;
  int scsiHost = -1;
};

std::vector<Disk> Disks() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/sys/block")) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name[0] == '.' || name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 ||
          name.rfind("zram", 0) == 0)
        continue;
      names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<Disk> disks;
  for (const std::string& name : names) {
    const std::string base = "/sys/block/" + name;
    char device[PATH_MAX];
    if (!realpath((base + "/device").c_str(), device)) continue;  // not a physical disk (dm, md)
    Disk disk;
    disk.name = name;
    for (const char* file : {"/device/serial", "/serial", "/device/wwid"}) {
      disk.serial = ReadTrimmed(base + file);
      if (!disk.serial.empty()) break;
    }
    disk.model = ReadTrimmed(base + "/device/model");
    const std::string path = device;
    const size_t host = path.find("/host");
    if (host != std::string::npos && std::isdigit(static_cast<unsigned char>(path[host + 5])))
      disk.scsiHost = std::atoi(path.c_str() + host + 5);
    disks.push_back(disk);
  }
  return disks;
}

// ATA strings are space-padded with the two bytes of each word swapped.
void PutAtaString(BYTE* identify, int firstWord, int words, const std::string& text) {
  for (int i = 0; i < words * 2; ++i) {
    const char c = i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ';
    identify[firstWord * 2 + (i ^ 1)] = static_cast<BYTE>(c);
  }
}

void MakeIdentify(const Disk& disk, BYTE identify[IDENTIFY_BUFFER_SIZE]) {
  std::memset(identify, 0, IDENTIFY_BUFFER_SIZE);
  identify[0] = 0x40;  // fixed device
  PutAtaString(identify, 10, 10, disk.serial);
  PutAtaString(identify, 23, 4, "1.0");
  PutAtaString(identify, 27, 20, disk.model.empty() ? disk.name : disk.model);
}

class CDeviceHandle : public CWin32HandleObject {
 public:
  bool scsiPort = false;
  std::vector<Disk> disks;  // one for a drive, those of the port for a SCSI port
};

// Fills a SENDCMDOUTPARAMS with the identify block of disk.
DWORD PutIdentify(const Disk& disk, BYTE* out) {
  SENDCMDOUTPARAMS header{};
  header.cBufferSize = IDENTIFY_BUFFER_SIZE;
  std::memcpy(out, &header, sizeof(header) - 1);
  MakeIdentify(disk, out + offsetof(SENDCMDOUTPARAMS, bBuffer));
  return sizeof(SENDCMDOUTPARAMS) - 1 + IDENTIFY_BUFFER_SIZE;
}

constexpr DWORD kCommandInSize = sizeof(SENDCMDINPARAMS) - 1;
constexpr DWORD kIdentifyOutSize = sizeof(SENDCMDOUTPARAMS) - 1 + IDENTIFY_BUFFER_SIZE;

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

DWORD GetLogicalDriveStringsA(DWORD bufferLength, LPSTR buffer) {
  std::string list;
  for (const std::string& root : DriveRoots()) {
    list += root;
    list += '\0';
  }
  if (!buffer || bufferLength < list.size() + 1) return static_cast<DWORD>(list.size() + 1);
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  return static_cast<DWORD>(list.size());
}

BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  std::string root = rootPath ? rootPath : "/";
  struct statvfs info;
  if (statvfs(root.c_str(), &info) != 0) return Refuse(ERROR_PATH_NOT_FOUND);
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string type;
  for (const Mount& m : Mounts()) {
    if (m.path == root) type = m.type;  // the last mount on a path is the visible one
  }
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (volumeName) {
    if (volumeNameSize < 1) return Refuse(ERROR_INSUFFICIENT_BUFFER);
    volumeName[0] = '\0';
  }
  if (fileSystemName) {
    if (fileSystemNameSize < type.size() + 1) return Refuse(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(fileSystemName, type.c_str(), type.size() + 1);
  }
  if (serialNumber) *serialNumber = static_cast<DWORD>(info.f_fsid);
  if (maximumComponentLength) *maximumComponentLength = static_cast<DWORD>(info.f_namemax);
  if (fileSystemFlags) *fileSystemFlags = 0x3;  // case-sensitive search, case-preserved names
  return TRUE;
}

HANDLE KtwOpenDeviceA(LPCSTR deviceName, DWORD, DWORD) {
  const std::string name = deviceName ? deviceName : "";
  const std::string drive = "\\\\.\\PhysicalDrive";
  const std::string scsi = "\\\\.\\Scsi";
  auto number = [](const std::string& digits, size_t& used) -> int {
    used = 0;
    while (used < digits.size() && used < 4 && std::isdigit(static_cast<unsigned char>(digits[used]))) ++used;
    return used ? std::atoi(digits.substr(0, used).c_str()) : -1;
  };
  auto* device = new CDeviceHandle;
  size_t used = 0;
  if (name.rfind(drive, 0) == 0) {
    const std::string rest = name.substr(drive.size());
    const int n = number(rest, used);
    const std::vector<Disk> disks = Disks();
    if (n >= 0 && used == rest.size() && n < static_cast<int>(disks.size()))
      device->disks.push_back(disks[n]);
  } else if (name.rfind(scsi, 0) == 0) {
    const std::string rest = name.substr(scsi.size());
    const int port = number(rest, used);
    if (port >= 0 && rest.substr(used) == ":") {
      device->scsiPort = true;
      for (const Disk& disk : Disks()) {
        if (disk.scsiHost == port) device->disks.push_back(disk);
      }
    }
  }
  if (device->disks.empty()) {
    delete device;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return Win32RegisterHandle(device);
}

BOOL DeviceIoControl(HANDLE handle, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, DWORD* bytesReturned, LPVOID overlapped) {
  CDeviceHandle* device = Win32FindHandle<CDeviceHandle>(handle);
  if (!device) return FALSE;
  if (overlapped) return Refuse(ERROR_INVALID_PARAMETER);
  DWORD returned = 0;
  BYTE* out = static_cast<BYTE*>(outBuffer);
  // Copied first: callers often pass one buffer for both directions.
  std::vector<BYTE> in(static_cast<const BYTE*>(inBuffer),
                       static_cast<const BYTE*>(inBuffer) + (inBuffer ? inBufferSize : 0));
  if (!device->scsiPort && ioControlCode == SMART_GET_VERSION) {
    if (device->disks[0].serial.empty()) return Refuse(ERROR_INVALID_FUNCTION);
    if (!out || outBufferSize < sizeof(GETVERSIONINPARAMS)) return Refuse(ERROR_INSUFFICIENT_BUFFER);
    GETVERSIONINPARAMS version{};
    version.bVersion = 1;
    version.bRevision = 1;
    version.bIDEDeviceMap = 1;
    version.fCapabilities = 0x7;  // ATA identify, ATAPI identify, SMART commands
    std::memcpy(out, &version, sizeof(version));
    returned = sizeof(version);
  } else if (!device->scsiPort && ioControlCode == SMART_RCV_DRIVE_DATA) {
    if (device->disks[0].serial.empty()) return Refuse(ERROR_INVALID_FUNCTION);
    if (in.size() < kCommandInSize) return Refuse(ERROR_INVALID_PARAMETER);
    SENDCMDINPARAMS command;
    std::memcpy(&command, in.data(), kCommandInSize);
    if (command.irDriveRegs.bCommandReg != ID_CMD) return Refuse(ERROR_INVALID_FUNCTION);
    if (!out || outBufferSize < kIdentifyOutSize) return Refuse(ERROR_INSUFFICIENT_BUFFER);
    returned = PutIdentify(device->disks[0], out);
  } else if (device->scsiPort && ioControlCode == IOCTL_SCSI_MINIPORT) {
    if (in.size() < sizeof(SRB_IO_CONTROL) + kCommandInSize) return Refuse(ERROR_INVALID_PARAMETER);
    SRB_IO_CONTROL srb;
    std::memcpy(&srb, in.data(), sizeof(srb));
    SENDCMDINPARAMS command;
    std::memcpy(&command, in.data() + sizeof(srb), kCommandInSize);
    if (srb.HeaderLength != sizeof(srb) || std::memcmp(srb.Signature, "SCSIDISK", 8) != 0 ||
        srb.ControlCode != IOCTL_SCSI_MINIPORT_IDENTIFY || command.irDriveRegs.bCommandReg != ID_CMD)
      return Refuse(ERROR_INVALID_FUNCTION);
    if (command.bDriveNumber >= device->disks.size() || device->disks[command.bDriveNumber].serial.empty())
      return Refuse(ERROR_INVALID_FUNCTION);
    if (!out || outBufferSize < sizeof(srb) + kIdentifyOutSize) return Refuse(ERROR_INSUFFICIENT_BUFFER);
    srb.ReturnCode = 0;
    srb.Length = kIdentifyOutSize;
    std::memcpy(out, &srb, sizeof(srb));
    returned = sizeof(srb) + PutIdentify(device->disks[command.bDriveNumber], out + sizeof(srb));
  } else {
    return Refuse(ERROR_INVALID_FUNCTION);
  }
  if (bytesReturned) *bytesReturned = returned;
  return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  std::memset(status, 0, sizeof(*status));
  status->dwLength = sizeof(*status);
  uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib) {
    std::getline(in, unit);
    if (key == "MemTotal:") total = kib * 1024;
    if (key == "MemAvailable:") available = kib * 1024;
    if (key == "SwapTotal:") swapTotal = kib * 1024;
    if (key == "SwapFree:") swapFree = kib * 1024;
  }
  if (total == 0) {
    total = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    available =
        static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  }
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
  status->dwTotalPhys = total;
  status->dwAvailPhys = available;
  status->dwTotalPageFile = total + swapTotal;
  status->dwAvailPageFile = available + swapFree;
  // The user address space of a 64-bit process.
  status->dwTotalVirtual = 0x7FFFFFFE0000ull;
  uint64_t used = 0;
  std::ifstream self("/proc/self/statm");
  if (self >> used) used *= static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  status->dwAvailVirtual = used < status->dwTotalVirtual ? status->dwTotalVirtual - used : 0;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
#if defined(__aarch64__)
  info->wProcessorArchitecture = 12;  // ARM64
#else
  info->wProcessorArchitecture = 9;  // AMD64
  info->dwProcessorType = 8664;
#endif
  info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  if (processors < 1) processors = 1;
  info->dwNumberOfProcessors = static_cast<DWORD>(processors);
  info->dwActiveProcessorMask = processors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << processors) - 1;
  info->dwAllocationGranularity = 65536;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  int family = 0, model = 0, stepping = 0;
  while (std::getline(in, line) && !line.empty()) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    const int value = std::atoi(line.c_str() + colon + 1);
    if (key == "cpu family") family = value;
    if (key == "model") model = value;
    if (key == "stepping") stepping = value;
  }
  info->wProcessorLevel = static_cast<WORD>(family);
  info->wProcessorRevision = static_cast<WORD>(((model & 0xFF) << 8) | (stepping & 0xFF));
}

namespace {

// The NetBIOS name: the configured one or the host name up to its first dot, at most 15 bytes.
bool ComputerName(std::string& name) {
  if (const char* configured = std::getenv("KTW_COMPUTER_NAME")) {
    name = configured;
  } else {
    char host[256] = "";
    if (gethostname(host, sizeof(host) - 1) != 0) return false;
    name = host;
    name = name.substr(0, name.find('.'));
  }
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  return true;
}

template <typename Unit>
BOOL CopyComputerName(Unit* buffer, DWORD* size) {
  if (!size) return Refuse(ERROR_INVALID_PARAMETER);
  std::string name;
  if (!ComputerName(name)) return Refuse(ERROR_NOT_SUPPORTED);
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return Refuse(ERROR_BUFFER_OVERFLOW);
  }
  // Machine names are ASCII in practice; other bytes are kept as Latin-1 in the wide form.
  for (size_t i = 0; i <= name.size(); ++i)
    buffer[i] = static_cast<Unit>(static_cast<unsigned char>(name[i]));
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

}  // namespace

BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
  return CopyComputerName(buffer, size);
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  return CopyComputerName(buffer, size);
}

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) {
  if (!size) return Refuse(ERROR_INVALID_PARAMETER);
  std::string name;
  if (const char* setting = std::getenv("KTW_USER_NAME"); setting && *setting) {
    name = setting;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    char text[1024];
    if (getpwuid_r(geteuid(), &entry, text, sizeof text, &found) == 0 && found && found->pw_name)
      name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
      name = user;
  }
  const std::u16string wide = KtwUtf8ToUtf16(name);
  if (!buffer || *size < wide.size() + 1) {
    *size = static_cast<DWORD>(wide.size() + 1);
    return Refuse(ERROR_INSUFFICIENT_BUFFER);
  }
  std::char_traits<char16_t>::copy(buffer, wide.c_str(), wide.size() + 1);
  *size = static_cast<DWORD>(wide.size() + 1);
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (!time) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t units = (static_cast<uint64_t>(now.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<uint64_t>(now.tv_nsec) / 100;
  time->dwLowDateTime = static_cast<DWORD>(units);
  time->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

namespace {

std::u16string Widen(const std::string& text) {
  // Machine names and vendor strings are ASCII in practice; other bytes are kept as Latin-1.
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
  return wide;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string FirstLineOf(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  return Trimmed(line);
}

struct VersionSetting {
  DWORD major = 10;
  DWORD minor = 0;
  BYTE productType = VER_NT_WORKSTATION;
  int serverR2 = 0;
};

VersionSetting ReadVersionSetting() {
  VersionSetting setting;
  const char* text = std::getenv("KTW_WINDOWS_VERSION");
  if (!text || !*text) return setting;
  unsigned major = 0, minor = 0, product = 1, r2 = 0;
  const int read = std::sscanf(text, "%u.%u.%u.%u", &major, &minor, &product, &r2);
  if (read >= 2) {
    setting.major = major;
    setting.minor = minor;
    if (read >= 3) setting.productType = static_cast<BYTE>(product);
    if (read >= 4) setting.serverR2 = static_cast<int>(r2);
  }
  return setting;
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const VersionSetting setting = ReadVersionSetting();
  std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof(*info) - sizeof(DWORD));
  info->dwMajorVersion = setting.major;
  info->dwMinorVersion = setting.minor;
  info->dwBuildNumber = setting.major >= 10 ? 19045 : 9600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->wProductType = setting.productType;
  return TRUE;
}

int GetSystemMetrics(int index) {
  return index == SM_SERVERR2 ? ReadVersionSetting().serverR2 : KtwScreenMetric(index);
}

bool KtwQueryBiosManufacturers(std::vector<std::u16string>& values) {
  values.clear();
  const char* configured = std::getenv("KTW_BIOS_MAKERS");
  if (configured) {
    std::string all = configured;
    size_t start = 0;
    for (;;) {
      const size_t bar = all.find('|', start);
      values.push_back(Widen(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return true;
  }
  // One firmware record, as on a PC; a virtual machine may leave the vendor empty.
  values.push_back(Widen(FirstLineOf("/sys/class/dmi/id/bios_vendor")));
  return true;
}

std::vector<std::vector<BYTE>> KtwAdapterHardwareAddresses() {
  std::vector<std::vector<BYTE>> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != 6) continue;
    std::vector<BYTE> address(link->sll_addr, link->sll_addr + 6);
    bool allZero = true;
    for (BYTE b : address) allZero = allZero && b == 0;
    if (!allZero) addresses.push_back(address);
  }
  freeifaddrs(list);
  return addresses;
}
