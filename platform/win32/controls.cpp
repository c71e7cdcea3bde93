/*
 * Implements the window procedures of the standard and common controls and registers them as
 * system classes. Each procedure here offers a message to HandleFont first, attaches its state
 * object at WM_NCCREATE, answers the messages it knows and leaves the rest to DefWindowProcW. The
 * state hangs on the window's record and is found again by handle through StateOf. Parents are
 * told of clicks, edits and item changes with SendMessageW, which runs their code before it
 * returns, so the new state is stored before the notification goes out.
 */
#include "platform/win32/controls.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/dialog_templates.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_records.h"

using namespace KtwWindows;

namespace {

// The common base of the control states, which lets HandleFont serve them without knowing the
// control. The font handle is borrowed: nothing here deletes it.
struct ControlBase : ControlState {
  HFONT font = nullptr;
};

// Gives null when the window is unknown, has no state yet or holds the state of another kind of
// control. The lock covers the lookup alone; the pointer is good only as long as the record keeps
// that control object, so don't hold on to it across calls that may destroy the window.
template <typename T>
T* StateOf(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  return record ? dynamic_cast<T*>(record->control.get()) : nullptr;
}

// Called at WM_NCCREATE, the first point where a control needs its state, so WM_CREATE and later
// messages find it. Attaching again replaces the former state.
template <typename T>
void Attach(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  if (WindowRecord* record = Find(window)) record->control = std::make_unique<T>();
}

LONG StyleOf(HWND window) {
  return GetWindowLongW(window, GWL_STYLE);
}

// Returns a copy, so the caller can edit the text without holding the lock.
std::u16string TextOf(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  return record ? record->text : std::u16string();
}

// Writes the record directly instead of sending WM_SETTEXT, which for an edit would reset the
// selection and notify the parent.
void SetTextOf(HWND window, std::u16string text) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  if (WindowRecord* record = Find(window)) record->text = std::move(text);
}

// The low word of wParam carries the control's id, the high word the notification code, and lParam
// the control's handle. A control without a parent notifies nobody.
void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

// WM_SETFONT / WM_GETFONT, common to every control.
bool HandleFont(HWND window, UINT message, WPARAM wParam, LRESULT* result) {
  // False leaves result untouched and tells the caller to go on with its own messages.
  if (message != WM_SETFONT && message != WM_GETFONT) return false;
  auto* base = StateOf<ControlBase>(window);
  if (message == WM_SETFONT) {
    if (base) base->font = reinterpret_cast<HFONT>(wParam);
    *result = 0;
  } else {
    *result = base ? reinterpret_cast<LRESULT>(base->font) : 0;
  }
  return true;
}

// The -1 for a missing buffer is the same value as CB_ERR and LB_ERR, so ListMessage can pass it
// straight on.
LRESULT CopyOut(const std::u16string& text, LPWSTR buffer, size_t capacity) {
  if (!buffer) return -1;
  if (capacity == 0) return 0;
  return static_cast<LRESULT>(KtwCopyWide(buffer, capacity, text));
}

// ---- buttons ----

struct ButtonState : ControlBase {
  // A BST_ value: 0 unchecked, 1 checked, 2 indeterminate.
  WPARAM check = BST_UNCHECKED;
};

