// The JBIG2 codec module: one-shot and progressive decoding of embedded streams and whole
// files, over the decoder of this folder.
#pragma once

#include <cstdint>

#include "core/codec/codec_interfaces.h"
#include "core/codec/jbig2/jbig2_module.h"

class CJBig2_Decoder;
class CJBig2_Bitmap;

// The decoder's allocator over the core allocator; reports reach nobody.
class DUDO_Voro2Rodaduzav : public CJBig2_Module {
 public:
  // The allocation methods return null both for failure and for a request of zero bytes.
  void* Allocate(uint32_t size) override;
  void* AllocateArray(uint32_t count, uint32_t unit) override;
  void* AllocateArray3(uint32_t a, uint32_t b, uint32_t c) override;
  void* Reallocate(void* block, uint32_t size) override;
  void Release(void* block) override;
  void ReportError(const char*, ...) override {}
  void ReportWarning(const char*, ...) override {}
};

// State of one stepwise decode, created zeroed and filled by one of the two start calls.
struct CCodec_Jbig2Context {
  uint32_t m_Width;
  uint32_t m_Height;
  // Owned by the context in file mode, borrowed from the caller otherwise.
  const uint8_t* m_pSource;
  uint32_t m_SourceSize;
  const uint8_t* m_pGlobals;
  uint32_t m_GlobalsSize;
  // Used in embedded mode only; ResumeDecode inverts it when the page is complete.
  uint8_t* m_pDestination;
  uint32_t m_Pitch;
  uint64_t m_Reserved;
  // Decides whether finishing inverts the destination and whether DestroyContext frees the source.
  int32_t m_bFileMode;
  IQV_PauseMonitor* m_pPause;
  // Owned; null before a start call and after ResumeDecode has finished.
  CJBig2_Decoder* m_pDecoder;
  // Borrowed from the decoder, which deletes the object. It is set when a file decode pauses with
  // a page already begun.
  CJBig2_Bitmap* m_pPageBitmap;
};

// One-shot calls return 1 or 0, while the stepwise calls return status codes.
class CCodec_Jbig2Module : public ICodec_Jbig2Module {
 public:
  ~CCodec_Jbig2Module() override {}
  int32_t DecodeFile(IQV_FileRead* file, int32_t* width, int32_t* height, int32_t* pitch,
                     uint8_t** buffer) override;
  int32_t DecodeEmbedded(int32_t width, int32_t height, const uint8_t* source, uint32_t size,
                         const uint8_t* globals, uint32_t globalsSize, uint8_t* destination,
                         int32_t pitch) override;
  CCodec_Jbig2Context* CreateContext() override;
  int32_t StartFileDecode(CCodec_Jbig2Context* context, IQV_FileRead* file, int32_t* width, int32_t* height,
                          int32_t* pitch, uint8_t** buffer, IQV_PauseMonitor* pause) override;
  int32_t StartEmbeddedDecode(CCodec_Jbig2Context* context, int32_t width, int32_t height,
                              const uint8_t* source, uint32_t size, const uint8_t* globals,
                              uint32_t globalsSize, uint8_t* destination, int32_t pitch,
                              IQV_PauseMonitor* pause, uint64_t reserved) override;
  // To be repeated while the result says decoding is to be continued.
  int32_t ResumeDecode(CCodec_Jbig2Context* context, IQV_PauseMonitor* pause) override;
  int32_t GetSegmentData(CCodec_Jbig2Context* context, uint8_t** globals, uint32_t* globalsSize,
                         uint8_t** all, uint32_t* allSize) override;
  void DestroyContext(CCodec_Jbig2Context* context) override;

 private:
  // Decoders keep a pointer to this allocator and release memory through it even in their
  // destructor.
  DUDO_Voro2Rodaduzav m_Module;
};
