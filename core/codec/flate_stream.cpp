/*
 * Hides zlib's z_stream behind a void pointer, so that callers need no zlib types. A record is
 * created with its allocator hooks, given input, read or written in steps, and finally destroyed
 * by the function matching its kind. The counters zlib keeps in the record tell callers how far it
 * has got.
 */
#include "core/codec/flate_stream.h"

#include <zlib.h>

#include "core/runtime/memory_manager.h"

namespace {

z_stream* CreateRecord(FlateAllocFunc allocate, FlateFreeFunc free) {
  auto* record = static_cast<z_stream*>(allocate(nullptr, 1, sizeof(z_stream)));
  if (!record) return nullptr;
  // zlib reads the input fields and the hooks during initialisation, so the record is cleared and
  // the hooks are set first.
  CoreMemSet(record, 0, sizeof(z_stream));
  record->zalloc = allocate;
  record->zfree = free;
  return record;
}

z_stream* Record(void* stream) {
  return static_cast<z_stream*>(stream);
}

}  // namespace

void* FlateAlloc(void*, unsigned int items, unsigned int size) {
  // The product is checked wide: a wrapped 32-bit count would under-allocate.
  return CoreMemAllocArray(items, size, 0);
}

void FlateFree(void*, void* address) {
  CoreMemFree(address);
}

void* FlateInflateCreate(FlateAllocFunc allocate, FlateFreeFunc free) {
  z_stream* record = CreateRecord(allocate, free);
  if (!record) return nullptr;
  inflateInit_(record, ZLIB_VERSION, int(sizeof(z_stream)));
  return record;
}

void* FlateDeflateCreate(FlateAllocFunc allocate, FlateFreeFunc free) {
  z_stream* record = CreateRecord(allocate, free);
  if (!record) return nullptr;
  if (deflateInit_(record, Z_DEFAULT_COMPRESSION, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) {
    free(nullptr, record);
    return nullptr;
  }
  return record;
}

// Starts a new stream with the same settings and keeps zlib's working memory, which saves setting
// it up again.
bool FlateDeflateReset(void* stream) {
  return deflateReset(Record(stream)) == Z_OK;
}

void FlateSetInput(void* stream, const uint8_t* data, uint32_t size) {
  Record(stream)->next_in = const_cast<Bytef*>(data);
  Record(stream)->avail_in = size;
}

// Fills the whole buffer whatever happens: if 100 bytes are wanted and 60 arrive, the last 40
// become 0. Row decoders can therefore ignore the result.
int32_t FlateInflateRead(void* stream, uint8_t* buffer, uint32_t size) {
  z_stream* record = Record(stream);
  record->next_out = buffer;
  record->avail_out = size;
  int result = inflate(record, Z_SYNC_FLUSH);
  uint32_t produced = size - record->avail_out;
  if (produced < size) CoreMemSet(buffer + produced, 0, size - produced);
  return result;
}

// Leaves the unproduced part untouched; the caller learns its size from FlateAvailableOut.
int32_t FlateInflateInto(void* stream, uint8_t* buffer, uint32_t size) {
  z_stream* record = Record(stream);
  record->next_out = buffer;
  record->avail_out = size;
  return inflate(record, Z_SYNC_FLUSH);
}

// *size is the room on entry and the number of bytes written on return: 4096 with 1000 left over
// becomes 3096.
int32_t FlateDeflateWrite(void* stream, uint8_t* buffer, uint32_t* size, int32_t finish) {
  z_stream* record = Record(stream);
  record->next_out = buffer;
  record->avail_out = *size;
  int result = deflate(record, finish > 0 ? Z_FINISH : Z_NO_FLUSH);
  *size -= record->avail_out;
  return result;
}

void FlateInflateDestroy(void* stream) {
  z_stream* record = Record(stream);
  if (!record) return;
  // The inner state is released through the record's own hooks, so this has to come before the
  // record itself is freed.
  inflateEnd(record);
  record->zfree(nullptr, record);
}

void FlateDeflateDestroy(void* stream) {
  z_stream* record = Record(stream);
  if (!record) return;
  deflateEnd(record);
  record->zfree(nullptr, record);
}

uint32_t FlateAvailableIn(void* stream) {
  return Record(stream)->avail_in;
}
uint32_t FlateAvailableOut(void* stream) {
  return Record(stream)->avail_out;
}
uint32_t FlateTotalIn(void* stream) {
  return uint32_t(Record(stream)->total_in);
}
uint32_t FlateTotalOut(void* stream) {
  return uint32_t(Record(stream)->total_out);
}
