// Runs BMP data through the module's push decoder, fed in chunks whose size the first byte
// chooses; the rest is the file.
#include <algorithm>
#include <cstdint>

#include "core/codec/bmp_module.h"

namespace {
struct Client {
  CCodec_BmpModule* module;
  CCodec_BmpContext* context;
  const uint8_t* file;
  uint32_t size;
  uint32_t fed;
  uint32_t chunk;
};
bool FeedMore(Client* c) {
  if (c->fed >= c->size) return false;
  const uint8_t* next = nullptr;
  const uint32_t left = c->module->GetAvailableInput(c->context, &next);
  const uint32_t start = c->fed - left;
  c->fed = std::min(c->size, c->fed + c->chunk);
  c->module->Input(c->context, c->file + start, c->fed - start);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0x100000) return 0;
  CCodec_BmpModule module;
  Client client{&module, nullptr, data + 1, uint32_t(size - 1), 0, uint32_t(data[0]) * 16 + 1};
  module.InputImagePositionCallback = [](void* c, uint32_t offset) {
    auto* self = static_cast<Client*>(c);
    if (offset > self->size) return int32_t(0);
    self->fed = offset;
    self->module->Input(self->context, nullptr, 0);
    return int32_t(1);
  };
  module.ReadScanlineCallback = [](void*, int32_t, const uint8_t* row) {
    volatile uint8_t sink = row[0];
    (void)sink;
  };
  client.context = module.Start(&client);
  if (!client.context) return 0;
  int32_t width = 0, height = 0, topDown = 0, components = 0, entries = 0;
  const uint32_t* palette = nullptr;
  int32_t status;
  while ((status = module.ReadHeader(client.context, &width, &height, &topDown, &components, &entries,
                                     &palette, nullptr)) == 2 &&
         FeedMore(&client)) {
  }
  // Bound the work: every row, even an empty RLE one, costs a row of output.
  if (status == 1 && int64_t(width) * height <= 4000000) {
    while (module.LoadImage(client.context) == 2 && FeedMore(&client)) {
    }
  }
  module.Finish(client.context);
  return 0;
}
