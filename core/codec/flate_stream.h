// A thin record around one zlib stream, driven chunk by chunk by the document writer and the
// page layer's streaming Flate filter. Streams are opaque to callers; zlib allocates through
// the callbacks given at creation (normally FlateAlloc and FlateFree).
#pragma once

#include <cstdint>

// Same shapes as zlib's allocation callbacks.
using FlateAllocFunc = void* (*)(void* opaque, unsigned int items, unsigned int size);
using FlateFreeFunc = void (*)(void* opaque, void* address);

// zlib's allocation through the core allocator.
void* FlateAlloc(void* opaque, unsigned int items, unsigned int size);
void FlateFree(void* opaque, void* address);

// Null only when the record cannot be allocated.
void* FlateInflateCreate(FlateAllocFunc allocate, FlateFreeFunc free);
// Default compression level; null when the record or zlib's state cannot be set up.
void* FlateDeflateCreate(FlateAllocFunc allocate, FlateFreeFunc free);
// Makes a finished (or used) deflate record ready for a new stream, with its settings and
// memory kept; false when zlib refuses the record.
bool FlateDeflateReset(void* stream);
void FlateSetInput(void* stream, const uint8_t* data, uint32_t size);
// Inflates into buffer; the part of the buffer not produced is zero-filled. Returns zlib's result.
int32_t FlateInflateRead(void* stream, uint8_t* buffer, uint32_t size);
// The same without filling: the bytes not produced are left as they were.
int32_t FlateInflateInto(void* stream, uint8_t* buffer, uint32_t size);
// Deflates into buffer (finishing the stream when finish > 0); *size becomes the bytes produced.
int32_t FlateDeflateWrite(void* stream, uint8_t* buffer, uint32_t* size, int32_t finish);
void FlateInflateDestroy(void* stream);
void FlateDeflateDestroy(void* stream);
uint32_t FlateAvailableIn(void* stream);
uint32_t FlateAvailableOut(void* stream);
uint32_t FlateTotalIn(void* stream);
uint32_t FlateTotalOut(void* stream);

// The deflate context as the document writer knows it.
inline void* CreateDeflateContext(FlateAllocFunc allocate, FlateFreeFunc free) {
  return FlateDeflateCreate(allocate, free);
}
inline void SetDeflateInput(void* context, const uint8_t* data, uint32_t size) {
  FlateSetInput(context, data, size);
}
inline int32_t DeflateStep(void* context, uint8_t* out, uint32_t* size, int32_t finish) {
  return FlateDeflateWrite(context, out, size, finish);
}
// 0 means the last step used up the output and must be called again.
inline uint32_t GetDeflateOutputSpace(void* context) {
  return FlateAvailableOut(context);
}
inline void EndDeflate(void* context) {
  FlateDeflateDestroy(context);
}
