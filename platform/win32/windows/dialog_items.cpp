// Reading a dialog item's text over the layer's own window calls: what GetDlgItemTextW does is
// GetWindowTextW of the item, with an empty text for a missing one.
#include "platform/win32/headless_windows.h"
#include "platform/win32/window_system.h"

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  const int length = GetWindowTextW(item, text, maxCount);
  return length > 0 ? static_cast<UINT>(length) : 0;
}
