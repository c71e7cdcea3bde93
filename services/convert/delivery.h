// What happens to the created PDF: opened with the reader program (or the shell), or sent as an
// e-mail attachment through the local proxy or Simple MAPI.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

// Starts the reader on the PDF (the shell's "open" when no reader is installed); always 0.
// Failures are only logged.
int OpenWithReader(const WCHAR* path);
// The reader program of the product's install folder, or "" when the product names none.
std::u16string ReaderProgramPath(int32_t appType);
// 1 when the attempt was made, also when it failed (the user was told); 0 when MAPI cannot be
// loaded for the direct way.
int SendMailWithAttachment(const WCHAR* path, bool viaProxy);
// The proxy executor the mail step keeps between mails; released when the add-in disconnects.
void ReleaseMailProxyExecutor();
