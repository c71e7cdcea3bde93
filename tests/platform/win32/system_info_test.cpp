#include "platform/win32/system_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/runtime/python_oracle.h"

// The records keep their 64-bit Windows sizes, so a fingerprint hashes the same bytes.
static_assert(sizeof(GETVERSIONINPARAMS) == 24 && sizeof(SENDCMDINPARAMS) == 33 &&
              sizeof(SENDCMDOUTPARAMS) == 17 && sizeof(SRB_IO_CONTROL) == 28 && sizeof(MEMORYSTATUS) == 56 &&
              sizeof(SYSTEM_INFO) == 48);

namespace {

std::string Python(const std::string& script) {
  std::string out;
  RunPythonOracle(script, out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> DriveRoots() {
  const DWORD size = GetLogicalDriveStringsA(0, nullptr);
  std::vector<char> buffer(size, 'x');
  EXPECT_EQ(GetLogicalDriveStringsA(size - 1, buffer.data()), size);  // one short: the size again
  EXPECT_EQ(GetLogicalDriveStringsA(size, buffer.data()), size - 1);
  std::vector<std::string> roots;
  for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) roots.push_back(p);
  EXPECT_EQ(buffer[size - 1], '\0');
  return roots;
}

// The ATA text of words [first, first + count) of an identify block.
std::string AtaText(const BYTE* identify, int first, int count) {
  std::string text;
  for (int i = 0; i < count * 2; ++i) text += static_cast<char>(identify[first * 2 + (i ^ 1)]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

TEST(SystemInfoTest, DriveRootsAndVolumeSerialsMatchStatvfs) {
  const std::vector<std::string> roots = DriveRoots();
  ASSERT_FALSE(roots.empty());
  bool sawRoot = false;
  for (const std::string& root : roots) {
    EXPECT_EQ(root.back(), '/');
    sawRoot |= root == "/";
    DWORD serial = 0, component = 0, flags = 0;
    char type[32];
    ASSERT_TRUE(
        GetVolumeInformationA(root.c_str(), nullptr, 0, &serial, &component, &flags, type, sizeof(type)))
        << root;
    const std::string expected =
        Python("import os\ns=os.statvfs('" + root + "')\nprint(s.f_fsid & 0xFFFFFFFF, s.f_namemax)");
    EXPECT_EQ(std::to_string(serial) + " " + std::to_string(component), expected) << root;
  }
  EXPECT_TRUE(sawRoot);
  DWORD serial = 0;
  EXPECT_FALSE(GetVolumeInformationA("/no/such/volume/", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  char tiny[1];
  EXPECT_FALSE(GetVolumeInformationA("/", nullptr, 0, nullptr, nullptr, nullptr, tiny, sizeof(tiny)));
}

TEST(SystemInfoTest, ComputerNameIsTheSettingOrTheShortHostName) {
  unsetenv("KTW_COMPUTER_NAME");
  const std::string expected = Python("import socket\nprint(socket.gethostname().split('.')[0][:15])");
  char name[16];
  DWORD size = 1;
  EXPECT_FALSE(GetComputerNameA(name, &size));
  EXPECT_EQ(GetLastError(), 111u);  // ERROR_BUFFER_OVERFLOW
  EXPECT_EQ(size, expected.size() + 1);
  size = sizeof(name);
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(std::string(name, size), expected);
  setenv("KTW_COMPUTER_NAME", "Workstation-Number-42", 1);
  size = sizeof(name);
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(std::string(name, size), "Workstation-Num");
  unsetenv("KTW_COMPUTER_NAME");
}

TEST(SystemInfoTest, UserNameIsTheSettingOrTheAccountName) {
  unsetenv("KTW_USER_NAME");
  const std::string expected = Python("import os, pwd\nprint(pwd.getpwuid(os.geteuid()).pw_name)");
  WCHAR name[260];
  DWORD size = 1;
  EXPECT_FALSE(GetUserNameW(name, &size));
  EXPECT_EQ(GetLastError(), 122u);  // ERROR_INSUFFICIENT_BUFFER
  EXPECT_EQ(size, expected.size() + 1);
  size = 260;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(size, expected.size() + 1);  // the zero counts, as on Windows
  EXPECT_EQ(std::u16string(name), std::u16string(expected.begin(), expected.end()));
  setenv("KTW_USER_NAME", "Zo\xc3\xab", 1);
  size = 260;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"Zo\u00eb");
  unsetenv("KTW_USER_NAME");
}

TEST(SystemInfoTest, ClockMemoryAndProcessorsAgreeWithPython) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const long long seconds = std::stoll(Python("import time\nprint(int(time.time()))"));
  EXPECT_LT(std::llabs(static_cast<long long>(units / 10000000 - 11644473600ull) - seconds), 3);

  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  EXPECT_EQ(memory.dwLength, sizeof(memory));
  std::istringstream python(
      Python("import os\nprint(os.sysconf('SC_PAGE_SIZE')*os.sysconf('SC_PHYS_PAGES'), "
             "os.sysconf('SC_NPROCESSORS_ONLN'), "
             "os.sysconf('SC_PAGE_SIZE'))"));
  uint64_t total = 0;
  DWORD processors = 0, page = 0;
  python >> total >> processors >> page;
  EXPECT_EQ(memory.dwTotalPhys, total);
  EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);
  EXPECT_LE(memory.dwMemoryLoad, 100u);

  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, processors);
  EXPECT_EQ(info.dwPageSize, page);
  EXPECT_NE(info.dwActiveProcessorMask, 0u);
}

TEST(SystemInfoTest, PhysicalDrivesAnswerIdentifyFromTheirSerial) {
  // The first disk of /sys/block as python sees it, with its serial (may be empty).
  const std::string disk = Python(
      "import os\n"
      "names=sorted(n for n in os.listdir('/sys/block') if not n.startswith(('loop','ram','zram')) and "
      "os.path.exists('/sys/block/'+n+'/device'))\n"
      "def rd(p):\n"
      "  try:\n    return open(p).readline().strip()\n  except OSError:\n    return ''\n"
      "s=''\n"
      "if names:\n"
      "  for f in ('/device/serial','/serial','/device/wwid'):\n"
      "    s=rd('/sys/block/'+names[0]+f)\n"
      "    if s: break\n"
      "print(('1 ' if names else '0 ')+s)");
  EXPECT_EQ(KtwOpenDeviceA("\\\\.\\PhysicalDrive99", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(KtwOpenDeviceA("\\\\.\\PhysicalDrive0x", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(KtwOpenDeviceA("C:\\file", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  if (disk[0] == '0') GTEST_SKIP() << "this machine shows no disk in /sys/block";
  const std::string serial = disk.substr(2);
  HANDLE drive = KtwOpenDeviceA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_NE(drive, INVALID_HANDLE_VALUE);
  GETVERSIONINPARAMS version{};
  DWORD returned = 0;
  const BOOL smart =
      DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, &version, sizeof(version), &returned, nullptr);
  EXPECT_EQ(smart != FALSE, !serial.empty());
  SENDCMDINPARAMS command{};
  command.cBufferSize = IDENTIFY_BUFFER_SIZE;
  command.irDriveRegs.bCommandReg = ID_CMD;
  std::vector<BYTE> out(545);
  const BOOL identified = DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &command, sizeof(command) - 1,
                                          out.data(), 545, &returned, nullptr);
  EXPECT_EQ(identified != FALSE, !serial.empty());
  if (identified) {
    SENDCMDOUTPARAMS header;
    std::memcpy(&header, out.data(), sizeof(header) - 1);
    EXPECT_EQ(header.cBufferSize, IDENTIFY_BUFFER_SIZE);
    EXPECT_EQ(AtaText(out.data() + 16, 10, 10), serial.substr(0, 20));
    // Bad requests: another command, an output too small for the block.
    command.irDriveRegs.bCommandReg = 0xA1;
    EXPECT_FALSE(
        DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &command, 32, out.data(), 545, &returned, nullptr));
    command.irDriveRegs.bCommandReg = ID_CMD;
    EXPECT_FALSE(
        DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &command, 32, out.data(), 100, &returned, nullptr));
    EXPECT_FALSE(
        DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &command, 8, out.data(), 545, &returned, nullptr));
  }
  EXPECT_FALSE(DeviceIoControl(drive, IOCTL_SCSI_MINIPORT, nullptr, 0, out.data(), 545, &returned, nullptr));
  EXPECT_TRUE(CloseHandle(drive));
  EXPECT_FALSE(
      DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, &version, sizeof(version), &returned, nullptr));
}
