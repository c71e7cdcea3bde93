/*
 * Keeps window classes, windows, messages, timers, focus and subclass chains working without a
 * display, as plain records and per-thread queues. CreateWindowExW copies the procedure from a
 * class record; SendMessageW runs it on the owning thread, while posted messages, due timers and
 * paint requests wait until GetMessageW or PeekMessageW picks them up through Peek. Window records
 * are guarded by the recursive lock in State(), each ThreadQueue by its own plain mutex. The
 * functions here release these locks before they call a window procedure, so a handler may destroy
 * windows, and a handle has to be looked up again after a send.
 */
#include "platform/win32/window_system.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_records.h"

using namespace KtwWindows;

namespace {

// ---- window classes ----

std::vector<std::shared_ptr<ClassRecord>>& Classes() {
  // Created with new and not destroyed, so the list stays usable for code that still runs while
  // static objects are being torn down. The functions that read or change it hold the State()
  // lock.
  static auto* classes = new std::vector<std::shared_ptr<ClassRecord>>;
  return *classes;
}

// Registers the built-in classes on the first class lookup or RegisterClassExW call; other threads
// wait until that is done. The path below it, RegisterSystemClass to AddClass, must not come back
// here: entering call_once on the same flag from inside its own callback would deadlock.
void EnsureStandardClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterStandardClasses(); });
}

// AddClass refuses a name that differs only in case from an existing one, so at most one entry can
// match. The shared pointer keeps the class record alive for the caller even if UnregisterClassW
// drops it from the list right afterwards. Setting a last error for an unknown name is left to the
// caller.
std::shared_ptr<ClassRecord> FindClass(std::u16string_view name) {
  EnsureStandardClasses();
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  for (const auto& entry : Classes())
    if (KtwEqualNoCase(entry->name, name)) return entry;
  return nullptr;
}

ATOM AddClass(const WNDCLASSEXW& wc, bool system) {
  if (!wc.lpszClassName || !*wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  auto& classes = Classes();
  // The duplicate check and the insertion below happen under one hold of the lock, so two threads
  // cannot both register the same name.
  for (const auto& entry : classes) {
    if (KtwEqualNoCase(entry->name, wc.lpszClassName)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto record = std::make_shared<ClassRecord>();
  record->name = wc.lpszClassName;
  record->style = wc.style;
  record->proc = wc.lpfnWndProc;
  record->classExtra = std::max(0, wc.cbClsExtra);
  // Negative sizes count as zero. CreateWindowExW converts windowExtra to size_t, where a negative
  // number would turn into a huge allocation.
  record->windowExtra = std::max(0, wc.cbWndExtra);
  record->instance = wc.hInstance;
  record->icon = wc.hIcon;
  record->cursor = wc.hCursor;
  record->background = wc.hbrBackground;
  record->system = system;
  classes.push_back(record);
  return static_cast<ATOM>(0xC000 + classes.size());
}

// ---- thread queues ----

struct SentMessage {
  // The request lives on the sender's stack in SendMessageW and the receiving queue holds only a
  // pointer to it. The sender therefore must not return while the pointer is still queued or a
  // live thread is working on it.
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  // Set last by the receiver, after result: once it is true the sender may return and the object
  // is gone, so nothing may touch the request afterwards. Being atomic, it also makes result
  // visible to the sending thread.
  std::atomic<bool> done{false};
};

// The due time is measured on g_timerClock, not in real time, so a timer becomes ready only when
// KtwAdvanceTimerClock has moved that clock to the due value or past it. A null window marks a
// thread timer.
struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;
};

// What one thread reads from and sleeps on. The mutex guards the other fields and is not
// recursive, so code holding it must not call a function that locks the same queue. Other threads
// reach in to add sent and posted messages and timers; focus, active window and key states are
// used here only by the owning thread, through MyQueue.
struct ThreadQueue {
  std::mutex lock;
  std::condition_variable wake;
  uint64_t events = 0;  // changes whenever something may have arrived
  std::deque<MSG> posted;
  std::deque<SentMessage*> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  HWND focus = nullptr;
  HWND active = nullptr;
  BYTE keys[256] = {};
};

std::mutex g_queuesLock;
std::map<DWORD, std::shared_ptr<ThreadQueue>>& Queues() {
  static auto* queues = new std::map<DWORD, std::shared_ptr<ThreadQueue>>;
  return *queues;
}

// Creates the queue on first use, whichever thread asks, so a message can be posted to a thread
// that has not yet looked at its own queue. Lookup and insertion share one lock, so a thread id
// gets a single queue.
std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId) {
  std::lock_guard<std::mutex> guard(g_queuesLock);
  auto& queues = Queues();
  auto it = queues.find(threadId);
  if (it != queues.end()) return it->second;
  auto queue = std::make_shared<ThreadQueue>();
  queues.emplace(threadId, queue);
  return queue;
}

// Caches the queue for each thread, so the map and its lock are touched only on a thread's first
// call. The thread-local shared pointer keeps the returned reference good until the thread ends.
ThreadQueue& MyQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = QueueOf(GetCurrentThreadId());
  return *queue;
}

// Raises the count under the lock and notifies afterwards. A waiter in WaitForEvents tests the
// count under the same lock, so it either sees the new value or is already asleep when the
// notification comes.
void Wake(ThreadQueue& queue) {
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    ++queue.events;
  }
  queue.wake.notify_all();
}

std::atomic<uint64_t> g_timerClock{0};
std::atomic<UINT_PTR> g_nextThreadTimer{0x7FFF0000};
std::mutex g_cursorLock;
POINT g_cursor = {0, 0};

// Takes only g_cursorLock, which lets TakeTimer and the posting functions call it while they hold
// a queue lock. Keep that order: taking a queue lock while holding the cursor lock could deadlock
// with them.
POINT CursorNow() {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  return g_cursor;
}
std::atomic<HWND> g_foreground{nullptr};

// Zero means that Find knew no such window, and callers use it as their failure test. The answer
// is a snapshot: the window can be destroyed as soon as the lock is released.
DWORD OwnerThread(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  return record ? record->threadId : 0;
}

// Hands out a copy of the procedure pointer so that the caller can run it after the lock is
// released. Null covers both an unknown window and a plain record.
WNDPROC ProcOf(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  return record ? record->proc : nullptr;
}

// Runs the window's procedure for a message sent on its own thread, after the thread's
// WH_CALLWNDPROC hooks.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CWPSTRUCT stores its fields in the reverse of the parameter order, lParam first and the window
  // last, hence the order of this initialiser.
  CWPSTRUCT call{lParam, wParam, message, window};
  KtwCallHooks(WH_CALLWNDPROC, 0, 1, reinterpret_cast<LPARAM>(&call));
  // Looked up after the hooks have run, because a hook may have subclassed or destroyed the
  // window. A window that is gone by now gives 0.
  WNDPROC proc = ProcOf(window);
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// Serves the messages other threads sent to this one.
bool ServeSentMessages() {
  ThreadQueue& queue = MyQueue();
  bool served = false;
  for (;;) {
    SentMessage* request = nullptr;
    {
      // The lock covers only the removal. The procedure runs without it, since it may post or send
      // and so need this same non-recursive mutex.
      std::lock_guard<std::mutex> guard(queue.lock);
      if (queue.sent.empty()) break;
      request = queue.sent.front();
      queue.sent.pop_front();
    }
    request->result = Deliver(request->window, request->message, request->wParam, request->lParam);
    request->done = true;
    served = true;
    // The sender waits on its own queue; wake every queue is too much, so senders poll briefly.
  }
  return served;
}

