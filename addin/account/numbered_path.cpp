#include "addin/account/numbered_path.h"

#include "platform/win32/format.h"
#include "platform/win32/special_folders.h"

std::u16string UniqueNumberedPath(const std::u16string& path) {
  // The extension is the part after the last dot of the last path element.
  const size_t slash = path.find_last_of(u"\\/");
  const size_t dot = path.rfind(u'.');
  const size_t split =
      (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) ? dot : path.size();
  const std::u16string stem = path.substr(0, split);
  const std::u16string extension = path.substr(split);
  std::u16string candidate = path;
  for (int n = 1; PathFileExistsW(candidate.c_str()) && n > 0; ++n) {
    WCHAR number[16] = {};
    FormatCounted(number, 16, u"_%d", n);
    candidate = stem + number + extension;
  }
  return candidate;
}
