// Feeds arbitrary bytes to the XML reader (from memory and through the block reader of a file),
// then writes whatever tree came out and reads the written text back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/stream.h"
#include "core/runtime/xml_element.h"

namespace {

// A file over the fuzz input, so the block path is exercised as well.
class FuzzFileRead : public IQV_FileRead {
 public:
  FuzzFileRead(const uint8_t* data, size_t size) : m_pData(data), m_nSize(static_cast<int64_t>(size)) {}
  void Release() override {}
  int32_t IsEOF() override { return 1; }
  int64_t GetPosition() override { return 0; }
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int64_t GetSize() override { return m_nSize; }
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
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
  bool keepWhitespace = size > 0 && (data[0] & 1);
  CXML_Element* root = CXML_Element::Parse(data, size, keepWhitespace);
  if (root) {
    CQV_ByteString written = root->Serialize(false);
    CQV_ByteString raw = root->Serialize(true);
    CXML_Element* again = CXML_Element::Parse(written.GetPtr(), static_cast<size_t>(written.GetLength()));
    delete again;
    delete root;
  }
  FuzzFileRead file(data, size);
  delete CXML_Element::Parse(&file, keepWhitespace);
  return 0;
}
