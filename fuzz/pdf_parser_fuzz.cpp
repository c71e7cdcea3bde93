// Feeds arbitrary bytes to the PDF syntax parser (words, strings, objects, strict objects) and
// to the cross-reference loading with its fallbacks, then loads every object the tables name,
// and finally rebuilds the tables from a scan.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/stream.h"
#include "testing/test_doc_parser.h"

namespace {

// Lends the caller's bytes to the parsers without copying them, so the input must outlive this
// object. Only GetSize and ReadBlockAt give real answers; sequential reads return nothing. Release
// is empty because the object lives on the target's stack and serves several parsers in turn.
class FuzzFileRead final : public IQV_FileRead {
 public:
  FuzzFileRead(const uint8_t* data, size_t size) : m_pData(data), m_nSize(static_cast<int64_t>(size)) {}
  virtual ~FuzzFileRead() = default;
  void Release() override {}
  int32_t IsEOF() override { return 1; }
  int64_t GetPosition() override { return 0; }
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int64_t GetSize() override { return m_nSize; }
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
    // A block is read whole or refused. The offset is checked first, so the subtraction cannot go
    // negative: with 10 bytes, offset 8 and size 3, 3 > 2 returns 0, while offset 10 with size 0
    // succeeds.
    if (offset < 0 || offset > m_nSize || size > static_cast<uint64_t>(m_nSize - offset)) return 0;
    if (size) std::memcpy(buffer, m_pData + offset, size);
    return 1;
  }

 private:
  const uint8_t* m_pData;
  int64_t m_nSize;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureStreamCodecModules();
  FuzzFileRead file(data, size);

  {
    // Token and object layers straight over the bytes.
    static const uint32_t limits[2] = {1 << 20, 4 << 20};
    RIRE_SyntaxParser syntax(64);
    syntax.InitParser(&file, 0, limits);
    for (int i = 0; i < 4096; ++i) {
      const int64_t before = syntax.GetPosition();
      RIRE_Object* object = (i & 1) ? syntax.ReadObjectStrict(nullptr, 1, 0, nullptr)
                                    : syntax.ReadObject(nullptr, 1, 0, nullptr, true);
      if (object) object->Destroy();
      // A read that leaves the position where it was would repeat until the round limit, so a word
      // is scanned to move on; an empty word ends the loop.
      if (syntax.GetPosition() <= before) {
        syntax.ScanWord();
        if (syntax.GetWordLength() == 0) break;
      }
    }
    syntax.SetPosition(0);
    syntax.SearchKeyword("endstream", true, true, 0);
    syntax.SetPosition(static_cast<int64_t>(size) - 1);
    syntax.SearchKeyword("startxref", true, false, 4096);
  }

  const int64_t found = FindPdfHeader(data, size);
  // Input without a header is still parsed, with offset 0.
  const uint32_t header = found < 0 ? 0 : static_cast<uint32_t>(found);

  {
    TestDocParser parser;
    parser.Attach(&file, header, parser.m_Limits);
    parser.FindAndLoadCrossReference();
    parser.SortOffsets();
    parser.LoadEveryObject(4095);
  }
  {
    // A fresh parser, so the rebuild starts without the tables loaded above.
    TestDocParser parser;
    parser.Attach(&file, header, nullptr);
    parser.RebuildCrossReference();
    parser.LoadEveryObject(4095);
  }
  return 0;
}
