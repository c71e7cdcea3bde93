// The rights-protected redaction: the complete workbook, protected by the rights-management
// client with the template the user picked in the redaction menu, wrapped in a public PDF that
// shows the redacted workbook with a notice. Readers without the client see only the wrapper.
#pragma once

#include <cstdint>

#include "addin/command/common_interface.h"
#include "core/runtime/wide_string.h"

// The string the user is shown when the protected PDF could not be made; no PDF is left then.
constexpr UINT kStringRmsRedactionFailed = 302;

// Runs the redaction for a template item's control id ("Menu<i>Button<j>" or
// "CustomMenu<i>Button<k>"); an id that names no known template does nothing. Answers 1.
int RunRmsRedaction(ICommonInterface& base, CQV_WideString controlId);

// Hands the wrapper to the library and has it protect the PDF at the output path in place;
// 1 when the library protected it, else 0.
int ProtectWithRmsTemplate(ICommonInterface& base, CQV_WideString wrapper, int32_t index, CQV_WideString name,
                           int32_t issuerNumber, CQV_WideString issuer, bool custom);
