// The host's frame and the hook runner of headless_windows.h for the Windows test programs, over
// real windows: the frame is a top-level window of the thread that first asks for it, and the
// window-procedure hooks run as Windows runs them, for a message sent to the window.
#include <mutex>

#include "platform/win32/headless_windows.h"
#include "platform/win32/window_system.h"

namespace {

std::mutex g_frameLock;
HWND g_frame = nullptr;

}  // namespace

HWND KtwMainWindow() {
  std::lock_guard<std::mutex> guard(g_frameLock);
  // Shown, it is the active window of its thread, as Excel's frame is the add-in's.
  if (!g_frame || !IsWindow(g_frame))
    g_frame = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
  return g_frame;
}

// Windows runs the other kinds of hook only on its own events, so only WH_CALLWNDPROC is run here:
// the message of the CWPSTRUCT at lParam is sent to its window, which passes it through the
// receiving thread's hooks first. The hooks' answer is not handed back (Windows drops it too).
LRESULT KtwCallHooks(int idHook, int, WPARAM, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (idHook != WH_CALLWNDPROC || !message) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (!IsWindow(message->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
  return 0;
}