// The windows a filter admits: the window and its descendants (collected before the queue is
// locked, so the queue lock is never held while the window records are).
std::vector<HWND> FilterWindows(HWND window) {
  std::vector<HWND> windows;
  if (!window || window == reinterpret_cast<HWND>(-1)) return windows;
  // The window itself goes in before the lookup, so messages still queued for a window that has
  // since been destroyed can be taken out by its handle.
  windows.push_back(window);
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  std::vector<WindowRecord*> pending;
  if (WindowRecord* record = Find(window)) pending.push_back(record);
  // An explicit stack replaces recursion. The handles do not come out in z-order, which does no
  // harm because Matches only tests for membership.
  while (!pending.empty()) {
    WindowRecord* record = pending.back();
    pending.pop_back();
    for (WindowRecord* child : record->children) {
      windows.push_back(Handle(child));
      pending.push_back(child);
    }
  }
  return windows;
}

// A window of -1 admits only messages without a window, such as those from PostThreadMessageW;
// null admits them all; any other handle needs the message's window in the admitted list. A range
// of 0 to 0 means no range. Otherwise both ends count: 0x200 to 0x209 admits 0x200 and 0x209 but
// not 0x20A.
bool Matches(const MSG& message, HWND window, const std::vector<HWND>& admitted, UINT filterMin,
             UINT filterMax) {
  if (window == reinterpret_cast<HWND>(-1)) {
    if (message.hwnd) return false;
  } else if (window && std::find(admitted.begin(), admitted.end(), message.hwnd) == admitted.end()) {
    return false;
  }
  if (filterMin == 0 && filterMax == 0) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

// A visible window of this thread that waits to be painted.
HWND WindowToPaint(HWND filter) {
  const DWORD self = GetCurrentThreadId();
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  // The set is unordered, so callers cannot count on a parent being painted before its children
  // when several windows wait.
  for (WindowRecord* record : state.windows) {
    // A record without procedure could never clear its flag by painting, so offering it would
    // bring up the same WM_PAINT again and again.
    if (record->threadId != self || !record->invalid || !record->proc || record->destroying) continue;
    bool visible = true;
    // A hidden ancestor hides the window too. Its invalid flag stays set meanwhile, so it is
    // painted once the whole chain is visible.
    for (WindowRecord* r = record; r; r = r->parent) visible = visible && (r->style & WS_VISIBLE);
    if (!visible) continue;
    HWND handle = Handle(record);
    if (filter && filter != reinterpret_cast<HWND>(-1) && handle != filter && !IsChild(filter, handle))
      continue;
    return handle;
  }
  return nullptr;
}

bool TakeTimer(MSG* message, HWND filter, bool remove) {
  ThreadQueue& queue = MyQueue();
  const uint64_t now = g_timerClock.load();
  std::lock_guard<std::mutex> guard(queue.lock);
  for (Timer& timer : queue.timers) {
    if (timer.due > now) continue;
    if (filter && filter != reinterpret_cast<HWND>(-1) && timer.window != filter) continue;
    *message = MSG{timer.window,   WM_TIMER,   timer.id, reinterpret_cast<LPARAM>(timer.proc),
                   GetTickCount(), CursorNow()};
    // Counts the next period from now and not from the old due time, so a jump over several
    // periods gives one message: with elapse 100 and due 100, moving the clock to 350 yields a
    // single WM_TIMER and a new due time of 450. When remove is false the timer stays due and is
    // reported again.
    if (remove) timer.due = now + std::max<UINT>(1, timer.elapse);
    return true;
  }
  return false;
}

// Looks in a fixed order: messages sent by other threads are run first, even if nothing is found
// afterwards, then come the oldest admitted posted message, quit, painting and timers. Painting
// and timers are thus reached only when no posted message passes the filter. The queue lock is
// released before WindowToPaint, which needs the State() lock.
bool Peek(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  ServeSentMessages();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  const std::vector<HWND> admitted = FilterWindows(window);
  ThreadQueue& queue = MyQueue();
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      if (!Matches(*it, window, admitted, filterMin, filterMax)) continue;
      *message = *it;
      if (remove) queue.posted.erase(it);
      return true;
    }
    // Quit is a flag and not a queued message, so WM_QUIT comes up only when no posted message is
    // admitted, not even one posted after PostQuitMessage. The window filter is not applied to it.
    if (queue.quit && (filterMin == 0 || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), CursorNow()};
      if (remove) queue.quit = false;
      return true;
    }
  }
  if (filterMin == 0 || (WM_PAINT >= filterMin && WM_PAINT <= filterMax)) {
    // Nothing is removed for WM_PAINT, even with PM_REMOVE: the window stays invalid until
    // BeginPaint or ValidateRect clears the flag. A loop that takes the message without
    // dispatching it will get it again.
    if (HWND paint = WindowToPaint(window)) {
      *message = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), CursorNow()};
      return true;
    }
  }
  if (filterMin == 0 || (WM_TIMER >= filterMin && WM_TIMER <= filterMax))
    return TakeTimer(message, window, remove);
  return false;
}

// Tests the wake mask without taking or running anything. The queue does not separate key and
// mouse input from other posted messages, so each of the posting, key and mouse bits is met by any
// posted message or by a pending quit. Painting is tested after the queue lock is released,
// because WindowToPaint takes the State() lock.
bool HasInput(DWORD wakeMask) {
  ThreadQueue& queue = MyQueue();
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    if ((wakeMask & QS_SENDMESSAGE) && !queue.sent.empty()) return true;
    if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_KEY | QS_MOUSEBUTTON | QS_MOUSEMOVE)) &&
        (!queue.posted.empty() || queue.quit))
      return true;
    if (wakeMask & QS_TIMER) {
      const uint64_t now = g_timerClock.load();
      for (const Timer& timer : queue.timers)
        if (timer.due <= now) return true;
    }
  }
  return (wakeMask & QS_PAINT) && WindowToPaint(nullptr) != nullptr;
}

// Waits until something may have arrived for this thread, at most milliseconds.
void WaitForEvents(uint64_t seen, int64_t milliseconds) {
  // The seen count must have been read before the caller checked for work. If something arrived
  // between that check and this wait, the count already differs and the wait ends at once; with a
  // count read later the arrival would be slept through until the time limit.
  ThreadQueue& queue = MyQueue();
  std::unique_lock<std::mutex> guard(queue.lock);
  queue.wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return queue.events != seen; });
}

