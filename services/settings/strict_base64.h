// Base64 (RFC 4648 alphabet, "=" padding) read strictly: the core's decoder trusts its input, so
// text that came from a file is checked here first.
#pragma once

#include "core/runtime/byte_string.h"

// False, output emptied, unless the text is whole groups of four alphabet characters of which
// only the last may end in one or two "=".
bool DecodeStrictBase64(const CQV_ByteStringView& text, CQV_ByteString& output);
