// Buffered byte sinks. IQV_BufferArchive gathers small writes into a fixed buffer and hands each
// full buffer to DoWork; CQV_FileBufferArchive hands them to a writable file. The PDF writer
// sends every byte of its output through one. Archives take no lock.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/stream.h"
#include "platform/win32/types.h"

class IQV_BufferArchive {
 public:
  IQV_BufferArchive(uint32_t bufferSize, IQV_MemoryAllocator* allocator);
  IQV_BufferArchive(const IQV_BufferArchive&) = delete;
  IQV_BufferArchive& operator=(const IQV_BufferArchive&) = delete;

  // Drops the waiting bytes and frees the buffer.
  virtual void Clear();
  // Takes a run of buffered bytes; false when they could not be delivered.
  virtual bool DoWork(const uint8_t* data, uint64_t size) = 0;
  // Frees the buffer; bytes still waiting are not delivered (the owner flushes first).
  virtual ~IQV_BufferArchive();

  // Delivers the waiting bytes with DoWork; they are dropped whatever the result.
  bool Flush();

  // size when every byte was taken (sizes above 0x7FFFFFFF report 0x7FFFFFFF), 0 for no data,
  // -1 when the buffer cannot be allocated or a flush of a full buffer fails.
  int32_t AppendBlock(const void* data, uint64_t size);
  int32_t AppendByte(uint8_t byte);
  // The value's signed decimal text (4294967295 is written as -1).
  int32_t AppendDecimal(int32_t value);
  int32_t AppendDecimal(uint32_t value) { return AppendDecimal(static_cast<int32_t>(value)); }
  int32_t AppendDecimal(int64_t value);
  int32_t AppendText(const CQV_ByteStringView& text);

  uint32_t GetLength() const { return m_nLength; }

 protected:
  IQV_MemoryAllocator* m_pAllocator;
  uint32_t m_nBufferSize;
  uint8_t* m_pBuffer = nullptr;
  uint32_t m_nLength = 0;
};

class CQV_FileBufferArchive : public IQV_BufferArchive {
 public:
  CQV_FileBufferArchive(uint32_t bufferSize, IQV_MemoryAllocator* allocator);
  // Releases an owned file. Waiting bytes are not written: call Flush before.
  ~CQV_FileBufferArchive() override;

  // Keeps file (owned with takeOver); a previously owned file is released. False for null.
  bool AttachFile(IQV_FileWrite* file, bool takeOver);
  // Creates (or empties) the file at path and owns it. False for a null path or a failed create.
  bool AttachFile(const WCHAR* path);

  void Clear() override;
  bool DoWork(const uint8_t* data, uint64_t size) override;
  // Writes the waiting bytes, then flushes the file.
  bool Flush();

 private:
  void ReleaseOwnedFile();

  IQV_FileWrite* m_pFile = nullptr;
  int32_t m_bOwnsFile = 0;
};