uint64_t EventCount() {
  ThreadQueue& queue = MyQueue();
  std::lock_guard<std::mutex> guard(queue.lock);
  return queue.events;
}

// ---- geometry ----

RECT ScreenRectOf(WindowRecord* record) {
  // Callers hold the State() lock, since the walk follows raw parent pointers.
  RECT rect = record->rect;
  // A child's rectangle starts at its parent's client area, so each step adds the parent's corner
  // and its frame. A child at (10, 10) in a captioned parent at (100, 50), with insets of 3 left
  // and 26 top, lands at (113, 86).
  for (WindowRecord* parent = record->parent; parent; parent = parent->parent) {
    const RECT insets = FrameInsets(parent->style, parent->exStyle);
    OffsetRect(&rect, parent->rect.left + insets.left, parent->rect.top + insets.top);
  }
  return rect;
}

POINT ClientOriginOf(WindowRecord* record) {
  const RECT screen = ScreenRectOf(record);
  const RECT insets = FrameInsets(record->style, record->exStyle);
  return POINT{screen.left + insets.left, screen.top + insets.top};
}

// Called by CreateWindowExW and by DefWindowProcW for WM_WINDOWPOSCHANGED. Only the flags of the
// position are used; the coordinates and the size are read back from the record, so the messages
// report what was really stored.
void SendSizeAndMove(HWND window, const WINDOWPOS& position) {
  RECT client = {};
  GetClientRect(window, &client);
  if (!(position.flags & SWP_NOMOVE)) {
    POINT origin = {0, 0};
    {
      UiState& state = State();
      std::lock_guard<std::recursive_mutex> guard(state.lock);
      if (WindowRecord* record = Find(window)) {
        const RECT insets = FrameInsets(record->style, record->exStyle);
        origin = {record->rect.left + insets.left, record->rect.top + insets.top};
      }
    }
    // These are the coordinates of the client area, not of the frame. The cast keeps the low 16
    // bits, so -5 travels as 0xFFFB and a receiver has to sign-extend each half.
    SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
  }
  if (!(position.flags & SWP_NOSIZE)) {
    const WPARAM kind = IsIconic(window) ? SIZE_MINIMIZED : SIZE_RESTORED;
    SendMessageW(window, WM_SIZE, kind,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
}

// ---- subclassing ----

struct SubclassCall {
  HWND window;
  size_t next;  // index (from the newest) of the subclass DefSubclassProc calls next
};
// Holds one entry for each subclass procedure now running on this thread, the innermost last.
// DefSubclassProc has no index parameter, so this is how it learns where in the chain to go on.
thread_local std::vector<SubclassCall> t_subclassCalls;

// The index counts from the newest subclass: with three entries, index 0 is element 2, index 2 is
// element 0, and index 3 is past the end and reaches the procedure the window had before. The
// entry is copied under the lock and called after its release, so a subclass procedure may remove
// itself while it runs.
LRESULT RunSubclass(HWND window, size_t index, UINT message, WPARAM wParam, LPARAM lParam) {
  Subclass entry = {};
  WNDPROC original = nullptr;
  bool found = false;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return 0;
    original = record->procBeforeSubclass;
    if (index < record->subclasses.size()) {
      entry = record->subclasses[record->subclasses.size() - 1 - index];
      found = true;
    }
  }
  if (!found) return CallWindowProcW(original, window, message, wParam, lParam);
  // Pushed before the call and popped after it, so nested messages, for this window or another,
  // keep positions of their own.
  t_subclassCalls.push_back({window, index + 1});
  const LRESULT result = entry.proc(window, message, wParam, lParam, entry.id, entry.data);
  t_subclassCalls.pop_back();
  return result;
}

// The procedure SetWindowSubclass puts into the window record; it starts the chain at the newest
// entry. The list is emptied only after WM_NCDESTROY has run through the chain, so the subclasses
// still get that message and can free their data.
LRESULT SubclassDispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = RunSubclass(window, 0, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (WindowRecord* record = Find(window)) record->subclasses.clear();
  }
  return result;
}

}  // namespace

namespace KtwWindows {

RECT FrameInsets(LONG style, LONG exStyle) {
  RECT insets = {0, 0, 0, 0};
  int frame = 0;
  // The wider frame is tested first, because a captioned window has the WS_BORDER bit as well and
  // would otherwise get the thin one.
  if (style & (WS_THICKFRAME | WS_DLGFRAME))
    frame = 3;
  else if (style & WS_BORDER)
    frame = 1;
  if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
  insets = {frame, frame, frame, frame};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; a plain
  // non-zero test would give a caption to a window with only a border. A captioned window without
  // client edge gets 3 left, 26 top, 3 right and 3 bottom.
  if ((style & WS_CAPTION) == WS_CAPTION) insets.top += 23;
  return insets;
}

ATOM RegisterSystemClass(const WNDCLASSEXW& windowClass) {
  return AddClass(windowClass, true);
}

}  // namespace KtwWindows

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The standard names have to be taken first, so that an application class of the same name is
  // refused with ERROR_CLASS_ALREADY_EXISTS instead of getting in ahead of the built-in one.
  EnsureStandardClasses();
  return AddClass(*windowClass, false);
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The values follow the field order of WNDCLASSEXW. The last field, the small icon, has no
  // counterpart in WNDCLASSW and stays null.
  WNDCLASSEXW wide = {sizeof(WNDCLASSEXW),       windowClass->style,         windowClass->lpfnWndProc,
                      windowClass->cbClsExtra,   windowClass->cbWndExtra,    windowClass->hInstance,
                      windowClass->hIcon,        windowClass->hCursor,       windowClass->hbrBackground,
                      windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
  return RegisterClassExW(&wide);
}

// System classes are passed over, so trying to remove one ends in ERROR_CLASS_DOES_NOT_EXIST. The
// instance argument plays no part, because classes are told apart by name alone.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className || IS_INTRESOURCE(className)) return FALSE;
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!(*it)->system && KtwEqualNoCase((*it)->name, className)) {
      classes.erase(it);  // windows of the class keep their record
      return TRUE;
    }
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// The class name in the result is the caller's own pointer, good only as long as that string
// lives. Menu name and small icon come back null, since ClassRecord keeps neither.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass) {
  if (!className || IS_INTRESOURCE(className) || !windowClass) return FALSE;
  std::shared_ptr<ClassRecord> record = FindClass(className);
  if (!record) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = {sizeof(WNDCLASSEXW), record->style,    record->proc, record->classExtra,
                  record->windowExtra, record->instance, record->icon, record->cursor,
                  record->background,  nullptr,          className,    nullptr};
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!className || maxCount <= 0) return 0;
  // Emptied before the window is judged, so a dead handle leaves an empty string and not the
  // buffer's old contents.
  className[0] = 0;
  if (!record) return 0;
  return static_cast<int>(KtwCopyWide(className, static_cast<size_t>(maxCount), record->className));
}

