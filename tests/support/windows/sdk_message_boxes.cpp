#include <windows.h>

#include <cstring>

#include "tests/support/windows/sdk_message_boxes.h"

namespace KtwTestSdk {

bool ReadMessageBoxCall(std::intptr_t param, void** owner, std::uint32_t* style) {
  // Any dialog passes through the same hook, and another dialog's parameter may be a number or
  // a record of its own: only readable memory that holds a whole record of the right size counts.
  if (!param || param % alignof(MSGBOXPARAMSW) != 0) return false;
  const auto* start = reinterpret_cast<const char*>(param);
  MEMORY_BASIC_INFORMATION region{};
  if (!VirtualQuery(start, &region, sizeof region) || region.State != MEM_COMMIT) return false;
  constexpr DWORD kReadable =
      PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE;
  if (!(region.Protect & kReadable) || (region.Protect & PAGE_GUARD)) return false;
  const char* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  if (end - start < static_cast<std::ptrdiff_t>(sizeof(MSGBOXPARAMSW))) return false;
  MSGBOXPARAMSW call;
  std::memcpy(&call, start, sizeof call);
  if (call.cbSize != sizeof call) return false;
  *owner = call.hwndOwner;
  *style = call.dwStyle;
  return true;
}

}  // namespace KtwTestSdk
