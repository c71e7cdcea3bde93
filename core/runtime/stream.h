// The engine's stream interfaces. The parser, the writer and the filters read and write through
// them without knowing whether the bytes live in a file, in memory or in a decoder.
//
// Sizes and offsets are signed 64-bit, byte counts unsigned 64-bit, truth values 32-bit
// (non-zero is true). Objects are reference counted by hand: Release drops one reference and
// destroys the object at zero, so the interfaces are never deleted directly.
#pragma once

#include <cstdint>

class IQV_StreamRead {
 public:
  virtual void Release() = 0;
  virtual int32_t IsEOF() = 0;
  virtual int64_t GetPosition() = 0;
  // Sequential read at the position; returns the bytes read.
  virtual uint64_t ReadBlock(void* buffer, uint64_t size) = 0;

 protected:
  ~IQV_StreamRead() = default;
};

// A reader that hands out its input as a sequence of blocks (the XML reader's input).
// ReadBlock is not used by such readers.
class IQV_BufferRead : public IQV_StreamRead {
 public:
  // Makes the next block current; false when there is none or it cannot be read.
  virtual int32_t LoadNextBlock() = 0;
  virtual const uint8_t* GetBlockData() = 0;
  virtual uint64_t GetBlockSize() = 0;
  // Absolute offset of the current block's first byte.
  virtual int64_t GetBlockStart() = 0;
  virtual ~IQV_BufferRead() = default;
};

class IQV_FileRead : public IQV_StreamRead {
 public:
  virtual int64_t GetSize() = 0;
  // Makes [offset, offset + size) look like the whole stream.
  virtual int32_t SetRange(int64_t offset, int64_t size) = 0;
  virtual void ClearRange() = 0;
  // Reads size bytes at offset (relative to the range when one is set).
  virtual int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) = 0;

 protected:
  ~IQV_FileRead() = default;
};

class IQV_StreamWrite {
 public:
  virtual void Release() = 0;
  // Appends.
  virtual int32_t WriteBlock(const void* buffer, uint64_t size) = 0;
  virtual int32_t Flush() = 0;

 protected:
  ~IQV_StreamWrite() = default;
};

class IQV_FileWrite : public IQV_StreamWrite {
 public:
  virtual int64_t GetSize() = 0;
  virtual int32_t WriteBlockAt(const void* buffer, int64_t offset, uint64_t size) = 0;

 protected:
  ~IQV_FileWrite() = default;
};

// A stream with a read face (the object address) and a write face. Release and GetSize are
// declared again so that calls through this interface are not ambiguous; both faces reach the
// one implementation.
class IQV_FileStream : public IQV_FileRead, public IQV_FileWrite {
 public:
  void Release() override = 0;
  int64_t GetSize() override = 0;
  virtual IQV_FileStream* Retain() = 0;

 protected:
  ~IQV_FileStream() = default;
};

class IQV_MemoryStream : public IQV_FileStream {
 public:
  virtual int32_t IsConsecutive() = 0;
  virtual void EstimateSize(int64_t initialSize, int64_t growSize) = 0;
  // The first block, or null.
  virtual uint8_t* GetBuffer() = 0;
  virtual void AttachBuffer(uint8_t* buffer, uint64_t size, int32_t takeOver) = 0;
  virtual void DetachBuffer() = 0;

 protected:
  ~IQV_MemoryStream() = default;
};
