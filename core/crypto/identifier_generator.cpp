#include "core/crypto/identifier_generator.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/crypto/sha.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"
#include "platform/win32/file_api.h"
#include "platform/win32/system_info.h"
#include "platform/win32/thread_api.h"

namespace {

// The process-wide generator. Create and Destroy swap it atomically, so two of them at once
// never free one generator twice or lose one; the generator a caller got stays valid only until
// the next Create or Destroy, so callers make their identifiers one at a time.
std::atomic<CQV_IdentifierGenerator*> g_pGenerator{nullptr};

uint64_t SystemFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// A test hook: changed only while no generator exists (see SetIdentifierClock).
std::atomic<IdentifierClock> g_Clock{SystemFileTime};

// Seconds between 1582-10-15 and 1970-01-01.
constexpr int64_t kGregorianToUnixSeconds = 12219292800;
constexpr uint64_t kFileTimeToUnixMicroseconds = 11644473600000000ull;
// Identifiers within one microsecond: the counter adds at most 9 units to a timestamp that
// counts 10 units a microsecond, so no two timestamps of one clock sequence meet.
constexpr int32_t kMaxCounter = 9;

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLE32(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutBE(uint8_t* p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

bool Random(CQV_IdentifierGenerator* g, uint8_t* out, DWORD length) {
  return g->m_hProvider && CryptGenRandom(g->m_hProvider, length, out);
}

void Fold8(const uint8_t digest[20], uint8_t out[8]) {
  uint32_t a = 0;
  uint32_t b = 0;
  for (int i = 0; i < 20; ++i) {
    a = a * 31 + digest[i];
    b = b * 131 + digest[i];
  }
  PutLE32(out, a);
  PutLE32(out + 4, b);
}

// SHA-1 of the identify data in a SENDCMDOUTPARAMS of outSize bytes, appended to buffer.
bool AppendIdentifyDigest(CQV_BinaryBuffer& buffer, const uint8_t* out, DWORD outSize) {
  constexpr DWORD kHeader = sizeof(SENDCMDOUTPARAMS) - 1;
  if (outSize < kHeader) return false;
  SENDCMDOUTPARAMS header;
  CoreMemCopy(&header, out, kHeader);
  // The size comes from the driver: never read past what it handed back.
  if (header.cBufferSize > outSize - kHeader) return false;
  uint8_t digest[20];
  SHA1_Digest(out + kHeader, header.cBufferSize, digest);
  return buffer.AppendBlock(digest, 20);
}

void CollectPhysicalDrives(CQV_BinaryBuffer& buffer) {
  for (int d = 0; d < 16; ++d) {
    char name[32];
    std::snprintf(name, sizeof(name), "\\\\.\\PhysicalDrive%d", d);
    HANDLE drive = KtwOpenDeviceA(name, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (drive == INVALID_HANDLE_VALUE) continue;
    GETVERSIONINPARAMS version;
    CoreMemSet(&version, 0, sizeof(version));
    DWORD returned = 0;
    if (DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, &version, sizeof(version), &returned,
                        nullptr)) {
      SENDCMDINPARAMS command;
      CoreMemSet(&command, 0, sizeof(command));
      command.cBufferSize = IDENTIFY_BUFFER_SIZE;
      command.irDriveRegs.bCommandReg = ID_CMD;
      command.bDriveNumber = 0;
      uint8_t out[545];
      CoreMemSet(out, 0, sizeof(out));
      returned = 0;
      if (DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &command, sizeof(SENDCMDINPARAMS) - 1, out,
                          sizeof(out), &returned, nullptr))
        AppendIdentifyDigest(buffer, out, sizeof(out));
    }
    CloseHandle(drive);
  }
}

void CollectScsiPorts(CQV_BinaryBuffer& buffer) {
  constexpr DWORD kSrb = sizeof(SRB_IO_CONTROL);
  for (int p = 0; p < 16; ++p) {
    char name[32];
    std::snprintf(name, sizeof(name), "\\\\.\\Scsi%d:", p);
    HANDLE port = KtwOpenDeviceA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (port == INVALID_HANDLE_VALUE) continue;
    for (uint8_t drive = 0; drive < 2; ++drive) {
      uint8_t io[557];
      CoreMemSet(io, 0, sizeof(io));
      SRB_IO_CONTROL srb;
      CoreMemSet(&srb, 0, sizeof(srb));
      srb.HeaderLength = kSrb;
      CoreMemCopy(srb.Signature, "SCSIDISK", 8);
      srb.Timeout = 10000;
      srb.ControlCode = IOCTL_SCSI_MINIPORT_IDENTIFY;
      srb.Length = 529;
      CoreMemCopy(io, &srb, kSrb);
      SENDCMDINPARAMS command;
      CoreMemSet(&command, 0, sizeof(command));
      command.cBufferSize = IDENTIFY_BUFFER_SIZE;
      command.irDriveRegs.bCommandReg = ID_CMD;
      command.bDriveNumber = drive;
      CoreMemCopy(io + kSrb, &command, sizeof(command) - 1);
      DWORD returned = 0;
      if (DeviceIoControl(port, IOCTL_SCSI_MINIPORT, io, 61, io, 557, &returned, nullptr))
        AppendIdentifyDigest(buffer, io + kSrb, sizeof(io) - kSrb);
    }
    CloseHandle(port);
  }
}

// 0 with the 8-byte disk fingerprint, or -1 when nothing was collected.
int32_t DiskFingerprint(CQV_IdentifierGenerator* g, uint8_t out[8]) {
  if (!g->m_pDriveList) return -1;
  CQV_BinaryBuffer buffer;
  for (const char* root = g->m_pDriveList; *root; root += std::strlen(root) + 1) {
    DWORD serial = 0;
    if (GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
      char text[12];
      const int32_t length = IntegerToText(text, static_cast<int32_t>(serial), kIntegerTextSigned);
      buffer.AppendBlock(text, length);
    }
  }
  CollectPhysicalDrives(buffer);
  CollectScsiPorts(buffer);
  if (buffer.GetSize() <= 0) return -1;
  uint8_t digest[20];
  SHA1_Digest(buffer.GetBuffer(), static_cast<uint32_t>(buffer.GetSize()), digest);
  Fold8(digest, out);
  return 0;
}

int32_t MakeMachinePart(CQV_IdentifierGenerator* g) {
  if (!g->m_hProvider) return -1;
  uint8_t disk[8];
  if (DiskFingerprint(g, disk) == 0) {
    CoreMemCopy(g->m_Node, disk, 8);
    if (!Random(g, g->m_Node + 8, 6)) return -1;
  } else if (!Random(g, g->m_Node, 14)) {
    return -1;
  }
  return kIdentifierStatusOk;
}

void SystemFingerprint(CQV_IdentifierGenerator* g, uint8_t out[8]) {
  uint8_t block[168];
  CoreMemSet(block, 0, sizeof(block));
  size_t at = 0;
  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  CoreMemCopy(block + at, &memory, sizeof(memory));
  at += sizeof(memory);
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  CoreMemCopy(block + at, &system, sizeof(system));
  at += sizeof(system);
  PutLE32(block + at, GetCurrentProcessId());
  PutLE32(block + at + 4, GetCurrentThreadId());
  at += 8;
  char name[16];
  CoreMemSet(name, 0, sizeof(name));
  DWORD size = sizeof(name);
  GetComputerNameA(name, &size);
  CoreMemCopy(block + at, name, sizeof(name));
  at += sizeof(name);
  static_assert(sizeof(MEMORYSTATUS) + sizeof(SYSTEM_INFO) + 8 + 16 + kIdentifierStateSize <= sizeof(block),
                "the fingerprint block holds its parts");
  if (g->m_pStateRecord) CoreMemCopy(block + at, g->m_pStateRecord, kIdentifierStateSize);
  uint8_t digest[20];
  SHA1_Digest(block, sizeof(block), digest);
  Fold8(digest, out);
}

void CurrentTime(int32_t& seconds, int32_t& microseconds) {
  const uint64_t fileTime = g_Clock.load()();
  int64_t t = 0;
  if (fileTime != 0) t = static_cast<int64_t>(fileTime / 10 - kFileTimeToUnixMicroseconds);
  const int64_t s = t / 1000000;
  seconds = static_cast<int32_t>(s);
  microseconds = static_cast<int32_t>(t - s * 1000000);
}

void MakeStateRecord(CQV_IdentifierGenerator* g, uint8_t record[kIdentifierStateSize]) {
  PutLE32(record, g->m_ClockSequence);
  PutLE32(record + 4, static_cast<uint32_t>(g->m_LastSeconds));
  PutLE32(record + 8, static_cast<uint32_t>(g->m_LastMicroseconds));
  PutLE32(record + 12, static_cast<uint32_t>(g->m_Counter));
  SHA1_Digest(record, 16, record + 16);
}

// 1, -1 (state neither read nor written) or -2 (failure).
int32_t NextTimestamp(CQV_IdentifierGenerator* g, uint64_t& timestamp) {
  int32_t result = 1;
  FILE* file = g->m_StatePath.IsEmpty() ? nullptr : std::fopen(g->m_StatePath.c_str(), "rb+");
  if (!file) {
    if (!g->m_bStateUsed) return -2;
    result = -1;
  } else {
    std::rewind(file);
    uint8_t stored[kIdentifierStateSize];
    if (std::fread(stored, 1, sizeof(stored), file) == sizeof(stored)) {
      PutLE32(stored, GetLE32(stored) & 0x3FFF);
      uint8_t digest[20];
      SHA1_Digest(stored, 16, digest);
      if (CoreMemCompare(digest, stored + 16, 20) == 0) {
        g->m_ClockSequence = static_cast<uint16_t>(GetLE32(stored));
        g->m_LastSeconds = static_cast<int32_t>(GetLE32(stored + 4));
        g->m_LastMicroseconds = static_cast<int32_t>(GetLE32(stored + 8));
        const int32_t counter = static_cast<int32_t>(GetLE32(stored + 12));
        // A counter outside the range only waits for the next microsecond.
        g->m_Counter = counter >= 0 && counter <= kMaxCounter ? counter : kMaxCounter;
      } else {
        result = -1;
      }
    } else {
      result = -1;
    }
  }
  if (g->m_LastSeconds == 0 && g->m_LastMicroseconds == 0) {
    uint8_t sequence[2];
    if (!Random(g, sequence, 2)) {
      if (file) std::fclose(file);
      return -2;
    }
    g->m_ClockSequence = static_cast<uint16_t>((sequence[0] | (sequence[1] << 8)) & 0x3FFF);
    CurrentTime(g->m_LastSeconds, g->m_LastMicroseconds);
    g->m_LastSeconds -= 1;
  }
  for (;;) {
    int32_t seconds;
    int32_t microseconds;
    CurrentTime(seconds, microseconds);
    const bool earlier =
        seconds < g->m_LastSeconds || (seconds == g->m_LastSeconds && microseconds < g->m_LastMicroseconds);
    const bool later =
        seconds > g->m_LastSeconds || (seconds == g->m_LastSeconds && microseconds > g->m_LastMicroseconds);
    if (earlier) g->m_ClockSequence = static_cast<uint16_t>((g->m_ClockSequence + 1) & 0x3FFF);
    if (earlier || later) {
      g->m_LastSeconds = seconds;
      g->m_LastMicroseconds = microseconds;
      g->m_Counter = 0;
      break;
    }
    if (g->m_Counter < kMaxCounter) {
      ++g->m_Counter;
      break;
    }
  }
  uint8_t record[kIdentifierStateSize];
  MakeStateRecord(g, record);
  CoreMemCopy(g->m_pStateRecord, record, kIdentifierStateSize);
  if (file) {
    std::rewind(file);
    if (std::fwrite(record, 1, sizeof(record), file) == sizeof(record) && std::fflush(file) == 0) result = 1;
    std::fclose(file);
  }
  timestamp =
      static_cast<uint64_t>((static_cast<int64_t>(g->m_LastSeconds) + kGregorianToUnixSeconds) * 10000000 +
                            static_cast<int64_t>(g->m_LastMicroseconds) * 10 + g->m_Counter);
  g->m_bStateUsed = 1;
  return result;
}

void Initialise(CQV_IdentifierGenerator* g) {
  const DWORD size = GetLogicalDriveStringsA(0, nullptr);
  if (size == 0) return;
  auto* list = static_cast<char*>(CoreMemAlloc(size + 1, kCoreMemQuietFailure));
  if (!list) return;
  CoreMemSet(list, 0, size + 1);
  const DWORD written = GetLogicalDriveStringsA(size, list);
  if (written == 0 || written >= size) {
    CoreMemFree(list);
    return;
  }
  g->m_pDriveList = list;
  if (!CryptAcquireContextA(&g->m_hProvider, "OSTRELPDFID", nullptr, PROV_RSA_FULL, 0) &&
      !CryptAcquireContextA(&g->m_hProvider, "OSTRELPDFID", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET))
    g->m_hProvider = 0;
}

void HexAppend(char*& cursor, const uint8_t* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    *cursor++ = kDigits[bytes[i] >> 4];
    *cursor++ = kDigits[bytes[i] & 15];
  }
}

void FreeGenerator(CQV_IdentifierGenerator* g) {
  if (!g) return;
  if (g->m_hProvider) CryptReleaseContext(g->m_hProvider, 0);
  CoreMemFree(g->m_pDriveList);
  CoreMemFree(g->m_pStateRecord);
  g->m_Lock.Destroy();
  g->~CQV_IdentifierGenerator();
  CoreMemFree(g);
}

}  // namespace

