// Runs JPEG 2000 code streams and JP2/JPX files through the decoder: whole, reduced by the first
// byte's choice, and through the JPX module's stripes.
#include <cstdint>
#include <cstring>

#include "core/codec/jpx/jpx_decoder.h"
#include "core/codec/jpx_module.h"
#include "core/runtime/memory_manager.h"

namespace {

struct Source {
  const uint8_t* data;
  uint32_t size;
};

uint32_t Read(void* destination, uint32_t offset, uint32_t size, void* user) {
  const Source* s = static_cast<Source*>(user);
  if (offset >= s->size) return 0;
  const uint32_t n = size < s->size - offset ? size : s->size - offset;
  memcpy(destination, s->data + offset, n);
  return n;
}
void* Alloc(uint64_t size, void*) {
  return size > (uint64_t(1) << 28) ? nullptr : CoreMemAlloc(size, 1);
}
int32_t Release(void* block, void*) {
  CoreMemFree(block, 0);
  return 0;
}
int32_t Row(const void*, uint16_t, uint32_t, uint32_t, uint32_t, void*) {
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  Source source = {data + 1, static_cast<uint32_t>(size - 1)};
  JpxDecoder* d = nullptr;
  if (JpxOpen(&d, Alloc, nullptr, Release, nullptr, Read, &source) == 0) {
    JpxSetParam(d, JpxParamRowCallback, reinterpret_cast<uintptr_t>(&Row));
    // Like the module's caller, which holds a bitmap of the whole output, decode only images
    // whose output fits a bitmap budget: a few header bytes can honestly describe billions of
    // samples, and decoding them all is real work, not a fault.
    // Every channel is decoded, so the budget counts the samples of each, at full resolution: a
    // reduction beyond the levels a tile-component has averages what it cannot drop, so the work
    // follows the full size, not the output's.
    // Four million samples (rows counted as below): decoded twice here and once more through the
    // module, with sanitizers and coverage on a loaded machine, more would pass the fuzzer's
    // 10-second timeout.
    constexpr uint64_t kBudget = uint64_t(1) << 22;
    const JpxChannel* list = nullptr;
    uint32_t channels = 0;
    JpxGetChannels(d, &list, &channels);
    uint64_t samples = 0;
    for (uint32_t ch = 0; ch < channels && samples <= kBudget; ++ch) {
      uint64_t w = 0, h = 0;
      JpxGetParam(d, JpxParamOutputWidth, &w, 0, static_cast<int16_t>(ch));
      JpxGetParam(d, JpxParamOutputHeight, &h, 0, static_cast<int16_t>(ch));
      // A row costs about as much as 64 samples, whatever its width. Divisions, not a product:
      // huge sizes would wrap the product past the check.
      w += 64;
      samples = h <= kBudget / w ? samples + w * h : kBudget + 1;
    }
    JpxSetParam(d, JpxParamDownScale, uint64_t(1) << (data[0] & 3));
    if (channels && samples <= kBudget) {
      JpxDecodeImage(d);
      const uint32_t region[4] = {1, 9, 2, 7};
      JpxDecodeRegion(d, region);
    }
    JpxClose(d);
  }
  if (data[0] & 4) {
    CCodec_JpxModule module;
    CCodec_JpxContext* c = module.CreateDecoder(data + 1, static_cast<uint32_t>(size - 1), 0);
    uint32_t w = 0, h = 0, comps = 0, colours = 0;
    if (c && module.GetImageInfo(c, &w, &h, &comps, &colours, nullptr) &&
        (uint64_t(w) + 64) * h * colours <= (1u << 22)) {
      uint8_t* buffer = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(w) * h * colours + 1, 1));
      if (buffer) module.Decode(c, buffer, static_cast<int32_t>(w * colours), 1, nullptr);
      CoreMemFree(buffer);
    }
    module.DestroyDecoder(c);
  }
  return 0;
}
