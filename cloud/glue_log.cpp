#include "cloud/glue_log.h"

#include <cstdarg>

#include "services/logging/log_text.h"
#include "services/logging/module_log.h"

namespace OstrelPDF {

void GlueLog(const WCHAR* format, ...) {
  if (!g_pModuleLog) return;
  va_list args;
  va_start(args, format);
  WCHAR* line = SimpleLog::FormatLogTextV(format, args);
  va_end(args);
  g_pModuleLog->Debug(line);
}

std::u16string RedactedForLog(std::u16string_view text) {
  if (text.empty()) return u"(empty)";
  std::u16string shown(text.substr(0, text.size() > 8 ? 4 : 0));
  shown += u"***(";
  for (char c : std::to_string(text.size())) shown.push_back(static_cast<char16_t>(c));
  shown += u")";
  return shown;
}

std::u16string RedactedForLog(const char* utf8Text) {
  if (!utf8Text) return RedactedForLog(std::u16string_view());
  const CQV_WideString wide = CQV_WideString::FromUTF8(utf8Text);
  return RedactedForLog(std::u16string_view(wide.c_str(), static_cast<size_t>(wide.GetLength())));
}

}  // namespace OstrelPDF
