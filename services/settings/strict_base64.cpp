#include "services/settings/strict_base64.h"

#include "core/runtime/base64.h"

namespace {

bool IsAlphabet(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

bool DecodeStrictBase64(const CQV_ByteStringView& text, CQV_ByteString& output) {
  output.Empty();
  const int32_t length = text.GetLength();
  if (length % 4 != 0) return false;
  int32_t padding = 0;
  if (length > 0 && text[length - 1] == '=') ++padding;
  if (length > 1 && text[length - 2] == '=') ++padding;
  for (int32_t i = 0; i < length - padding; ++i) {
    if (!IsAlphabet(text[i])) return false;
  }
  if (length == 0) return true;
  CQV_Base64Decoder(u'=').Decode(text, output);
  return true;
}