// Makes the record first and then asks the procedure: an answer of 0 to WM_NCCREATE or -1 to
// WM_CREATE destroys the window and returns null. WM_MOVE and WM_SIZE follow, then WM_SHOWWINDOW
// if the style is visible. A handler can destroy the window during a send, so IsWindow is asked
// before going on after the two creation messages and before the handle is returned.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  std::shared_ptr<ClassRecord> windowClass = FindClass(className);
  if (!windowClass) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const LONG windowStyle = static_cast<LONG>(style);
  const bool child = (windowStyle & WS_CHILD) != 0;
  WindowRecord* parentRecord = nullptr;
  if (parent && !(parentRecord = Find(parent))) return nullptr;
  if (child && !parentRecord) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // CW_USEDEFAULT in x makes y meaningless too, and in width it does the same to height. The
  // defaults here are the origin and an empty size.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;

  WindowRecord* record = nullptr;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // For a child window the menu argument carries the control id, which GetDlgCtrlID returns
    // later. Other windows get id 0, and their menu handle is only passed on in CREATESTRUCTW.
    record = MakeWindow(windowClass->name, windowName ? windowName : u"", windowStyle,
                        static_cast<LONG>(exStyle), child ? parentRecord : nullptr,
                        child ? static_cast<int>(reinterpret_cast<INT_PTR>(menu)) : 0);
    record->windowClass = windowClass;
    // Copied into the window, so that subclassing this window leaves the class and its other
    // windows alone.
    record->proc = windowClass->proc;
    record->instance = instance;
    if (!child && parentRecord) {
      // A top-level window is owned by the top-level window of the one given.
      WindowRecord* top = parentRecord;
      while (top->parent) top = top->parent;
      record->owner = Handle(top);
    }
    record->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    record->extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);
  }
  HWND window = Handle(record);
  // CREATESTRUCTW puts param first and has height before width and y before x. The structure lives
  // on this stack frame, so a handler must copy what it needs, param above all, while it handles
  // WM_NCCREATE or WM_CREATE.
  CREATESTRUCTW create = {param, instance, menu,        parent,     height,    width,
                          y,     x,        windowStyle, windowName, className, exStyle};
  if (!SendMessageW(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    if (IsWindow(window)) DestroyWindow(window);
    return nullptr;
  }
  if (!IsWindow(window)) return nullptr;
  if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    if (IsWindow(window)) DestroyWindow(window);
    return nullptr;
  }
  if (!IsWindow(window)) return nullptr;
  // Neither SWP_NOMOVE nor SWP_NOSIZE is set, so both messages go out even for an empty window at
  // the origin.
  WINDOWPOS position = {window, nullptr, x, y, width, height, SWP_NOZORDER};
  SendSizeAndMove(window, position);
  if (windowStyle & WS_VISIBLE) {
    SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
  }
  return IsWindow(window) ? window : nullptr;
}

namespace {

// Has to run while the record is still alive, because the owning thread is read from it. A timer
// left behind would name a handle that is a freed address and may later belong to another window.
void KillTimersOf(HWND window) {
  const DWORD thread = OwnerThread(window);
  if (!thread) return;
  std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
  std::lock_guard<std::mutex> guard(queue->lock);
  auto& timers = queue->timers;
  timers.erase(
      std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }),
      timers.end());
}

// Works in a fixed order: owned top-level windows, then this window's focus, activation,
// foreground place and timers, then WM_DESTROY, the children, WM_NCDESTROY, and last the record. A
// parent thus gets WM_DESTROY while its children still exist and WM_NCDESTROY after they are gone.
void DestroyTree(HWND window) {
  std::vector<HWND> owned;
  std::vector<HWND> children;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record || record->destroying) return;
    // Set under the same lock as the test above, so a handler that calls DestroyWindow again
    // during the sends gets FALSE and does not start a second pass.
    record->destroying = true;
    for (WindowRecord* other : state.topLevel)
      if (other->owner == window) owned.push_back(Handle(other));
  }
  for (HWND other : owned) DestroyTree(other);

  ThreadQueue& queue = MyQueue();
  HWND focus;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    focus = queue.focus;
  }
  if (focus && (focus == window || IsChild(window, focus))) {
    std::lock_guard<std::mutex> guard(queue.lock);
    // Compared again, because the lock was released for IsChild, which takes the State() lock, and
    // the focus is to be cleared only if it is still the handle that was tested.
    if (queue.focus == focus) queue.focus = nullptr;
  }
  HWND owner = GetWindow(window, GW_OWNER);
  bool wasActive = false;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.active == window) {
      queue.active = nullptr;
      wasActive = true;
    }
  }
  // Activation falls back to the owner, as when a dialog closes over its main window. The active
  // window of the queue is already null here, so the dying window gets no WM_ACTIVATE for it.
  if (wasActive && owner && IsWindow(owner)) SetActiveWindow(owner);
  if (g_foreground.load() == window) g_foreground = nullptr;
  KillTimersOf(window);

  SendMessageW(window, WM_DESTROY, 0, 0);
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Collected only after WM_DESTROY, since its handler may itself create or destroy children.
    // Handles are kept instead of record pointers, so that DestroyTree can look each one up again.
    if (WindowRecord* record = Find(window))
      for (WindowRecord* child : record->children) children.push_back(Handle(child));
  }
  for (HWND child : children) DestroyTree(child);
  SendMessageW(window, WM_NCDESTROY, 0, 0);

  HRGN region = nullptr;
  HFONT font = nullptr;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return;
    region = record->region;
    if (record->dialog) font = record->dialog->templateFont;
    FreeRecord(record);
  }
  // The region has belonged to the window since SetWindowRgn, and the template font to the dialog.
  // Both handles were read before FreeRecord, because the record is gone by now.
  if (region) DeleteObject(region);
  if (font) DeleteObject(font);
}

}  // namespace

// Only the owning thread may destroy a window, since DestroyTree clears focus and activation in
// the calling thread's queue. A plain record takes no messages, so it is freed at once without the
// WM_DESTROY sequence.
BOOL DestroyWindow(HWND window) {
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    if (record->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (record->destroying) return FALSE;
    if (!record->proc) {
      FreeRecord(record);
      return TRUE;
    }
  }
  DestroyTree(window);
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  const DWORD thread = OwnerThread(window);
  if (processId) *processId = thread ? GetCurrentProcessId() : 0;
  return thread;
}

