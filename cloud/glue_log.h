// Trace lines of the cloud glue. Personal data (identifiers, names, addresses of the user, the
// application identity and answers that carry it) goes into the log only in the redacted form.
#pragma once

#include <string>

#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

namespace OstrelPDF {

// Writes one Debug line when the module's logger exists. Windows format rules: in the wide
// format %s takes a wide text and %S a narrow one.
void GlueLog(const WCHAR* format, ...);

// The first four units, "***" and the length, e.g. "abcd***(36)"; "(empty)" for an empty text.
std::u16string RedactedForLog(std::u16string_view text);
std::u16string RedactedForLog(const char* utf8Text);

}  // namespace OstrelPDF
