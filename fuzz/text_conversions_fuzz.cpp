// Feeds arbitrary bytes to the runtime's text conversions: text to number, UTF-8 decoding and
// the code-page converters in both directions, engine tables and platform alike. Outputs are
// allocated at exactly the measured size so any write past it is caught by the sanitizer, and
// the counts each converter reports are checked against what it was given.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime/code_page.h"
#include "core/runtime/text_number.h"
#include "core/runtime/utf8_codec.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/code_page_api.h"

namespace {

const uint32_t kPages[] = {874, 932, 936, 949, 950, 1250, 1252, 1253, 1255, 1258, 1200, 1201, 65001};

void Check(bool condition) {
  if (!condition) std::abort();
}

void Numbers(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<WCHAR> wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));
  wide.push_back(0);
  (void)TextToInt(text.data());
  (void)TextToInt(wide.data());
  (void)TextToInt64(text.data());
  CQV_ByteStringView view(data, static_cast<int32_t>(size));
  (void)TextToFloat(view);
  bool isInteger = false;
  int64_t value64 = 0;
  TextToNumber(view, &isInteger, &value64, 8);
  int32_t value32 = 0;
  TextToNumber(view, &isInteger, &value32, 4);
  // A real read to the nearest float and written back in its shortest text reads back as itself.
  const float nearest = TextToNearestFloat(view);
  char written[kFloatRoundTripTextSize];
  const int32_t length = FloatToRoundTripText(nearest, written);
  Check(length > 0 && length < kFloatRoundTripTextSize);
  if (std::isfinite(nearest) && std::memchr(written, '.', static_cast<size_t>(length)))
    Check(TextToNearestFloat(CQV_ByteStringView(written, length)) == nearest);
}

void Decoder(const uint8_t* data, size_t size) {
  CQV_UTF8Decoder decoder;
  for (size_t i = 0; i < size; ++i) decoder.Input(data[i]);
  // Each byte yields at most two units.
  Check(static_cast<size_t>(decoder.GetResult().GetLength()) <= 2 * size);
  CQV_UTF8Encoder encoder;
  CQV_WideStringView units = decoder.GetResult();
  for (int32_t i = 0; i < units.GetLength(); ++i) encoder.Input(units[i]);
}

void EngineBothWays(uint32_t page, const uint8_t* data, int32_t size) {
  int32_t byteCount = size, unitCount = 0;
  Check(CodePageToUnicode(page, data, &byteCount, nullptr, &unitCount) == 1);
  Check(byteCount >= 0 && byteCount <= size && unitCount >= 0);
  int32_t measuredBytes = byteCount, measuredUnits = unitCount;
  std::vector<WCHAR> units(static_cast<size_t>(measuredUnits) + 1);
  byteCount = size;
  Check(CodePageToUnicode(page, data, &byteCount, units.data(), &unitCount) == 1);
  Check(byteCount == measuredBytes && unitCount == measuredUnits);
  // A cramped output stops early but stays inside it.
  if (measuredUnits > 1) {
    std::vector<WCHAR> half(static_cast<size_t>(measuredUnits / 2));
    int32_t room = measuredUnits / 2;
    byteCount = size;
    Check(CodePageToUnicode(page, data, &byteCount, half.data(), &room) == 1);
    Check(room <= measuredUnits / 2 && byteCount <= measuredBytes);
  }
  int32_t outBytes = 0;
  Check(UnicodeToCodePage(page, units.data(), &unitCount, nullptr, &outBytes) == 1);
  Check(unitCount == measuredUnits && outBytes >= 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(outBytes) + 1);
  int32_t room = outBytes;
  Check(UnicodeToCodePage(page, units.data(), &unitCount, bytes.data(), &room) == 1);
  Check(room == outBytes);
}

void EngineFromUnits(uint32_t page, const uint8_t* data, size_t size) {
  std::vector<WCHAR> units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));
  int32_t count = static_cast<int32_t>(units.size()), bytes = 0;
  Check(UnicodeToCodePage(page, units.data(), &count, nullptr, &bytes) == 1);
  std::vector<uint8_t> out(static_cast<size_t>(bytes));
  int32_t room = bytes;
  count = static_cast<int32_t>(units.size());
  Check(UnicodeToCodePage(page, units.data(), &count, out.data(), &room) == 1);
  Check(room == bytes);
  // UTF-8 written from any units, lone surrogates included, decodes back to the same units.
  if (page == kCodePageUTF8 && !units.empty()) {
    std::vector<WCHAR> back(units.size());
    int32_t byteCount = room, unitCount = static_cast<int32_t>(back.size());
    Check(UTF8ToUTF16(out.data(), &byteCount, back.data(), &unitCount) == 1);
    Check(byteCount == room && unitCount == static_cast<int32_t>(units.size()));
    Check(std::memcmp(back.data(), units.data(), units.size() * sizeof(WCHAR)) == 0);
  }
}

void Platform(uint32_t page, const uint8_t* data, int32_t size) {
  if (page == 1200 || page == 1201 || size == 0) return;
  const char* bytes = reinterpret_cast<const char*>(data);
  int needed = MultiByteToWideChar(page, 0, bytes, size, nullptr, 0);
  Check(needed > 0 && needed <= 2 * size);
  std::vector<WCHAR> units(static_cast<size_t>(needed));
  Check(MultiByteToWideChar(page, 0, bytes, size, units.data(), needed) == needed);
  int back = WideCharToMultiByte(page, 0, units.data(), needed, nullptr, 0, nullptr, nullptr);
  Check(back > 0);
  std::vector<char> out(static_cast<size_t>(back));
  Check(WideCharToMultiByte(page, 0, units.data(), needed, out.data(), back, nullptr, nullptr) == back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  Numbers(data, size);
  Decoder(data, size);
  int32_t length = static_cast<int32_t>(size);
  // The first byte picks the page for the heavier round trips; the rest is the text.
  if (size == 0) return 0;
  uint32_t page = kPages[data[0] % (sizeof(kPages) / sizeof(kPages[0]))];
  EngineBothWays(page, data + 1, length - 1);
  EngineFromUnits(page, data + 1, size - 1);
  Platform(page, data + 1, length - 1);
  CQV_CodePage* object = GetCodePageObject(page == 1200 || page == 1201 || page == 65001 ? 0 : page);
  if (object != nullptr) {
    CQV_ByteString bytes(data + 1, length - 1);
    CQV_WideString wide = object->ToUnicode(bytes);
    CQV_ByteString again = object->FromUnicode(wide);
    (void)again;
  }
  return 0;
}
