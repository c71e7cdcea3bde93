#include "platform/win32/shell_execute.h"

#include <mutex>

#include "platform/win32/synchronization.h"
#include "platform/win32/ui_journal.h"

namespace {

struct ShellState {
  std::mutex lock;
  INT_PTR result = 42;
  std::vector<KtwShellRequest> requests;
};

ShellState& State() {
  static auto* state = new ShellState;
  return *state;
}

std::u16string Text(LPCWSTR text) {
  return text ? std::u16string(text) : std::u16string();
}

INT_PTR Record(KtwShellRequest request) {
  const std::string line =
      "{\"call\":\"" + request.call + "\",\"verb\":" + KtwJsonText(request.verb) +
      ",\"file\":" + KtwJsonText(request.file) + ",\"parameters\":" + KtwJsonText(request.parameters) +
      ",\"directory\":" + KtwJsonText(request.directory) + ",\"show\":" + std::to_string(request.show) + "}";
  INT_PTR result;
  {
    ShellState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.requests.push_back(std::move(request));
    result = state.result;
  }
  KtwAppendUiJournal(line);
  return result;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand) {
  KtwShellRequest request;
  request.call = "ShellExecuteW";
  request.owner = owner;
  request.verb = Text(operation);
  request.file = Text(file);
  request.parameters = Text(parameters);
  request.directory = Text(directory);
  request.show = showCommand;
  return reinterpret_cast<HINSTANCE>(Record(std::move(request)));
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KtwShellRequest request;
  request.call = "ShellExecuteExW";
  request.owner = info->hwnd;
  request.verb = Text(info->lpVerb);
  request.file = Text(info->lpFile);
  request.parameters = Text(info->lpParameters);
  request.directory = Text(info->lpDirectory);
  request.show = info->nShow;
  request.mask = info->fMask;
  const INT_PTR result = Record(std::move(request));
  info->hInstApp = reinterpret_cast<HINSTANCE>(result);
  info->hProcess = nullptr;
  if (result <= 32) {
    SetLastError(static_cast<DWORD>(result));
    return FALSE;
  }
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return TRUE;
}

void KtwSetShellExecuteResult(INT_PTR result) {
  ShellState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.result = result;
}

std::vector<KtwShellRequest> KtwShellRequests() {
  ShellState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.requests;
}

void KtwClearShellRequests() {
  ShellState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.requests.clear();
}
