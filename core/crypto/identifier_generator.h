// Time-based identifiers in the manner of RFC 4122 version-1 UUIDs, followed by 32 bytes that
// stand in for the node: a fingerprint of the machine's disks, one of the running system and
// fresh random bytes. A small state file shared by all processes carries the clock sequence and
// the last time used, so identifiers stay unique across processes and restarts.
//
// State file (36 bytes, little-endian): clock sequence (low 14 bits), last seconds and last
// microseconds since 1970, counter within that microsecond, SHA-1 of those 16 bytes.
//
// Identifier text (90 characters, upper-case hexadecimal): the 42-byte record (time low, time
// mid, time high and version, clock sequence with the variant bits, 14 machine bytes | "-" |
// 8 system bytes | "-" | 10 random bytes), then the status byte and the caller's variant byte.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/lock.h"
#include "platform/win32/crypt_random.h"

constexpr int32_t kIdentifierStatusOk = 0x86;
// The state file could be neither read nor written: the identifier was made from the state in
// memory, which is handed back for the caller to store.
constexpr int32_t kIdentifierStatusStateLost = 0x8E;
constexpr uint32_t kIdentifierStateSize = 36;
constexpr int32_t kIdentifierTextLength = 90;

class CQV_IdentifierGenerator {
 public:
  CQV_ByteString m_Prefix;
  CQV_ByteString m_StatePath;
  uint8_t* m_pStateRecord = nullptr;
  uint32_t m_StateRecordSize = kIdentifierStateSize;
  uint8_t m_Node[32] = {};  // 0-13 machine, 14-21 system, 22-31 random
  int32_t m_bInitialised = 0;
  int32_t m_NodeStatus = -1;
  int32_t m_Counter = 0;
  int32_t m_bStateUsed = 0;
  uint16_t m_ClockSequence = 0;
  int32_t m_LastSeconds = 0;
  int32_t m_LastMicroseconds = 0;
  char* m_pDriveList = nullptr;
  HCRYPTPROV m_hProvider = 0;
  CQV_Lock m_Lock;
};

// Creates the process-wide generator (replacing one that exists) and returns 1, or 0 when
// memory runs out. A generator got from GetIdentifierGenerator is valid until the next Create or
// Destroy; callers make identifiers one at a time.
int32_t CreateIdentifierGenerator();
void DestroyIdentifierGenerator();
CQV_IdentifierGenerator* GetIdentifierGenerator();

int32_t SetStatePath(CQV_IdentifierGenerator* generator, const CQV_ByteStringView& path);
int32_t SetPrefix(CQV_IdentifierGenerator* generator, const CQV_ByteStringView& prefix);
// Replaces the start of the existing state file with bytes: 0, or -1 when it cannot be opened.
int32_t WriteState(CQV_IdentifierGenerator* generator, const CQV_ByteStringView& bytes);
// kIdentifierStatusOk or kIdentifierStatusStateLost (stateOut then holds the 36-byte state), or
// -1 with both outputs empty. bare leaves the prefix out.
int32_t Generate(CQV_IdentifierGenerator* generator, uint8_t variant, CQV_ByteString& out,
                 CQV_ByteString& stateOut, int32_t bare);

// The clock the generator reads, as a file time (100 ns units since 1601); null restores the
// system clock. For tests that must control time: refused (false) while a generator exists.
using IdentifierClock = uint64_t (*)();
bool SetIdentifierClock(IdentifierClock clock);