HWND GetWindow(HWND window, UINT command) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return nullptr;
  // For a child the siblings are its parent's children, where the front is the place HWND_TOP
  // gives in SetWindowPos. For a top-level window they are the top-level list in creation order.
  const std::vector<WindowRecord*>& siblings = record->parent ? record->parent->children : state.topLevel;
  auto self = std::find(siblings.begin(), siblings.end(), record);
  switch (command) {
    case GW_CHILD:
      return record->children.empty() ? nullptr : Handle(record->children.front());
    case GW_HWNDFIRST:
      return siblings.empty() ? nullptr : Handle(siblings.front());
    case GW_HWNDLAST:
      return siblings.empty() ? nullptr : Handle(siblings.back());
    case GW_HWNDNEXT:
      return (self == siblings.end() || self + 1 == siblings.end()) ? nullptr : Handle(*(self + 1));
    case GW_HWNDPREV:
      return (self == siblings.end() || self == siblings.begin()) ? nullptr : Handle(*(self - 1));
    case GW_OWNER:
      return record->parent ? nullptr : record->owner;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetParent(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return nullptr;
  if (record->parent) return Handle(record->parent);
  // Without a parent, only a WS_POPUP window reports its owner. An overlapped window that has an
  // owner gives null here, while GetWindow with GW_OWNER still names that owner.
  return (record->style & WS_POPUP) ? record->owner : nullptr;
}

HWND GetAncestor(HWND window, UINT flags) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return record->parent ? Handle(record->parent) : nullptr;
    case GA_ROOT: {
      while (record->parent) record = record->parent;
      return Handle(record);
    }
    case GA_ROOTOWNER: {
      // Climbs to the root, steps over to its owner and repeats, so a button in a dialog owned by
      // the main window ends at the main window. An owner that no longer exists ends the climb at
      // the current root.
      for (;;) {
        while (record->parent) record = record->parent;
        WindowRecord* owner = record->owner ? Find(record->owner) : nullptr;
        if (!owner) return Handle(record);
        record = owner;
      }
    }
    default:
      return nullptr;
  }
}

// Looks the window up directly in the set and not through Find, so asking about a dead handle does
// not change the last error. The parent handle is only compared and not dereferenced, so it may be
// stale. A window does not count as its own child.
BOOL IsChild(HWND parent, HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  auto* parentRecord = reinterpret_cast<WindowRecord*>(parent);
  WindowRecord* record = window && state.windows.count(reinterpret_cast<WindowRecord*>(window))
                             ? reinterpret_cast<WindowRecord*>(window)
                             : nullptr;
  for (WindowRecord* r = record ? record->parent : nullptr; r; r = r->parent)
    if (r == parentRecord) return TRUE;
  return FALSE;
}

namespace {

void CollectDescendants(WindowRecord* record, std::vector<HWND>& out) {
  for (WindowRecord* child : record->children) {
    out.push_back(Handle(child));
    CollectDescendants(child, out);
  }
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data) {
  if (!callback) return FALSE;
  std::vector<HWND> windows;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(parent);
    if (!record) return FALSE;
    CollectDescendants(record, windows);
  }
  // Works on a copy of the handles, each parent before its descendants, with the lock released, so
  // the callback may create or destroy windows. Those destroyed meanwhile are skipped and new ones
  // are not visited. The result is TRUE even when the callback stops the loop early.
  for (HWND window : windows) {
    if (!IsWindow(window)) continue;
    if (!callback(window, data)) break;
  }
  return TRUE;
}

int GetDlgCtrlID(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  return record ? record->id : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Without such a control the caller gets an empty string and not the buffer's old contents.
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

// On the window's own thread this is a direct call that goes ahead of anything posted. From
// another thread the request waits in the owner's queue until that thread peeks for messages or
// waits in a send of its own, and the caller blocks until then. A result of 0 can be the
// procedure's answer or mean that the message could not be delivered.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD owner = OwnerThread(window);
  if (!owner) return 0;
  if (owner == GetCurrentThreadId()) return Deliver(window, message, wParam, lParam);
  // A plain record has no procedure to run, on any thread.
  if (!ProcOf(window)) return 0;

  // Another thread's window: hand the message over and serve our own incoming sends meanwhile,
  // so two threads sending to each other do not wait for ever.
  SentMessage request;
  request.window = window;
  request.message = message;
  request.wParam = wParam;
  request.lParam = lParam;
  std::shared_ptr<ThreadQueue> target = QueueOf(owner);
  {
    std::lock_guard<std::mutex> guard(target->lock);
    target->sent.push_back(&request);
    ++target->events;
  }
  target->wake.notify_all();
  // Counts the rounds so that the thread check runs only on each 64th. The check sends signal 0,
  // which delivers nothing and only tells whether the thread exists; ESRCH means it has ended.
  int waited = 0;
  while (!request.done) {
    ServeSentMessages();
    // A window that went away, or whose thread has ended, takes the message no more: it is
    // taken back unless a live thread is serving it already.
    const bool ownerGone =
        ++waited % 64 == 0 && ::syscall(SYS_tgkill, ::getpid(), owner, 0) != 0 && errno == ESRCH;
    if (ownerGone || !IsWindow(window)) {
      // The queue holds a pointer into this stack frame, so it has to come out before returning.
      // If it is still queued, nobody has started on it and it is erased under the lock. If it is
      // not, the owner has taken it, and the loop goes on until done is set, unless that thread
      // has ended.
      std::lock_guard<std::mutex> guard(target->lock);
      auto it = std::find(target->sent.begin(), target->sent.end(), &request);
      if (it != target->sent.end()) {
        target->sent.erase(it);
        return 0;
      }
      if (ownerGone) return 0;
    }
    // The receiver sets done without waking this queue, so the wait is a poll of at most about 1
    // ms. A message sent to this thread in the meantime ends it early.
    WaitForEvents(EventCount(), 1);
  }
  return request.result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // With a null window the message goes to the calling thread's own queue and comes out without a
  // window, so the message loop has to handle it itself: DispatchMessageW has no procedure to give
  // it to.
  DWORD thread = GetCurrentThreadId();
  if (window) {
    thread = OwnerThread(window);
    if (!thread) return FALSE;
  }
  std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), CursorNow()});
    ++queue->events;
  }
  queue->wake.notify_all();
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!threadId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A queue is made for any nonzero id, so TRUE means that the message was queued, not that a
  // thread has read it.
  std::shared_ptr<ThreadQueue> queue = QueueOf(threadId);
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), CursorNow()});
    ++queue->events;
  }
  queue->wake.notify_all();
  return TRUE;
}

// Only one flag and one code are kept, so a second call before WM_QUIT is taken replaces the exit
// code and does not give a second WM_QUIT.
void PostQuitMessage(int exitCode) {
  ThreadQueue& queue = MyQueue();
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.quit = true;
    queue.quitCode = exitCode;
    ++queue.events;
  }
  queue.wake.notify_all();
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!message) return FALSE;
  return Peek(message, window, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  // The error value is -1 and not 0, so a loop that only tests for nonzero would go on as if it
  // had received a message.
  if (!message) return -1;
  for (;;) {
    // Read before Peek, so that an arrival Peek has just missed changes the count and ends the
    // wait below at once.
    const uint64_t seen = EventCount();
    if (Peek(message, window, filterMin, filterMax, PM_REMOVE))
      return message->message == WM_QUIT ? FALSE : TRUE;
    // Even without an event the loop looks again after 50 ms, so a change that raises no count is
    // still noticed.
    WaitForEvents(seen, 50);
  }
}

