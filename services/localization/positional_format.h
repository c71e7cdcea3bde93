// printf-style formatting in which a translated text may take its arguments in another order:
// a conversion followed at once by a marker "%[n]" takes the n-th argument (from 1), e.g.
// "%s%[2] and %s%[1]". Formatting follows the Windows wide rules of platform/win32/format.h.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace Localization {

struct PositionalFormat {
  std::u16string stripped;     // the format without its markers
  std::vector<size_t> starts;  // where each conversion starts in `stripped`
  std::vector<size_t> ends;    // one past its last unit
  std::vector<int> markers;    // per conversion: the argument named, or 0 for none
};

PositionalFormat ParsePositionalFormat(const WCHAR* format);

// The formatted text; empty for a null or empty format and for an invalid marker set (markers
// must number the conversions 1..k, each once, k at most 254).
std::u16string FormatPositionalV(const WCHAR* format, va_list args);
std::u16string FormatPositional(const WCHAR* format, ...);

}  // namespace Localization
