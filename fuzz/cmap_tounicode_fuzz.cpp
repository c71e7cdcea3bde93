// Embedded CMaps and ToUnicode maps from arbitrary text. The first byte chooses whether the
// ToUnicode map accepts multi-byte codes; the rest is the stream text, parsed both as an
// embedded CMap and as a ToUnicode map. Every code the text could name is then split, mapped to
// a CID and looked up, so the lookups run over whatever the parsers kept.
#include <cstddef>
#include <cstdint>

#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/cmap_table.h"
#include "core/pdf/font/unicode_map.h"

namespace {

// No data file: the fuzzer reads the text alone, and CID tables stay empty.
class NoDataSource final : public IRIRE_CJKDataSource {
 public:
  CQV_ByteString GetDataFilePath() override { return CQV_ByteString(); }
  int32_t RequestDataModule() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static NoDataSource source;
  static RIRE_CMapRegistry* registry = [] {
    RIRE_CMapRegistry* made = new RIRE_CMapRegistry;
    made->SetDataSource(&source);
    return made;
  }();
  const bool multiByte = (data[0] & 1) != 0;
  const uint8_t* text = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);

  RIRE_CMapTable cmap;
  cmap.LoadEmbeddedData(text, length);
  RIRE_UnicodeMap toUnicode;
  toUnicode.LoadData(text, length, multiByte, registry);

  // The text's own bytes as a shown string.
  const int32_t shown = static_cast<int32_t>(length < 4096 ? length : 4096);
  int32_t offset = 0;
  volatile uint32_t sink = 0;
  int32_t codes = cmap.CountCodes(text, shown);
  while (offset < shown && codes-- >= 0) {
    const uint32_t code = cmap.NextCode(text, shown, offset);
    sink = sink + cmap.CIDFromCode(code) + static_cast<uint32_t>(toUnicode.Lookup(code).GetLength());
    uint8_t bytes[4];
    sink = sink + static_cast<uint32_t>(cmap.AppendCode(bytes, code)) +
           static_cast<uint32_t>(cmap.CodeSize(code));
  }
  for (uint32_t code = 0; code < 0x200; ++code)
    sink = sink + static_cast<uint32_t>(toUnicode.Lookup(code).GetLength());
  sink = sink + toUnicode.ReverseLookup(0x41);
  return 0;
}