BOOL KtwHasQueuedInput() {
  return HasInput(QS_ALLINPUT) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) {
  // Keys are not turned into characters here: code that types sends WM_CHAR itself.
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  // The timer procedure is called in place of the window procedure. This comes before the test for
  // a null window, because thread timers have no window and would otherwise be dropped.
  if (message->message == WM_TIMER && message->lParam) {
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;
  WNDPROC proc = ProcOf(message->hwnd);
  if (!proc) return 0;
  // Called directly and not through Deliver, because the WH_CALLWNDPROC hooks are meant for sent
  // messages and not for dispatched ones.
  const LRESULT result = proc(message->hwnd, message->message, message->wParam, message->lParam);
  // Clears the flag for a procedure that handled WM_PAINT without calling BeginPaint; otherwise
  // Peek would offer the same paint message for ever.
  if (message->message == WM_PAINT) ValidateRect(message->hwnd, nullptr);
  return result;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // A 0 here would make CreateWindowExW destroy the new window and return null.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT: {
      UiState& state = State();
      std::lock_guard<std::recursive_mutex> guard(state.lock);
      WindowRecord* record = Find(window);
      if (!record) return FALSE;
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      record->text = text ? text : u"";
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // The size in wParam counts characters, terminator included. With 0 there is no room even
      // for the terminator, so the buffer is left untouched.
      if (!buffer || wParam == 0) return 0;
      UiState& state = State();
      std::lock_guard<std::recursive_mutex> guard(state.lock);
      WindowRecord* record = Find(window);
      if (!record) {
        buffer[0] = 0;
        return 0;
      }
      return static_cast<LRESULT>(KtwCopyWide(buffer, wParam, record->text));
    }
    case WM_GETTEXTLENGTH: {
      UiState& state = State();
      std::lock_guard<std::recursive_mutex> guard(state.lock);
      WindowRecord* record = Find(window);
      return record ? static_cast<LRESULT>(record->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Needed even though nothing is drawn: BeginPaint clears the invalid flag and sends
      // WM_ERASEBKGND when erasing was asked for.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH background = nullptr;
      {
        UiState& state = State();
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        WindowRecord* record = Find(window);
        if (record && record->windowClass) background = record->windowClass->background;
      }
      // A class without brush leaves the background to the painter: BeginPaint sees the 0 and
      // reports fErase as TRUE.
      if (!background) return 0;
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, background);
      return 1;
    }
    case WM_WINDOWPOSCHANGED:
      // WM_MOVE and WM_SIZE come from here after SetWindowPos. A procedure that handles
      // WM_WINDOWPOSCHANGED without passing it on does not get them.
      if (const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam))
        SendSizeAndMove(window, *position);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are used by the system and have to be masked off:
      // 0xF063 becomes 0xF060, which is SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    default:
      return 0;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  if ((count && !handles) || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const uint64_t seen = EventCount();
    // Each handle is tried in turn without waiting, so the lowest signalled index wins and handles
    // go ahead of input. With two handles, the second gives WAIT_OBJECT_0 + 1 and input gives
    // WAIT_OBJECT_0 + 2. The loop returns at the first success because a successful wait can use
    // up the object, as with an auto-reset event.
    for (DWORD i = 0; i < count; ++i) {
      const DWORD state = WaitForSingleObject(handles[i], 0);
      if (state == WAIT_OBJECT_0 || state == WAIT_ABANDONED) return state + i;
      if (state == WAIT_FAILED) return WAIT_FAILED;
    }
    if (HasInput(wakeMask)) return WAIT_OBJECT_0 + count;
    int64_t slice = 5;
    if (milliseconds != INFINITE) {
      const int64_t spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count();
      if (spent >= static_cast<int64_t>(milliseconds)) return WAIT_TIMEOUT;
      // The last slice is cut to the time that is left: with a limit of 12 ms and 10 spent it is 2
      // ms and not 5.
      slice = std::min<int64_t>(slice, static_cast<int64_t>(milliseconds) - spent);
    }
    // Handles are looked at again after each slice; arriving messages end the slice early.
    WaitForEvents(seen, slice);
  }
}

