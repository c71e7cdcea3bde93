// Unicode password preparation for PDF encryption with AES-256: a simplified normalisation
// (one level of decomposition, then left-to-right pairwise canonical composition with the
// algorithmic Hangul composition), the prohibited-character and bidirectional checks of
// stringprep (RFC 3454, section 6), and UTF-8. The resulting bytes feed the key derivation, so
// the simplifications are deliberate: files written before open only when exactly the same
// bytes come out.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "platform/win32/types.h"

// False for a null text, a length below 1, a text that fails the checks (out is then left as
// it was) or an empty result.
bool PreparePassword(const WCHAR* text, int32_t length, CQV_ByteString& out);
// PreparePassword, then a cut to 127 bytes when the result is longer (it may split a UTF-8
// sequence, as the key derivation expects).
bool PreparePasswordLimited(const WCHAR* text, int32_t length, CQV_ByteString& out);

// Decomposes and composes; on success *units is a zero-terminated array from CoreMemAlloc
// (the caller frees it with CoreMemFree) holding *count units.
bool Normalise(const WCHAR* text, int32_t length, WCHAR** units, int32_t* count);
// False when a unit is prohibited or the text mixes right-to-left and left-to-right
// characters, or has right-to-left ones without starting and ending with one.
bool CheckPrepared(const WCHAR* units, int32_t count);
