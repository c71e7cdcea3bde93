// TIFF on libtiff over the core's file streams: frame information and attributes, decoding a
// frame into a bitmap, raw strips and tiles, single tags, and writing single- and multi-frame
// files from bitmaps.
#pragma once

#include "core/codec/codec_interfaces.h"
#include "core/codec/icc_module.h"

class CCodec_TiffModule : public ICodec_TiffModule {
 public:
  ~CCodec_TiffModule() override {}
  CCodec_TiffContext* CreateDecoder(IQV_FileRead* file) override;
  int32_t GetFrameCount(CCodec_TiffContext* context, int32_t* count) override;
  int32_t ReadRawData(CCodec_TiffContext* context, int32_t frame, uint8_t** buffer, uint32_t* size) override;
  int32_t GetStripInfo(CCodec_TiffContext* context, int32_t frame, uint32_t* count, uint64_t** offsets,
                       uint64_t** byteCounts) override;
  int32_t LoadFrameInfo(CCodec_TiffContext* context, int32_t frame, int32_t* width, int32_t* height,
                        int32_t* components, int32_t* bitsPerComponent,
                        CCodec_ImageAttributes* attributes) override;
  int32_t Decode(CCodec_TiffContext* context, CCodec_BitmapTarget* bitmap) override;
  void DestroyDecoder(CCodec_TiffContext* context) override;
  int32_t Encode(IQV_FileStream* file, const CCodec_BitmapView* const* bitmaps, int32_t count,
                 const CCodec_ImageAttributes* const* attributes) override;
  CCodec_TiffContext* CreateEncoder(IQV_FileStream* file, int32_t frameCount) override;
  int32_t EncodeFrame(CCodec_TiffContext* context, const CCodec_BitmapView* bitmap,
                      const CCodec_ImageAttributes* attributes) override;
  void DestroyEncoder(CCodec_TiffContext* context) override;
  int32_t GetTag(CCodec_TiffContext* context, int32_t frame, uint32_t tag, uint32_t* value) override;

 private:
  // Makes the transforms of frames with an embedded CMYK profile; their contexts use it.
  CCodec_IccModule m_IccModule;
};