BOOL ShowWindow(HWND window, int command) {
  bool wasVisible = false;
  bool changed = false;
  bool topLevel = false;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    wasVisible = (record->style & WS_VISIBLE) != 0;
    topLevel = record->parent == nullptr;
    switch (command) {
      case SW_HIDE:
        record->style &= ~WS_VISIBLE;
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        record->style |= WS_VISIBLE | WS_MINIMIZE;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        record->style = (record->style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
        break;
      case SW_SHOWMAXIMIZED:
        record->style = (record->style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
        break;
      default:
        record->style |= WS_VISIBLE;
        break;
    }
    changed = wasVisible != ((record->style & WS_VISIBLE) != 0);
  }
  // Sent only when the visible bit has really flipped, so minimising a window that is already
  // visible sends none. The return value tells the earlier visibility, not success.
  if (changed) SendMessageW(window, WM_SHOWWINDOW, command != SW_HIDE, 0);
  if (command == SW_HIDE) {
    if (topLevel && KtwThreadActiveWindow() == window) {
      HWND owner = GetWindow(window, GW_OWNER);
      // A hidden window must not stay active, so activation goes to a live owner, or to no window
      // at all.
      SetActiveWindow(owner && IsWindow(owner) ? owner : nullptr);
    }
  } else {
    InvalidateRect(window, nullptr, TRUE);
    // SW_SHOWNA, SW_MINIMIZE and SW_SHOWMINNOACTIVE are left out on purpose of the command: they
    // change the window without activating it. Child windows are not activated from here.
    const bool activates = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE ||
                           command == SW_SHOWMAXIMIZED || command == SW_SHOWMINIMIZED;
    if (topLevel && activates) SetActiveWindow(window);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return FALSE;
  for (WindowRecord* r = record; r; r = r->parent)
    if (!(r->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL IsIconic(HWND window) {
  return (GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled = false;
  bool changed = false;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    wasDisabled = (record->style & WS_DISABLED) != 0;
    if (enable)
      record->style &= ~WS_DISABLED;
    else
      record->style |= WS_DISABLED;
    // The state changes exactly when the old disabled flag equals the wanted enabled flag:
    // disabled and enable TRUE, or enabled and enable FALSE. Disabling a window that is already
    // disabled compares true with false and sends nothing.
    changed = wasDisabled == static_cast<bool>(enable);
  }
  if (changed) {
    // The focus is dropped before WM_ENABLE goes out, so a disabled window does not keep it.
    if (!enable && GetFocus() == window) SetFocus(nullptr);
    SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  return IsWindow(window) && !(GetWindowLongW(window, GWL_STYLE) & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
  // Focus is kept per thread, so a window of another thread is refused. A null window passes this
  // test and simply clears the focus.
  if (window && (!IsWindow(window) || OwnerThread(window) != GetCurrentThreadId())) return nullptr;
  ThreadQueue& queue = MyQueue();
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    previous = queue.focus;
  }
  if (previous == window) return previous;
  // Sent before the stored focus changes, so GetFocus in the handler still names the old window.
  // WM_SETFOCUS goes out after the change and after the root window has been activated.
  if (previous && IsWindow(previous))
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.focus = window;
  }
  if (window) {
    HWND root = GetAncestor(window, GA_ROOT);
    if (root && root != KtwThreadActiveWindow()) SetActiveWindow(root);
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous && IsWindow(previous) ? previous : nullptr;
}

HWND GetFocus() {
  ThreadQueue& queue = MyQueue();
  HWND focus;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    focus = queue.focus;
  }
  return focus && IsWindow(focus) ? focus : nullptr;
}

HWND SetActiveWindow(HWND window) {
  if (window && (!IsWindow(window) || OwnerThread(window) != GetCurrentThreadId())) return nullptr;
  // Only top-level windows become active; for a control this picks the window at the top of its
  // parent chain.
  if (window) window = GetAncestor(window, GA_ROOT);
  ThreadQueue& queue = MyQueue();
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    previous = queue.active;
    if (previous == window) return previous;
    // Stored before the messages go out, so a WM_ACTIVATE handler that activates the same window
    // again finds nothing to do and the calls do not recurse without end.
    queue.active = window;
  }
  if (previous && IsWindow(previous))
    SendMessageW(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
  if (window) SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
  return previous && IsWindow(previous) ? previous : nullptr;
}

HWND KtwThreadActiveWindow() {
  ThreadQueue& queue = MyQueue();
  HWND active;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    active = queue.active;
  }
  return active && IsWindow(active) ? active : nullptr;
}

HWND KtwForegroundWindow() {
  HWND window = g_foreground.load();
  return window && IsWindow(window) ? window : nullptr;
}

// There is one foreground window for the process but one active window per thread. A window of
// another thread therefore becomes the foreground window without any change to that thread's
// active window.
BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  if (OwnerThread(window) == GetCurrentThreadId()) SetActiveWindow(window);
  g_foreground = GetAncestor(window, GA_ROOT);
  return TRUE;
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!IsWindow(window)) return FALSE;
  // WM_WINDOWPOSCHANGING hands out a pointer to this structure and its handler may change it. From
  // here on the code reads the structure and not the parameters, and it limits the sizes to zero
  // or more once again before storing them.
  WINDOWPOS position = {window, insertAfter, x, y, std::max(0, width), std::max(0, height), flags};
  if (!(flags & SWP_NOSENDCHANGING))
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
  bool moved = false;
  bool sized = false;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    RECT& rect = record->rect;
    if (!(position.flags & SWP_NOMOVE) && (rect.left != position.x || rect.top != position.y)) {
      OffsetRect(&rect, position.x - rect.left, position.y - rect.top);
      moved = true;
    }
    if (!(position.flags & SWP_NOSIZE) &&
        (rect.right - rect.left != position.cx || rect.bottom - rect.top != position.cy)) {
      rect.right = rect.left + std::max(0, position.cx);
      rect.bottom = rect.top + std::max(0, position.cy);
      sized = true;
    }
    // Order is kept only among the children of one parent, topmost first; the topmost flags change
    // just the style bit. The window is taken out before its new place is searched, so the
    // position stays right: from A, B, C, putting C after A goes through A, B to A, C, B. An
    // unknown neighbour puts it at the bottom.
    if (!(position.flags & SWP_NOZORDER)) {
      if (position.hwndInsertAfter == HWND_TOPMOST) {
        record->exStyle |= WS_EX_TOPMOST;
      } else if (position.hwndInsertAfter == HWND_NOTOPMOST) {
        record->exStyle &= ~WS_EX_TOPMOST;
      } else if (record->parent) {
        auto& siblings = record->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), record), siblings.end());
        auto* after = reinterpret_cast<WindowRecord*>(position.hwndInsertAfter);
        auto it = std::find(siblings.begin(), siblings.end(), after);
        if (position.hwndInsertAfter == HWND_TOP)
          siblings.insert(siblings.begin(), record);
        else if (position.hwndInsertAfter == HWND_BOTTOM || it == siblings.end())
          siblings.push_back(record);
        else
          siblings.insert(it + 1, record);
      }
    }
  }
  if (position.flags & SWP_SHOWWINDOW)
    ShowWindow(window, (position.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (position.flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if ((moved || sized) && !(position.flags & SWP_NOREDRAW)) InvalidateRect(window, nullptr, TRUE);
  // The flags passed on tell what really changed. Setting the position the window already has adds
  // SWP_NOMOVE, so DefWindowProcW then sends no WM_MOVE.
  WINDOWPOS changed = position;
  if (!moved) changed.flags |= SWP_NOMOVE;
  if (!sized) changed.flags |= SWP_NOSIZE;
  SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record || !rect) return FALSE;
  *rect = ScreenRectOf(record);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record || !rect) return FALSE;
  // A captioned window of 200 by 100 with insets 3, 26, 3 and 3 has a client area of 194 by 71. A
  // window smaller than its frame gets an empty client area, not a negative one.
  const RECT insets = FrameInsets(record->style, record->exStyle);
  const LONG width = record->rect.right - record->rect.left - insets.left - insets.right;
  const LONG height = record->rect.bottom - record->rect.top - insets.top - insets.bottom;
  *rect = {0, 0, std::max<LONG>(0, width), std::max<LONG>(0, height)};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record || !point) return FALSE;
  const POINT origin = ClientOriginOf(record);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record || !point) return FALSE;
  const POINT origin = ClientOriginOf(record);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

