// Runs GIF data through the module's push decoder: the header, the walk over the frames and
// every frame's rows. The whole file is fed at once; frames are positioned by the callbacks.
#include <cstdint>
#include <vector>

#include "core/codec/gif_module.h"

namespace {
// What the callbacks share: they capture nothing and get this struct back through the pointer
// given to Start.
struct Client {
  CCodec_GifModule* module;
  CCodec_GifContext* context;
  const uint8_t* file;
  uint32_t size;
  // File offset where the latest repositioned feed began; 0 until a callback moves it.
  uint32_t fedStart;
  std::vector<std::vector<uint8_t>> palettes;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x100000) return 0;
  CCodec_GifModule module;
  Client client{&module, nullptr, data, uint32_t(size), 0, {}};
  module.RecordCurrentPositionCallback = [](void* c, uint32_t* position) {
    *position = static_cast<Client*>(c)->fedStart;
    return int32_t(1);
  };
  module.AskLocalPaletteBufferCallback = [](void* c, int32_t, int32_t bytes) {
    auto* self = static_cast<Client*>(c);
    // Growing the outer vector moves the inner ones but not their heap buffers, so pointers
    // returned for earlier palettes stay valid until client is destroyed, after Finish.
    self->palettes.emplace_back(size_t(bytes));
    return self->palettes.back().data();
  };
  module.InputRecordPositionCallback = [](void* c, uint32_t position, const int32_t*, int32_t, const uint8_t*,
                                          int32_t, int32_t, int32_t, int32_t, int32_t) {
    auto* self = static_cast<Client*>(c);
    // A position equal to the size passes and feeds zero bytes: with 100 bytes, 100 is accepted
    // and 101 refused.
    if (position > self->size) return int32_t(0);
    self->fedStart = position;
    self->module->Input(self->context, self->file + position, self->size - position);
    return int32_t(1);
  };
  module.ReadScanlineCallback = [](void*, int32_t, const uint8_t*) {};
  // The context is stored only once Start returns, and the position callback needs it to feed
  // data.
  client.context = module.Start(&client);
  if (!client.context) return 0;
  module.Input(client.context, data, uint32_t(size));
  int32_t frames = 0;
  if (module.LoadFrameInfo(client.context, &frames) == 1) {
    // Caps the work at 64 frames, however many the file declares.
    for (int32_t f = 0; f < frames && f < 64; ++f) {
      module.FrameHasTransparency(client.context, f);
      module.LoadFrame(client.context, f, nullptr);
    }
  }
  module.Finish(client.context);
  return 0;
}
