/*
 * Passes strings and in-memory stream data through the crypto handler; a string is changed where
 * it is, while stream data is collected in a growing buffer and then swapped for a new allocation.
 */
#include "core/pdf/document/syntax_parser_decrypt.h"

#include "core/pdf/document/crypto_handler.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"

void SyntaxDecryptString(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum,
                         CQV_ByteString& text) {
  if (!handler || text.IsEmpty()) return;
  handler->DecryptString(objNum, genNum, text);
}

bool SyntaxDecryptStreamData(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum, uint8_t*& data,
                             uint32_t& size) {
  if (!handler) return true;
  const uint32_t room = handler->DecryptedSize(size);
  // The buffer takes signed 32-bit sizes, so a larger estimate is refused before the cast.
  if (room > 0x7FFFFFFF) return false;
  CQV_BinaryBuffer plain;
  plain.EstimateSize(static_cast<int32_t>(room), 0);
  void* context = handler->DecryptBegin(objNum, genNum);
  if (!context) return false;
  const bool stepped = handler->DecryptStep(context, data, size, plain);
  // Runs even after a failed step, so that a context once begun is ended on either path.
  const bool ended = handler->DecryptEnd(context, plain);
  if (!stepped || !ended) return false;
  const int32_t plainSize = plain.GetSize();
  uint8_t* result = nullptr;
  if (plainSize > 0) {
    result = static_cast<uint8_t*>(CoreMemAlloc(static_cast<uint64_t>(plainSize), kCoreMemQuietFailure));
    if (!result) return false;
    CoreMemCopy(result, plain.GetBuffer(), static_cast<size_t>(plainSize));
  }
  // The old data is freed only past the last failing exit; after false the caller still owns it.
  CoreMemFree(data);
  data = result;
  size = static_cast<uint32_t>(plainSize);
  return true;
}