// A null handle stands for the screen, with its origin at (0, 0). With client origins of (103, 76)
// and (3, 26) the shift is (100, 50), so the point (5, 5) becomes (105, 55).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a = {0, 0};
  POINT b = {0, 0};
  if (from && !ClientToScreen(from, &a)) return 0;
  if (to && !ClientToScreen(to, &b)) return 0;
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The result is the shift packed into two words and is 0 when both origins coincide, the same as
  // on failure. Clearing the last error lets a caller tell the two apart.
  SetLastError(0);
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  // The reverse of GetClientRect: a client area of 0, 0, 194, 71 with a caption becomes -3, -26,
  // 197, 74, which is 200 by 100. The menu argument is ignored, as FrameInsets counts no menu bar.
  const RECT insets = FrameInsets(static_cast<LONG>(style), static_cast<LONG>(exStyle));
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return TRUE;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  HRGN previous = nullptr;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return 0;
    previous = record->region;
    record->region = region;
  }
  // The window owns its region from here on, so the caller must not delete the handle. The old one
  // is deleted unless the same handle was set again, which would leave the record with a dead
  // region.
  if (previous && previous != region) DeleteObject(previous);
  if (redraw) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  HRGN own = nullptr;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return 0;
    own = record->region;
  }
  if (!own) return 0;
  // Copies into the caller's region, so the window's own handle is not given away. A window
  // without region has returned 0 above.
  return CombineRgn(region, own, nullptr, RGN_COPY);
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL erase) {
  if (!window) return TRUE;  // the whole screen: nothing to paint here
  DWORD thread = 0;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    // No rectangle is kept: the whole client area counts as invalid whatever the caller passes. A
    // request to erase sticks until the next paint, even if a later call passes FALSE.
    record->invalid = true;
    record->eraseOnPaint = record->eraseOnPaint || erase;
    thread = record->threadId;
  }
  // Only another thread can be asleep in its message loop at this point; the calling thread finds
  // the flag at its next Peek. The wake-up comes after the State() lock is released, so the two
  // locks are not held together.
  if (thread != GetCurrentThreadId()) Wake(*QueueOf(thread));
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return FALSE;
  record->invalid = false;
  record->eraseOnPaint = false;
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  bool paint = false;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    paint = record->invalid;
  }
  // Goes past the queue and paints before returning. A hidden window keeps its invalid flag and is
  // painted when it is shown. The ValidateRect call serves procedures that do not call BeginPaint.
  if (paint && IsWindowVisible(window)) {
    SendMessageW(window, WM_PAINT, 0, 0);
    ValidateRect(window, nullptr);
  }
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  *paint = {};
  bool erase = false;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    if (!record) return nullptr;
    // The erase request is read before it is cleared, because WM_ERASEBKGND can be sent only after
    // the lock is released.
    erase = record->eraseOnPaint;
    record->invalid = false;
    record->eraseOnPaint = false;
  }
  HDC dc = GetDC(window);
  paint->hdc = dc;
  GetClientRect(window, &paint->rcPaint);
  paint->fErase = TRUE;
  if (erase && dc)
    paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  DWORD thread = GetCurrentThreadId();
  if (window) {
    thread = OwnerThread(window);
    if (!thread) return 0;
  } else {
    // The caller's id is ignored without a window, so thread timers cannot replace one another;
    // the first gets 0x7FFF0001. The caller needs the returned id for KillTimer.
    id = ++g_nextThreadTimer;
  }
  std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    // At least 1 ahead, so a timer with elapse 0 is not due before the clock moves. This is also
    // why no wake-up is needed here: only KtwAdvanceTimerClock can make the timer ready, and it
    // wakes the queues.
    const uint64_t due = g_timerClock.load() + std::max<UINT>(1, elapse);
    bool replaced = false;
    for (Timer& timer : queue->timers) {
      // Setting a timer with the same window and id restarts it with the new period and procedure
      // instead of adding a second one.
      if (timer.window == window && timer.id == id) {
        timer = Timer{window, id, elapse, procedure, due};
        replaced = true;
      }
    }
    if (!replaced) queue->timers.push_back(Timer{window, id, elapse, procedure, due});
  }
  return window ? (id ? id : 1) : id;
}

// A thread timer is looked for in the calling thread's queue, so it has to be killed on the thread
// that set it. WM_TIMER is made up when the queue is read and is not stored there, so a killed
// timer leaves no message behind.
BOOL KillTimer(HWND window, UINT_PTR id) {
  DWORD thread = GetCurrentThreadId();
  if (window) {
    thread = OwnerThread(window);
    if (!thread) return FALSE;
  }
  std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
  std::lock_guard<std::mutex> guard(queue->lock);
  auto& timers = queue->timers;
  const size_t before = timers.size();
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == window && t.id == id; }),
               timers.end());
  return timers.size() != before ? TRUE : FALSE;
}

void KtwAdvanceTimerClock(DWORD milliseconds) {
  g_timerClock += milliseconds;
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    std::lock_guard<std::mutex> guard(g_queuesLock);
    // The shared pointers are copied so that g_queuesLock is released before each queue's own lock
    // is taken. The clock has already moved by then, so a woken thread finds its timers due.
    for (auto& entry : Queues()) queues.push_back(entry.second);
  }
  for (auto& queue : queues) Wake(*queue);
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  ThreadQueue& queue = MyQueue();
  std::lock_guard<std::mutex> guard(queue.lock);
  const BYTE state = queue.keys[virtualKey];
  // Bit 7 of the stored byte means down and bit 0 means toggled. A stored 0x81 gives 0xFF81, which
  // is negative as a SHORT, so callers can test for a key that is down with a simple
  // less-than-zero.
  return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 1));
}

SHORT GetAsyncKeyState(int virtualKey) {
  // Keeps only the down bit of the calling thread's own key table: a stored 0x81 gives 0x8000, and
  // a key that is merely toggled gives 0.
  return static_cast<SHORT>(GetKeyState(virtualKey) & 0x8000);
}

BOOL GetKeyboardState(BYTE* keys) {
  if (!keys) return FALSE;
  ThreadQueue& queue = MyQueue();
  std::lock_guard<std::mutex> guard(queue.lock);
  // Copies all 256 bytes, so the caller's buffer must hold that many.
  std::memcpy(keys, queue.keys, sizeof queue.keys);
  return TRUE;
}

BOOL SetKeyboardState(const BYTE* keys) {
  if (!keys) return FALSE;
  ThreadQueue& queue = MyQueue();
  std::lock_guard<std::mutex> guard(queue.lock);
  // Changes the table of the calling thread only; GetKeyState on other threads does not see it.
  std::memcpy(queue.keys, keys, sizeof queue.keys);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = CursorNow();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  g_cursor = {x, y};
  return TRUE;
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data) {
  if (!procedure) return FALSE;
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record || record->threadId != GetCurrentThreadId()) return FALSE;
  // Procedure and id together name a subclass. Setting the same pair again only replaces its data
  // and keeps its place in the chain.
  for (Subclass& entry : record->subclasses) {
    if (entry.proc == procedure && entry.id == id) {
      entry.data = data;
      return TRUE;
    }
  }
  // The dispatcher is installed with the first subclass. The test keeps it from being saved as its
  // own original procedure, which would make the end of the chain call its beginning again.
  if (record->proc != &SubclassDispatch) {
    record->procBeforeSubclass = record->proc;
    record->proc = &SubclassDispatch;
  }
  record->subclasses.push_back({procedure, id, data});
  return TRUE;
}

BOOL GetWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR* data) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return FALSE;
  for (const Subclass& entry : record->subclasses) {
    if (entry.proc == procedure && entry.id == id) {
      if (data) *data = entry.data;
      return TRUE;
    }
  }
  return FALSE;
}

// Takes out the entry but leaves SubclassDispatch installed. With an empty list RunSubclass goes
// straight to the original procedure, so the window behaves as before the first subclass.
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return FALSE;
  auto& entries = record->subclasses;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->proc == procedure && it->id == id) {
      entries.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// Searches from the innermost running call for this window, so nested calls for other windows do
// not disturb it. With two subclasses, the newest runs with a next index of 1, which is the older
// one, and that one's next index of 2 reaches the original procedure. Outside a subclass call the
// index is 0 and the chain starts at the newest.
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  size_t next = 0;
  for (auto it = t_subclassCalls.rbegin(); it != t_subclassCalls.rend(); ++it) {
    if (it->window == window) {
      next = it->next;
      break;
    }
  }
  return RunSubclass(window, next, message, wParam, lParam);
}
