#include "core/pdf/document/pdf_text_string.h"

#include "core/runtime/code_page.h"
#include "core/runtime/memory_manager.h"

namespace {

// PDFDocEncoding (ISO 32000-1, Annex D); codes it leaves undefined are 0.
const WCHAR kPDFDocEncoding[256] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0009, 0x000A, 0x0000, 0x0000,
    0x000D, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x02D8, 0x02C7,
    0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x0000, 0x2022, 0x2020,
    0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D,
    0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142,
    0x0153, 0x0161, 0x017E, 0x0000, 0x20AC, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8,
    0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x0000, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5,
    0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2,
    0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC,
    0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9,
    0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6,
    0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

bool SameCharset(const char* charset, const char* name) {
  if (!charset) return false;
  while (*charset && *name && *charset == *name) {
    ++charset;
    ++name;
  }
  return *charset == 0 && *name == 0;
}

CQV_WideString FromUTF16(const uint8_t* bytes, int32_t length, bool bigEndian) {
  CQV_WideString text;
  const int32_t units = length / 2;
  if (units <= 0) return text;
  WCHAR* out = text.GetBuffer(units);
  if (!out) return text;
  int32_t count = 0;
  bool inEscape = false;
  for (int32_t i = 0; i < units; ++i) {
    const uint8_t high = bigEndian ? bytes[2 * i] : bytes[2 * i + 1];
    const uint8_t low = bigEndian ? bytes[2 * i + 1] : bytes[2 * i];
    const WCHAR unit = static_cast<WCHAR>(high << 8 | low);
    // A language escape runs from one 0x001B to the next.
    if (unit == 0x001B) {
      inEscape = !inEscape;
      continue;
    }
    if (!inEscape) out[count++] = unit;
  }
  text.ReleaseBuffer(count);
  return text;
}

}  // namespace

WCHAR PDFDocEncodingUnit(uint8_t byte) {
  return kPDFDocEncoding[byte];
}

CQV_WideString TextStringToWide(const uint8_t* bytes, int32_t length, CQV_CodePage* converter,
                                const char* charset) {
  if (!bytes || length <= 0) return CQV_WideString();
  if (length >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
    const bool bigEndian = bytes[0] == 0xFE || (length > 2 && bytes[2] == 0);
    return FromUTF16(bytes + 2, length - 2, bigEndian);
  }
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return CQV_WideString::FromUTF8(reinterpret_cast<const char*>(bytes) + 3, length - 3);
  if (converter && converter->ToUnicode) return converter->ToUnicode(CQV_ByteString(bytes, length));
  if (SameCharset(charset, "utf-8"))
    return CQV_WideString::FromUTF8(reinterpret_cast<const char*>(bytes), length);
  if (SameCharset(charset, "utf-16")) {
    const int32_t units = length / 2;
    CQV_WideString text;
    if (units <= 0) return text;
    WCHAR* out = text.GetBuffer(units);
    if (!out) return text;
    CoreMemCopy(out, bytes, static_cast<size_t>(units) * 2);
    text.ReleaseBuffer(units);
    return text;
  }
  CQV_WideString text;
  WCHAR* out = text.GetBuffer(length);
  if (!out) return text;
  for (int32_t i = 0; i < length; ++i) out[i] = kPDFDocEncoding[bytes[i]];
  text.ReleaseBuffer(length);
  return text;
}

CQV_WideString TextStringObjectToWide(const CQV_ByteString& bytes, CQV_CodePage* converter,
                                      const char* charset) {
  return TextStringToWide(bytes.GetPtr(), bytes.GetLength(), converter, charset);
}

CQV_ByteString WideToTextString(const WCHAR* text, int32_t length, CQV_CodePage* converter) {
  if (!text) return CQV_ByteString();
  if (length == -1) {
    length = 0;
    while (text[length]) ++length;
  }
  if (length <= 0) return CQV_ByteString();
  if (converter && converter->FromUnicode) return converter->FromUnicode(CQV_WideString(text, length));
  CQV_ByteString result;
  char* out = result.GetBuffer(length);
  if (!out) return result;
  bool mapped = true;
  for (int32_t i = 0; i < length && mapped; ++i) {
    int32_t code = 0;
    while (code < 256 && kPDFDocEncoding[code] != text[i]) ++code;
    if (code == 256) {
      mapped = false;
    } else {
      out[i] = static_cast<char>(code);
    }
  }
  if (mapped) {
    result.ReleaseBuffer(length);
    return result;
  }
  result.ReleaseBuffer(0);
  if (length >= 0x3FFFFFFF) return CQV_ByteString();
  const int32_t size = 2 * length + 2;
  CQV_ByteString wide;
  char* bytes = wide.GetBuffer(size);
  if (!bytes) return wide;
  bytes[0] = static_cast<char>(0xFE);
  bytes[1] = static_cast<char>(0xFF);
  for (int32_t i = 0; i < length; ++i) {
    bytes[2 + 2 * i] = static_cast<char>(text[i] >> 8);
    bytes[3 + 2 * i] = static_cast<char>(text[i] & 0xFF);
  }
  wide.ReleaseBuffer(size);
  return wide;
}

CQV_ByteString FormatStringLiteral(const CQV_ByteString& bytes, int32_t hex) {
  const int32_t length = bytes.GetLength();
  CQV_ByteString result;
  if (hex) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (length > (INT32_MAX - 2) / 2) return result;
    char* out = result.GetBuffer(2 * length + 2);
    if (!out) return result;
    int32_t count = 0;
    out[count++] = '<';
    for (int32_t i = 0; i < length; ++i) {
      out[count++] = kDigits[bytes[i] >> 4];
      out[count++] = kDigits[bytes[i] & 15];
    }
    out[count++] = '>';
    result.ReleaseBuffer(count);
    return result;
  }
  if (length > (INT32_MAX - 2) / 2) return result;
  char* out = result.GetBuffer(2 * length + 2);
  if (!out) return result;
  int32_t count = 0;
  out[count++] = '(';
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = bytes[i];
    if (byte == '(' || byte == ')' || byte == '\\') {
      out[count++] = '\\';
      out[count++] = static_cast<char>(byte);
    } else if (byte == '\n') {
      out[count++] = '\\';
      out[count++] = 'n';
    } else if (byte == '\r') {
      out[count++] = '\\';
      out[count++] = 'r';
    } else {
      out[count++] = static_cast<char>(byte);
    }
  }
  out[count++] = ')';
  result.ReleaseBuffer(count);
  return result;
}

CQV_ByteString EncodeUTF8TextString(const CQV_ByteString& bytes) {
  CQV_ByteString result("\xEF\xBB\xBF", 3);
  result += TextStringObjectToWide(bytes).UTF8Encode();
  return result;
}
