/*
 * Implements the BSTR allocation functions on top of malloc and free. Callers hold a pointer to
 * the text, while the block starts kHeader bytes earlier, so allocation, freeing and length lookup
 * must agree on that layout. The allocating functions meet in one helper that writes the length
 * and the terminator.
 */
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Allocation = 4 bytes padding (keeps the text 8-byte aligned) + 4-byte length + text + 2 zero bytes.
constexpr size_t kHeader = 8;
// Keeps header, text and terminator together within 32 bits, so the size passed to malloc cannot
// wrap.
constexpr size_t kMaxBytes = 0xFFFFFFFFu - kHeader - 2;

// Returns null when the size is too large or memory runs out. Three units take 6 bytes: the block
// is 8 + 6 + 2 = 16 bytes, 6 is stored at offset 4, and the returned pointer is at offset 8.
BSTR AllocBytes(const void* source, size_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(kHeader + bytes + 2));
  if (!block) return nullptr;
  std::memset(block, 0, 4);
  uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(block + 4, &length, sizeof(length));
  BYTE* text = block + kHeader;
  if (source)
    std::memmove(text, source, bytes);
  else
    std::memset(text, 0, bytes);
  text[bytes] = 0;
  text[bytes + 1] = 0;
  return reinterpret_cast<BSTR>(text);
}

size_t UnitLength(const OLECHAR* psz) {
  size_t n = 0;
  while (psz[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  size_t units = UnitLength(psz);
  // Tested before doubling, so units * 2 cannot overflow.
  if (units > kMaxBytes / 2) return nullptr;
  return AllocBytes(psz, units * 2);
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBytes / 2) return nullptr;
  return AllocBytes(strIn, static_cast<size_t>(ui) * 2);
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  return AllocBytes(psz, len);
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocString(psz);
  // A null psz is not a failure: it replaces the old text with null and returns TRUE.
  if (psz && !fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstrString) {
  if (!bstrString) return;
  // Steps back to the start of the malloc block; a pointer not made by these functions would be
  // wrong here.
  std::free(reinterpret_cast<BYTE*>(bstrString) - kHeader);
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t length;
  std::memcpy(&length, reinterpret_cast<BYTE*>(bstr) - 4, sizeof(length));
  return length;
}

UINT SysStringLen(BSTR pbstr) {
  // Rounds down, so an odd last byte is not counted.
  return SysStringByteLen(pbstr) / 2;
}
