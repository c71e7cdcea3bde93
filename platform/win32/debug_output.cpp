#include "platform/win32/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/code_page_api.h"
#include "platform/win32/utf16.h"
#ifdef _WIN32
#include "platform/win32/windows/sdk.h"
#endif

namespace {

// Keeps memory bounded for long runs; tests read far fewer.
constexpr size_t kMaxKept = 100000;

struct Sink {
  std::mutex lock;
  std::vector<std::u16string> texts;
};

Sink& TheSink() {
  static auto* sink = new Sink;
  return *sink;
}

void Emit(std::u16string text) {
#ifdef _WIN32
  // To the debugger as well; the record below is what this process can read back.
  KtwSdk::OutputDebugStringW(reinterpret_cast<const wchar_t*>(text.c_str()));
#endif
  const char* echo = std::getenv("KTW_DEBUG_OUTPUT");
  if (echo && std::strcmp(echo, "1") == 0) {
    std::string line = KtwUtf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fputs(line.c_str(), stderr);
  }
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  if (sink.texts.size() >= kMaxKept) sink.texts.erase(sink.texts.begin());
  sink.texts.push_back(std::move(text));
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  Emit(text ? std::u16string(text) : std::u16string());
}

void OutputDebugStringA(LPCSTR text) {
  if (!text || !*text) {
    Emit(std::u16string());
    return;
  }
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string wide(units > 0 ? static_cast<size_t>(units) : 0, u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  if (!wide.empty()) wide.pop_back();  // the terminator
  Emit(std::move(wide));
}

std::vector<std::u16string> KtwDebugOutput() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  return sink.texts;
}

void KtwClearDebugOutput() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  sink.texts.clear();
}