int32_t CreateIdentifierGenerator() {
  DestroyIdentifierGenerator();
  void* memory = CoreMemAlloc(sizeof(CQV_IdentifierGenerator), kCoreMemQuietFailure);
  if (!memory) return 0;
  auto* g = new (memory) CQV_IdentifierGenerator;
  g->m_pStateRecord = static_cast<uint8_t*>(CoreMemAlloc(kIdentifierStateSize, kCoreMemQuietFailure));
  if (!g->m_pStateRecord) {
    g->~CQV_IdentifierGenerator();
    CoreMemFree(memory);
    return 0;
  }
  CoreMemSet(g->m_pStateRecord, 0, kIdentifierStateSize);
  g->m_Lock.Init();
  Initialise(g);
  FreeGenerator(g_pGenerator.exchange(g));
  return 1;
}

void DestroyIdentifierGenerator() {
  FreeGenerator(g_pGenerator.exchange(nullptr));
}

CQV_IdentifierGenerator* GetIdentifierGenerator() {
  return g_pGenerator.load();
}

int32_t SetStatePath(CQV_IdentifierGenerator* generator, const CQV_ByteStringView& path) {
  if (!generator) return -1;
  CQV_LockScope lock(&generator->m_Lock);
  generator->m_StatePath = path;
  return 0;
}

