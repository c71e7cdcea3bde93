// JBIG2 segment streams: the first two bytes give the length of the global segments that
// follow, the rest is the page's embedded stream. Each input is decoded in one call, with a
// pause wherever the decoder offers one, and as a whole file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/codec/jbig2/jbig2_codec_module.h"
#include "core/runtime/memory_stream.h"

namespace {

class PauseEveryTime : public IQV_PauseMonitor {
 public:
  int32_t ShouldPauseNow() override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  size_t globalsSize = (size_t(data[0]) << 8) | data[1];
  if (globalsSize > size - 2) globalsSize = size - 2;
  const uint8_t* globals = data + 2;
  const uint8_t* page = globals + globalsSize;
  const uint32_t pageSize = uint32_t(size - 2 - globalsSize);
  CCodec_Jbig2Module module;
  const int32_t width = 97, height = 61, pitch = 16;
  std::vector<uint8_t> rows(size_t(pitch) * height);
  module.DecodeEmbedded(width, height, page, pageSize, globals, uint32_t(globalsSize), rows.data(), pitch);
  PauseEveryTime pause;
  CCodec_Jbig2Context* context = module.CreateContext();
  int32_t status = module.StartEmbeddedDecode(context, width, height, page, pageSize, globals,
                                              uint32_t(globalsSize), rows.data(), pitch, &pause, 0);
  for (int32_t rounds = 0; status == 3 && rounds < 100000; ++rounds)
    status = module.ResumeDecode(context, &pause);
  module.DestroyContext(context);
  CQV_MemoryStream* file = CQV_MemoryStream::Create(const_cast<uint8_t*>(data + 2), size - 2, false, nullptr);
  if (file) {
    int32_t w = 0, h = 0, p = 0;
    uint8_t* buffer = nullptr;
    if (module.DecodeFile(file, &w, &h, &p, &buffer)) CoreMemFree(buffer);
    file->Release();
  }
  return 0;
}