// The shared path of BM_CLICK and a mouse release. A disabled button neither changes nor notifies.
// The automatic types update their own check here; the others just notify, and their owner sets
// the check with BM_SETCHECK.
void Click(HWND button) {
  if (!IsWindowEnabled(button)) return;
  const LONG type = StyleOf(button) & BS_TYPEMASK;
  auto* state = StateOf<ButtonState>(button);
  if (state) {
    if (type == BS_AUTOCHECKBOX) {
      state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == BS_AUTO3STATE) {
      // Steps 0, 1, 2 and back to 0.
      state->check = (state->check + 1) % 3;
    } else if (type == BS_AUTORADIOBUTTON) {
      HWND parent = GetParent(button);
      // The siblings' states are changed directly, so they send no BN_CLICKED of their own. The
      // type test is needed because check boxes and push buttons carry a ButtonState too.
      for (HWND sibling = GetWindow(parent, GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        if (sibling == button) continue;
        auto* other = StateOf<ButtonState>(sibling);
        if (other && (StyleOf(sibling) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) other->check = BST_UNCHECKED;
      }
      state->check = BST_CHECKED;
    }
  }
  // Comes last: the parent's handler can read the new check with BM_GETCHECK, and it may destroy
  // the button, so state must not be touched afterwards.
  NotifyParent(button, BN_CLICKED);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  switch (message) {
    case WM_NCCREATE:
      Attach<ButtonState>(window);
      // A zero result here would make the window's creation fail.
      return TRUE;
    case BM_GETCHECK: {
      auto* state = StateOf<ButtonState>(window);
      return state ? static_cast<LRESULT>(state->check) : 0;
    }
    case BM_SETCHECK:
      // Stores the value without notifying the parent or clearing sibling radio buttons; that
      // happens only in Click.
      if (auto* state = StateOf<ButtonState>(window)) state->check = wParam;
      return 0;
    case BM_GETSTATE: {
      auto* state = StateOf<ButtonState>(window);
      // The 8 is the focus bit, so a checked button with the focus answers 9.
      return state ? static_cast<LRESULT>(state->check) | (GetFocus() == window ? 8 : 0) : 0;
    }
    case BM_CLICK:
    case WM_LBUTTONUP:
      Click(window);
      return 0;
    case WM_SETFOCUS:
      // Focus codes go only to parents that asked for them with BS_NOTIFY; BN_CLICKED needs no
      // such style.
      if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, BN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- edits ----

struct EditState : ControlBase {
  // Offsets in UTF-16 units. Equal values are a bare caret; EM_SETSEL keeps selStart at or below
  // selEnd.
  DWORD selStart = 0;
  DWORD selEnd = 0;
  // The most units that typing or EM_REPLACESEL may bring the text to. WM_SETTEXT is not held to
  // it.
  DWORD limit = 30000;
};

// The one place where typing, backspace and EM_REPLACESEL change the text. An empty insert deletes
// the selection.
void ReplaceSelection(HWND window, std::u16string_view insert, bool notify) {
  auto* state = StateOf<EditState>(window);
  if (!state) return;
  std::u16string text = TextOf(window);
  // Clamped because the record's text can become shorter without the selection being adjusted.
  const DWORD start = std::min<DWORD>(state->selStart, static_cast<DWORD>(text.size()));
  const DWORD end = std::min<DWORD>(std::max(state->selEnd, start), static_cast<DWORD>(text.size()));
  // Room is the limit less the text that stays. With limit 10, text of 8 and 3 selected, 5 units
  // stay and 5 more fit, so an insert of 7 is cut to 5. Comparing before subtracting keeps the
  // unsigned result from wrapping when the text is already over the limit.
  const size_t room =
      state->limit > text.size() - (end - start) ? state->limit - (text.size() - (end - start)) : 0;
  if (insert.size() > room) insert = insert.substr(0, room);
  text.replace(start, end - start, insert);
  // The caret ends up behind the inserted text. It is set before the parent is notified, so
  // EM_GETSEL in its handler sees the new position.
  state->selStart = state->selEnd = start + static_cast<DWORD>(insert.size());
  SetTextOf(window, std::move(text));
  if (notify) {
    NotifyParent(window, EN_UPDATE);
    NotifyParent(window, EN_CHANGE);
  }
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  switch (message) {
    case WM_NCCREATE:
      Attach<EditState>(window);
      return TRUE;
    case WM_SETTEXT: {
      // The default procedure stores the text; the caret then goes to the start before the parent
      // hears of the change.
      DefWindowProcW(window, message, wParam, lParam);
      if (auto* state = StateOf<EditState>(window)) state->selStart = state->selEnd = 0;
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      auto* state = StateOf<EditState>(window);
      if (!state || (StyleOf(window) & ES_READONLY)) return 0;
      const auto unit = static_cast<char16_t>(wParam);
      // Backspace without a selection first selects the unit to the left, then deletes it like any
      // selection. At offset 0 nothing is selected, so nothing changes and no notification is
      // sent.
      if (unit == 8) {
        if (state->selStart == state->selEnd && state->selStart > 0) --state->selStart;
        if (state->selStart != state->selEnd) ReplaceSelection(window, u"", true);
        return 0;
      }
      if (unit < 0x20) return 0;
      // Filters typed characters only; EM_REPLACESEL and WM_SETTEXT can still put other text into
      // a number field.
      if ((StyleOf(window) & ES_NUMBER) && (unit < u'0' || unit > u'9')) return 0;
      const char16_t text[1] = {unit};
      ReplaceSelection(window, std::u16string_view(text, 1), true);
      return 0;
    }
    case EM_GETSEL: {
      auto* state = StateOf<EditState>(window);
      if (!state) return 0;
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = state->selStart;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = state->selEnd;
      // Each half of the packed result stops at 0xFFFF, so an offset of 70000 reads as 65535
      // there. The pointers receive the full values.
      return MAKELONG(static_cast<WORD>(std::min<DWORD>(state->selStart, 0xFFFF)),
                      static_cast<WORD>(std::min<DWORD>(state->selEnd, 0xFFFF)));
    }
    case EM_SETSEL: {
      auto* state = StateOf<EditState>(window);
      if (!state) return 0;
      const auto length = static_cast<LONG_PTR>(TextOf(window).size());
      // Negative and too large positions both mean the end of the text. That is how 0, -1 selects
      // everything: for 12 units it gives 0 to 12.
      auto clamp = [&](LONG_PTR value) {
        return static_cast<DWORD>(value < 0 || value > length ? length : value);
      };
      // Narrowed to int first, so that a 32-bit -1 passed without sign extension (0xFFFFFFFF)
      // still counts as -1.
      const auto start = static_cast<LONG_PTR>(static_cast<int>(wParam));
      const auto end = static_cast<LONG_PTR>(static_cast<int>(lParam));
      if (start == -1) {
        state->selStart = state->selEnd;  // deselect, keeping the caret
        return 0;
      }
      DWORD a = clamp(start);
      DWORD b = clamp(end);
      // Callers may give the ends in either order; the swap keeps the start first.
      if (a > b) std::swap(a, b);
      state->selStart = a;
      state->selEnd = b;
      return 0;
    }
    case EM_REPLACESEL:
      // Null text deletes the selection. ES_READONLY is not consulted, as it stops the user's
      // typing and not the program.
      ReplaceSelection(window, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", true);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer than a new limit is kept.
      if (auto* state = StateOf<EditState>(window))
        state->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: {
      auto* state = StateOf<EditState>(window);
      return state ? static_cast<LRESULT>(state->limit) : 0;
    }
    case WM_SETFOCUS:
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    case WM_PASTE:
      return 0;  // the stand-in has no clipboard
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- statics ----

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  switch (message) {
    case WM_NCCREATE:
      // A static needs no state beyond its font, so the base type itself is attached.
      Attach<ControlBase>(window);
      return TRUE;
    case WM_LBUTTONUP:
      if (StyleOf(window) & SS_NOTIFY) NotifyParent(window, STN_CLICKED);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- combo boxes and list boxes ----

struct ListState : ControlBase {
  // Each item's text with the value set by CB_SETITEMDATA or LB_SETITEMDATA, 0 until then.
  std::vector<std::pair<std::u16string, LPARAM>> items;
  // Index into items, or -1 for none. ListMessage adjusts it on inserts and deletions so that it
  // keeps naming the same item.
  int selection = -1;
  int droppedWidth = 0;
  int fieldHeight = 0;  // combo selection field; 0 until set or first asked
  int itemHeight = 0;
};

// Measures on the screen's device context. Without a font, the one already selected there is
// measured.
int LineHeightOf(HFONT font) {
  HDC dc = GetDC(nullptr);
  if (font) SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// The list messages of both kinds, by meaning; nullopt-like -2 when the message is not one.
constexpr LRESULT kNotAListMessage = -2;

// Combo boxes and list boxes use different numbers for the same operations. A table of numbers per
// kind lets ListMessage serve both, with error as the kind's failure result.
struct ListMessages {
  UINT add, insert, remove, reset, setSel, getSel, getText, getTextLength, count, getData, setData, findExact;
  LRESULT error;
};
// The values are matched to the fields by position and nearly all share one type, so a swapped
// pair would compile and send messages to the wrong operation. Keep both tables in the order of
// ListMessages.
constexpr ListMessages kComboMessages = {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                         CB_SETCURSEL, CB_GETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                         CB_GETCOUNT,  CB_GETITEMDATA,  CB_SETITEMDATA,  CB_FINDSTRINGEXACT,
                                         CB_ERR};
constexpr ListMessages kListMessages = {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                        LB_SETCURSEL, LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,
                                        LB_GETCOUNT,  LB_GETITEMDATA,  LB_SETITEMDATA,  LB_FINDSTRINGEXACT,
                                        LB_ERR};

// Works for either kind through the table m. No operation here notifies the parent, since the
// change comes from the program and not from the user.
LRESULT ListMessage(ListState& state, const ListMessages& m, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& items = state.items;
  // The cast to int turns a wParam of -1 into a negative index, which valid then rejects.
  const auto index = static_cast<int>(wParam);
  const bool valid = index >= 0 && static_cast<size_t>(index) < items.size();
  if (message == m.add || message == m.insert) {
    const auto* text = reinterpret_cast<LPCWSTR>(lParam);
    size_t at = items.size();
    // An insert at -1 appends, and an index past the end is pulled back to it: 9 in a list of 3
    // becomes 3.
    if (message == m.insert && index >= 0) at = std::min<size_t>(static_cast<size_t>(index), items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), {text ? text : u"", 0});
    // With item 2 selected, an insert at 1 moves the selection to 3, the same item. No selection
    // (-1) stays below any position and is left alone.
    if (state.selection >= static_cast<int>(at)) ++state.selection;
    return static_cast<LRESULT>(at);
  }
  if (message == m.remove) {
    if (!valid) return m.error;
    items.erase(items.begin() + index);
    // Deleting the selected item leaves none selected; deleting an earlier one shifts the index,
    // so 3 becomes 2 when item 1 goes. The result is the number of items left.
    if (state.selection == index)
      state.selection = -1;
    else if (state.selection > index)
      --state.selection;
    return static_cast<LRESULT>(items.size());
  }
  if (message == m.reset) {
    items.clear();
    state.selection = -1;
    return 0;
  }
  if (message == m.setSel) {
    // An index out of range clears the selection and returns the error value, so passing -1 on
    // purpose to deselect also answers with the error.
    state.selection = valid ? index : -1;
    return valid ? index : m.error;
  }
  if (message == m.getSel) return state.selection;
  // The message carries no buffer size, hence the huge capacity. The caller must provide the
  // length from getTextLength plus one for the terminator.
  if (message == m.getText)
    return valid ? CopyOut(items[index].first, reinterpret_cast<LPWSTR>(lParam), 0x7FFFFFFF) : m.error;
  if (message == m.getTextLength) return valid ? static_cast<LRESULT>(items[index].first.size()) : m.error;
  if (message == m.count) return static_cast<LRESULT>(items.size());
  if (message == m.getData) return valid ? items[index].second : m.error;
  if (message == m.setData) {
    if (!valid) return m.error;
    items[index].second = lParam;
    return 0;
  }
  if (message == m.findExact) {
    // Without regard to case, from the item after the start, wrapping.
    const auto* text = reinterpret_cast<LPCWSTR>(lParam);
    if (!text || items.empty()) return m.error;
    const size_t count = items.size();
    // With 3 items and a start of 1 the order is 2, 0, 1, so the start item itself is tried last.
    // A start of -1 or past the end begins at 0.
    const size_t first =
        index < 0 || static_cast<size_t>(index) >= count ? 0 : static_cast<size_t>(index) + 1;
    for (size_t n = 0; n < count; ++n) {
      const size_t i = (first + n) % count;
      if (KtwEqualNoCase(items[i].first, text)) return static_cast<LRESULT>(i);
    }
    return m.error;
  }
  return kNotAListMessage;
}

LRESULT ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  if (message == WM_NCCREATE) {
    Attach<ListState>(window);
    return TRUE;
  }
  auto* state = StateOf<ListState>(window);
  if (state) {
    // List messages are tried first; the rest of the procedure sees only what the shared table
    // does not know.
    const LRESULT answer = ListMessage(*state, kComboMessages, message, wParam, lParam);
    if (answer != kNotAListMessage) return answer;
  }
  switch (message) {
    case CB_GETDROPPEDWIDTH: {
      RECT rect = {};
      GetWindowRect(window, &rect);
      // The list is never reported narrower than the control: a stored 100 with a window 150 wide
      // answers 150. A stored 0 therefore means the window's own width.
      return state ? std::max<LRESULT>(state->droppedWidth, rect.right - rect.left) : CB_ERR;
    }
    case CB_SETDROPPEDWIDTH:
      if (!state || static_cast<int>(wParam) < 0) return CB_ERR;
      state->droppedWidth = static_cast<int>(wParam);
      // Answers with the width in effect, which may be larger than the one just stored.
      return SendMessageW(window, CB_GETDROPPEDWIDTH, 0, 0);
    case CB_SETITEMHEIGHT: {
      const auto height = static_cast<int>(lParam);
      // Index -1 names the selection field; any other index sets the one height shared by the
      // items. Heights outside 1 to 255 are refused and change nothing.
      if (!state || height < 1 || height > 255) return CB_ERR;
      (static_cast<int>(wParam) == -1 ? state->fieldHeight : state->itemHeight) = height;
      return 0;
    }
    case CB_GETITEMHEIGHT: {
      if (!state) return CB_ERR;
      // Heights that were never set are worked out from the current font at each call and not
      // stored, so they follow a later WM_SETFONT. A line of 16 gives items of 16 and a field of
      // 22.
      const int line = LineHeightOf(state->font);
      if (static_cast<int>(wParam) == -1) return state->fieldHeight ? state->fieldHeight : line + 6;
      return state->itemHeight ? state->itemHeight : line;
    }
    case WM_SETFOCUS:
      NotifyParent(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(window, CBN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  if (message == WM_NCCREATE) {
    Attach<ListState>(window);
    return TRUE;
  }
  if (auto* state = StateOf<ListState>(window)) {
    const LRESULT answer = ListMessage(*state, kListMessages, message, wParam, lParam);
    if (answer != kNotAListMessage) return answer;
  }
  switch (message) {
    case WM_SETFOCUS:
      NotifyParent(window, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(window, LBN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- list views ----

struct ListViewItem {
  // Entry 0 is the item's own text, the others its subitems. The list grows when a text is set, so
  // it can be shorter than the number of columns; readers treat a missing entry as empty.
  std::vector<std::u16string> texts;
  // LVIS_ bits, including the state image index that shows a check box as on or off.
  UINT state = 0;
  LPARAM param = 0;
};

struct ListViewState : ControlBase {
  std::vector<std::pair<std::u16string, int>> columns;  // text and width
  std::vector<ListViewItem> items;
  DWORD extendedStyle = 0;
  // Created in WM_CREATE, so it is null until then.
  HWND header = nullptr;
};

// The record lives on this stack frame. That works because SendMessageW returns only after the
// parent has handled it; posting the message would leave a dangling pointer.
void NotifyItemChanged(HWND listView, int item, UINT oldState, UINT newState, LPARAM param) {
  HWND parent = GetParent(listView);
  if (!parent) return;
  NMLISTVIEW record = {};
  record.hdr = {listView, static_cast<UINT_PTR>(GetDlgCtrlID(listView)), LVN_ITEMCHANGED};
  record.iItem = item;
  record.uOldState = oldState;
  record.uNewState = newState;
  record.uChanged = LVIF_STATE;
  record.lParam = param;
  SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(listView)),
               reinterpret_cast<LPARAM>(&record));
}

// Changes the bits in mask and keeps the others: 0x1001 with state 2 and mask 3 becomes 0x1002.
// The parent is notified only if the result differs, so repeating a call is silent.
void SetItemState(HWND window, int index, UINT state, UINT mask) {
  auto* list = StateOf<ListViewState>(window);
  if (!list || index < 0 || static_cast<size_t>(index) >= list->items.size()) return;
  ListViewItem& item = list->items[static_cast<size_t>(index)];
  const UINT before = item.state;
  item.state = (item.state & ~mask) | (state & mask);
  // Copied out before the notification, since the parent's handler may insert or delete items and
  // leave the reference invalid.
  const UINT after = item.state;
  const LPARAM param = item.param;
  if (before != after) NotifyItemChanged(window, index, before, after, param);
}

LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  if (message == WM_NCCREATE) {
    Attach<ListViewState>(window);
    return TRUE;
  }
  // The header is made here and not at WM_NCCREATE because it is sized from the client area and
  // needs this window as its parent.
  if (message == WM_CREATE) {
    RECT client = {};
    GetClientRect(window, &client);
    HWND header = CreateWindowExW(0, u"SysHeader32", u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, 20,
                                  window, nullptr, nullptr, nullptr);
    if (auto* list = StateOf<ListViewState>(window)) list->header = header;
    return 0;
  }
  auto* list = StateOf<ListViewState>(window);
  if (!list) return DefWindowProcW(window, message, wParam, lParam);
  auto& items = list->items;
  const auto index = static_cast<int>(wParam);
  const bool valid = index >= 0 && static_cast<size_t>(index) < items.size();
  switch (message) {
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(items.size());
    case LVM_DELETEITEM:
      if (!valid) return FALSE;
      items.erase(items.begin() + index);
      return TRUE;
    case LVM_DELETEALLITEMS:
      items.clear();
      return TRUE;
    case LVM_INSERTCOLUMNW: {
      const auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!column || index < 0) return -1;
      // An index past the end appends, and the result is the position really used. Texts of
      // existing items are not moved when a column goes in between.
      const size_t at = std::min<size_t>(static_cast<size_t>(index), list->columns.size());
      std::u16string text = (column->mask & LVCF_TEXT) && column->pszText ? column->pszText : u"";
      const int width = (column->mask & LVCF_WIDTH) ? column->cx : 0;
      list->columns.insert(list->columns.begin() + static_cast<std::ptrdiff_t>(at), {std::move(text), width});
      return static_cast<LRESULT>(at);
    }
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && static_cast<size_t>(index) < list->columns.size()
                 ? list->columns[static_cast<size_t>(index)].second
                 : 0;
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || static_cast<size_t>(index) >= list->columns.size()) return FALSE;
      list->columns[static_cast<size_t>(index)].second = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      return TRUE;
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(list->header);
    case LVM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item || item->iItem < 0) return -1;
      const size_t at = std::min<size_t>(static_cast<size_t>(item->iItem), items.size());
      ListViewItem made;
      // LPSTR_TEXTCALLBACKW is a marker and not an address, so it must be ruled out before the
      // text is read. Such an item is stored with an empty text.
      made.texts.emplace_back(
          (item->mask & LVIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKW ? item->pszText
                                                                                            : u"");
      if (item->mask & LVIF_STATE) made.state = item->state & item->stateMask;
      // With check boxes on, a new item without a state image gets image 1 (0x1000), the unchecked
      // box. An image given by the caller is kept.
      if ((list->extendedStyle & LVS_EX_CHECKBOXES) && !(made.state & LVIS_STATEIMAGEMASK))
        made.state |= INDEXTOSTATEIMAGEMASK(1);
      if (item->mask & LVIF_PARAM) made.param = item->lParam;
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
      return static_cast<LRESULT>(at);
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
      // Terminated first, so an unknown item or a subitem without text leaves an empty string
      // instead of the buffer's old contents.
      item->pszText[0] = 0;
      if (!valid || item->iSubItem < 0) return 0;
      const auto& texts = items[static_cast<size_t>(index)].texts;
      if (static_cast<size_t>(item->iSubItem) >= texts.size()) return 0;
      return static_cast<LRESULT>(KtwCopyWide(item->pszText, static_cast<size_t>(item->cchTextMax),
                                              texts[static_cast<size_t>(item->iSubItem)]));
    }
    case LVM_SETITEMTEXTW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item || !valid || item->iSubItem < 0) return FALSE;
      auto& texts = items[static_cast<size_t>(index)].texts;
      // Setting subitem 3 of an item that has one text grows the list to 4, with entries 1 and 2
      // empty.
      if (texts.size() <= static_cast<size_t>(item->iSubItem))
        texts.resize(static_cast<size_t>(item->iSubItem) + 1);
      texts[static_cast<size_t>(item->iSubItem)] = item->pszText ? item->pszText : u"";
      return TRUE;
    }
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item || item->iItem < 0 || static_cast<size_t>(item->iItem) >= items.size()) return FALSE;
      const ListViewItem& source = items[static_cast<size_t>(item->iItem)];
      if (item->mask & LVIF_PARAM) item->lParam = source.param;
      if (item->mask & LVIF_STATE) item->state = source.state & item->stateMask;
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // A negative subitem is read as the item itself.
        const size_t sub = static_cast<size_t>(std::max(0, item->iSubItem));
        KtwCopyWide(item->pszText, static_cast<size_t>(item->cchTextMax),
                    sub < source.texts.size() ? source.texts[sub] : std::u16string());
      }
      return TRUE;
    }
    case LVM_SETITEMW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item || item->iItem < 0 || static_cast<size_t>(item->iItem) >= items.size()) return FALSE;
      ListViewItem& target = items[static_cast<size_t>(item->iItem)];
      if (item->mask & LVIF_PARAM) target.param = item->lParam;
      if ((item->mask & LVIF_TEXT) && item->pszText) {
        const size_t sub = static_cast<size_t>(std::max(0, item->iSubItem));
        if (target.texts.size() <= sub) target.texts.resize(sub + 1);
        target.texts[sub] = item->pszText;
      }
      // Done last: it may notify the parent, whose handler can change the list and invalidate
      // target.
      if (item->mask & LVIF_STATE) SetItemState(window, item->iItem, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return valid ? static_cast<LRESULT>(items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam))
                   : 0;
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // Index -1 means all items, each changed one with its own notification. If a handler deletes
      // items during the loop, SetItemState's range check skips the indices that no longer exist.
      if (index == -1) {
        const size_t count = items.size();
        for (size_t i = 0; i < count; ++i)
          SetItemState(window, static_cast<int>(i), item->state, item->stateMask);
        return TRUE;
      }
      if (!valid) return FALSE;
      SetItemState(window, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETNEXTITEM: {
      const UINT flags = static_cast<UINT>(lParam);
      // Starts behind the given index and does not wrap; -1 starts at item 0. When several flags
      // are given, an item must meet both tests.
      for (size_t i = static_cast<size_t>(std::max(-1, index) + 1); i < items.size(); ++i) {
        if ((flags & LVNI_SELECTED) && !(items[i].state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(items[i].state & LVIS_FOCUSED)) continue;
        return static_cast<LRESULT>(i);
      }
      return -1;
    }
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare || (StyleOf(window) & LVS_OWNERDATA)) return FALSE;
      // The callback receives the two items' param values and the caller's wParam, not indices.
      // Whole items are moved, so texts, selection and check marks travel along, and items that
      // compare equal keep their order.
      std::stable_sort(items.begin(), items.end(), [&](const ListViewItem& a, const ListViewItem& b) {
        return compare(a.param, b.param, static_cast<LPARAM>(wParam)) < 0;
      });
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD before = list->extendedStyle;
      // A mask of 0 replaces the whole style; otherwise only masked bits change. A style of 0x21
      // with mask and value 4 becomes 0x25, and the old 0x21 is returned.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      list->extendedStyle = (before & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return static_cast<LRESULT>(before);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(list->extendedStyle);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- tab controls ----

struct TabState : ControlBase {
  std::vector<std::u16string> items;
  int selection = -1;
};

LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  if (message == WM_NCCREATE) {
    Attach<TabState>(window);
    return TRUE;
  }
  auto* tabs = StateOf<TabState>(window);
  if (!tabs) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      const auto index = static_cast<int>(wParam);
      if (!item || index < 0) return -1;
      const size_t at = std::min<size_t>(static_cast<size_t>(index), tabs->items.size());
      tabs->items.insert(tabs->items.begin() + static_cast<std::ptrdiff_t>(at),
                         (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : u"");
      // The first tab inserted becomes the selected one, without a notification.
      if (tabs->selection < 0) tabs->selection = 0;
      return static_cast<LRESULT>(at);
    }
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(tabs->items.size());
    case TCM_GETCURSEL:
      return tabs->selection;
    case TCM_SETCURSEL: {
      const int before = tabs->selection;
      const auto index = static_cast<int>(wParam);
      // A bad index returns -1 and keeps the current tab, unlike the list controls, where it
      // clears the selection.
      if (index < 0 || static_cast<size_t>(index) >= tabs->items.size()) return -1;
      tabs->selection = index;
      return before;
    }
    case TCM_ADJUSTRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return 0;
      // The two directions are exact opposites and must be changed together. A window area from 0
      // to 200 across gives a display area from 4 to 196, and converting that back gives 0 to 200.
      if (wParam) {  // display area to window
        rect->left -= 4;
        rect->right += 4;
        rect->top -= KTW_TAB_HEADER_HEIGHT;
        rect->bottom += 4;
      } else {
        rect->left += 4;
        rect->right -= 4;
        rect->top += KTW_TAB_HEADER_HEIGHT;
        rect->bottom -= 4;
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- tooltips ----

struct Tool {
  // The pair of owner and id identifies a tool; lookups, replacement and removal compare both.
  UINT flags;
  HWND owner;
  UINT_PTR id;
  std::u16string text;
};

struct TooltipState : ControlBase {
  std::vector<Tool> tools;
  bool active = true;
  // Milliseconds, indexed by the TTDT_ values: automatic, reshow, autopop, initial. The defaults
  // have the same proportions that TTDT_AUTOMATIC produces.
  int delays[4] = {500, 100, 5000, 500};
  int maxWidth = -1;
};

LRESULT TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  if (message == WM_NCCREATE) {
    Attach<TooltipState>(window);
    return TRUE;
  }
  auto* tips = StateOf<TooltipState>(window);
  if (!tips) return DefWindowProcW(window, message, wParam, lParam);
  // The pointer goes into the tools vector, so it is valid only until a tool is added or removed.
  // Null info finds nothing.
  auto findTool = [&](const TTTOOLINFOW* info) -> Tool* {
    if (!info) return nullptr;
    for (Tool& tool : tips->tools)
      if (tool.owner == info->hwnd && tool.id == info->uId) return &tool;
    return nullptr;
  };
  switch (message) {
    case TTM_ADDTOOLW: {
      const auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      if (!info) return FALSE;
      Tool tool{info->uFlags, info->hwnd, info->uId, u""};
      // The text pointer can also be the callback marker or a resource id, neither of which may be
      // read as a string. Those tools are kept with an empty text.
      if (info->lpszText && info->lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(info->lpszText))
        tool.text = info->lpszText;
      // Adding the same owner and id again overwrites the tool, so the count has no duplicates.
      if (Tool* existing = findTool(info))
        *existing = tool;
      else
        tips->tools.push_back(tool);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      auto& tools = tips->tools;
      // The null test sits inside the predicate, so a null info removes nothing.
      tools.erase(
          std::remove_if(tools.begin(), tools.end(),
                         [&](const Tool& t) { return info && t.owner == info->hwnd && t.id == info->uId; }),
          tools.end());
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(tips->tools.size());
    case TTM_GETTEXTW: {
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      Tool* tool = findTool(info);
      // wParam is the buffer's size in units. The buffer is emptied before the copy, so an unknown
      // tool reads as an empty text.
      if (!info || !info->lpszText || wParam == 0) return 0;
      info->lpszText[0] = 0;
      if (tool) KtwCopyWide(info->lpszText, wParam, tool->text);
      return 0;
    }
    case TTM_ACTIVATE:
      tips->active = wParam != 0;
      return 0;
    case KTW_TTM_ISACTIVE:
      return tips->active ? TRUE : FALSE;
    case TTM_SETDELAYTIME: {
      // Taken as a signed 16-bit value, so that -1 is seen as negative.
      const int delay = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      if (wParam == TTDT_AUTOMATIC) {
        // An automatic delay of 1000 sets initial 1000, autopop 10000 and reshow 200. A negative
        // one falls back to 500, which restores the starting 500, 5000 and 100.
        const int base = delay < 0 ? 500 : delay;
        tips->delays[TTDT_INITIAL] = base;
        tips->delays[TTDT_AUTOPOP] = base * 10;
        tips->delays[TTDT_RESHOW] = base / 5;
      } else if (wParam < 4) {
        tips->delays[wParam] = delay;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wParam < 4 ? tips->delays[wParam] : 0;
    case TTM_SETMAXTIPWIDTH: {
      const int before = tips->maxWidth;
      tips->maxWidth = static_cast<int>(lParam);
      return before;
    }
    case TTM_GETMAXTIPWIDTH:
      return tips->maxWidth;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Header and up-down controls keep only their font here.
LRESULT PlainControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleFont(window, message, wParam, &result)) return result;
  if (message == WM_NCCREATE) {
    Attach<ControlBase>(window);
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// CS_GLOBALCLASS is added for each class, so that windows can be created from it whatever instance
// handle the caller passes.
void Register(LPCWSTR name, WNDPROC proc, int extra, UINT style) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterSystemClass(wc);
}

}  // namespace

namespace KtwWindows {

// Must run before a window of these classes is created; a list view, for one, creates its
// SysHeader32 child by name. The controls ask for no extra window bytes, as their state hangs on
// the window record.
void RegisterStandardClasses() {
  // The dialog class keeps the dialog manager's slots (DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER)
  // in its extra bytes, as many as on 64-bit Windows.
  Register(u"#32770", &DefDlgProcW, DLGWINDOWEXTRA, CS_DBLCLKS);
  Register(u"Button", &ButtonProc, 0, CS_DBLCLKS);
  Register(u"Edit", &EditProc, 0, CS_DBLCLKS);
  Register(u"Static", &StaticProc, 0, 0);
  Register(u"ComboBox", &ComboProc, 0, CS_DBLCLKS);
  Register(u"ListBox", &ListBoxProc, 0, CS_DBLCLKS);
  Register(u"SysListView32", &ListViewProc, 0, CS_DBLCLKS);
  Register(u"SysHeader32", &PlainControlProc, 0, 0);
  Register(u"SysTabControl32", &TabProc, 0, 0);
  Register(u"tooltips_class32", &TooltipProc, 0, 0);
  Register(u"msctls_updown32", &PlainControlProc, 0, 0);
}

}  // namespace KtwWindows

// Loads nothing, since the classes come from RegisterStandardClasses. It just checks the
// structure's size and does not look at which classes were asked for.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  return controls && controls->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

// A missing button reads as 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

// Goes through BM_SETCHECK, so the parent gets no BN_CLICKED and other radio buttons keep their
// check.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}