int32_t SetPrefix(CQV_IdentifierGenerator* generator, const CQV_ByteStringView& prefix) {
  if (!generator) return -1;
  CQV_LockScope lock(&generator->m_Lock);
  generator->m_Prefix = prefix;
  return 0;
}

int32_t WriteState(CQV_IdentifierGenerator* generator, const CQV_ByteStringView& bytes) {
  if (!generator) return -1;
  CQV_LockScope lock(&generator->m_Lock);
  FILE* file = generator->m_StatePath.IsEmpty() ? nullptr : std::fopen(generator->m_StatePath.c_str(), "rb+");
  if (!file) return -1;
  std::rewind(file);
  const size_t length = bytes.GetLength() > 0 ? static_cast<size_t>(bytes.GetLength()) : 0;
  if (length && std::fwrite(bytes.GetPtr(), 1, length, file) == length) std::fflush(file);
  std::fclose(file);
  return 0;
}

int32_t Generate(CQV_IdentifierGenerator* generator, uint8_t variant, CQV_ByteString& out,
                 CQV_ByteString& stateOut, int32_t bare) {
  out.Empty();
  stateOut.Empty();
  if (!generator) return -1;
  CQV_LockScope lock(&generator->m_Lock);
  CQV_IdentifierGenerator* g = generator;
  if (!g->m_bInitialised) {
    g->m_NodeStatus = MakeMachinePart(g);
    if (g->m_NodeStatus <= 0) g->m_NodeStatus = Random(g, g->m_Node, 14) ? kIdentifierStatusOk : -1;
    g->m_bInitialised = 1;
  }
  if (g->m_NodeStatus == -1) return -1;
  SystemFingerprint(g, g->m_Node + 14);
  if (!Random(g, g->m_Node + 22, 10)) return -1;
  uint64_t timestamp = 0;
  const int32_t next = NextTimestamp(g, timestamp);
  if (next == -2) return -1;

  uint8_t record[42];
  PutBE(record, timestamp & 0xFFFFFFFFu, 4);
  PutBE(record + 4, (timestamp >> 32) & 0xFFFF, 2);
  PutBE(record + 6, ((timestamp >> 48) & 0x0FFF) | 0x1000, 2);
  PutBE(record + 8, (g->m_ClockSequence & 0x3FFF) | 0x8000, 2);
  CoreMemCopy(record + 10, g->m_Node, 32);

  int32_t status = kIdentifierStatusOk;
  if (next == -1) {
    status = kIdentifierStatusStateLost;
    stateOut.Load(g->m_pStateRecord, static_cast<int32_t>(kIdentifierStateSize));
  }
  char text[kIdentifierTextLength];
  char* cursor = text;
  HexAppend(cursor, record, 24);
  *cursor++ = '-';
  HexAppend(cursor, record + 24, 8);
  *cursor++ = '-';
  HexAppend(cursor, record + 32, 10);
  const uint8_t tail[2] = {static_cast<uint8_t>(status), variant};
  HexAppend(cursor, tail, 2);
  const CQV_ByteStringView view(text, kIdentifierTextLength);
  if (bare)
    out = view;
  else
    out = CQV_ByteString(g->m_Prefix.AsView(), view);
  return status;
}

bool SetIdentifierClock(IdentifierClock clock) {
  if (g_pGenerator.load()) return false;
  g_Clock.store(clock ? clock : SystemFileTime);
  return true;
}
