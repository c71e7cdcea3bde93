// The interfaces of the codec modules, one per slot of the module set. Callers hold modules
// only through these; a null slot is an unavailable codec.
#pragma once

#include <cstdint>

#include "core/codec/scanline_decoder.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/stream.h"
#include "platform/win32/types.h"

struct CCodec_ImageAttributes;

class ICodec_BasicModule : public CQV_Object {
 public:
  virtual ~ICodec_BasicModule() {}
  // Both encoders allocate the output with the core allocator; the caller frees it.
  virtual int32_t RunLengthEncode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
  virtual int32_t Ascii85Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
  virtual ICodec_ScanlineDecoder* CreateRunLengthStreamDecoder(IQV_FileRead* reader, int32_t width,
                                                               int32_t height, int32_t components,
                                                               int32_t bitsPerComponent) = 0;
  virtual ICodec_ScanlineDecoder* CreateRunLengthDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                         int32_t height, int32_t components,
                                                         int32_t bitsPerComponent) = 0;
};

class ICodec_ASCIIHexModule : public CQV_Object {
 public:
  virtual ~ICodec_ASCIIHexModule() {}
  virtual ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                int32_t height, int32_t components, int32_t bitsPerComponent,
                                                int32_t colorTransformed) = 0;
};

class ICodec_FlateModule : public CQV_Object {
 public:
  virtual ~ICodec_FlateModule() {}
  virtual ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                int32_t height, int32_t components, int32_t bitsPerComponent,
                                                int32_t predictor, int32_t colors, int32_t predictorBits,
                                                int32_t columns, int32_t pitch) = 0;
  // Source bytes consumed, or 0xFFFFFFFF on failure; *out (core allocator) belongs to the caller.
  virtual uint32_t FlateOrLzwDecode(int32_t lzw, const uint8_t* source, uint32_t size, int32_t earlyChange,
                                    int32_t predictor, int32_t colors, int32_t bitsPerComponent,
                                    int32_t columns, uint32_t estimatedSize, uint8_t** out,
                                    uint32_t* outSize) = 0;
  virtual int32_t Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
  virtual int32_t EncodeWithPredictor(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors,
                                      int32_t bitsPerComponent, int32_t columns, uint8_t** out,
                                      uint32_t* outSize) = 0;
  virtual void* CreateDeflateStream() = 0;
  virtual void SetStreamInput(void* stream, const uint8_t* data, uint32_t size) = 0;
  virtual int32_t DeflateStream(void* stream, uint8_t* out, uint32_t* size, int32_t finish) = 0;
  virtual uint32_t StreamFreeOutput(void* stream) = 0;
  virtual void DestroyDeflateStream(void* stream) = 0;
};

class ICodec_FaxModule : public CQV_Object {
 public:
  virtual ~ICodec_FaxModule() {}
  // Columns and rows, when non-zero, stand in for width and height. Null when the row buffers
  // cannot be allocated.
  virtual ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                int32_t height, int32_t k, int32_t endOfLine,
                                                int32_t encodedByteAlign, int32_t blackIs1, int32_t columns,
                                                int32_t rows, int32_t bitsPerComponent) = 0;
  // Group 4 encoding of height rows of width pixels (1 = white) taken pitch bytes apart; *out
  // (core allocator) belongs to the caller. 1 on success.
  virtual int32_t Encode(const uint8_t* source, int32_t width, int32_t height, int32_t pitch, uint8_t** out,
                         uint32_t* outSize) = 0;
};

// The rows of a bitmap as the JPEG encoder reads them: the graphics engine's format code
// ((flags << 8) | bits per pixel; flags 1 mask, 2 alpha, 4 CMYK), rows top first, pitch bytes
// apart, and the palette of colour words (null: the default palette of the format).
struct CCodec_BitmapView {
  int32_t m_Width;
  int32_t m_Height;
  uint32_t m_Format;
  int32_t m_Pitch;
  const uint8_t* m_pBuffer;
  const uint32_t* m_pPalette;
};

// Incremental JPEG decoding state made by ICodec_JpegModule::Start.
struct CCodec_JpegContext;

class ICodec_JpegModule : public CQV_Object {
 public:
  virtual ~ICodec_JpegModule() {}
  // Stores a replacement implementation; none exists in this system, so it is only kept.
  virtual void SetProvider(void* provider) = 0;
  virtual ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                int32_t height, int32_t components,
                                                int32_t colorTransform) = 0;
  // The header of a JPEG file. *iccBuffer (core allocator, the caller frees it) gets the embedded
  // profile when both ICC outputs are given and the file carries a complete one.
  virtual int32_t LoadInfo(const uint8_t* source, uint32_t size, int32_t* width, int32_t* height,
                           int32_t* components, int32_t* bitsPerComponent, int32_t* colorTransform,
                           uint8_t** iccBuffer, uint32_t* iccSize, CCodec_ImageAttributes* attributes) = 0;
  // Baseline encoding; *out (core allocator) belongs to the caller. 1 on success, 0 on failure.
  virtual int32_t Encode(const CCodec_BitmapView* bitmap, uint8_t** out, uint32_t* outSize, int32_t quality,
                         const uint8_t* icc, uint32_t iccSize, const CCodec_ImageAttributes* attributes) = 0;
  virtual CCodec_JpegContext* Start() = 0;
  virtual void Finish(CCodec_JpegContext* context) = 0;
  // The data must stay in place until it has been consumed or replaced by the next Input.
  virtual void Input(CCodec_JpegContext* context, const uint8_t* data, uint32_t size) = 0;
  // 0 header read, 1 error, 2 more data needed.
  virtual int32_t ReadHeader(CCodec_JpegContext* context, int32_t* width, int32_t* height,
                             int32_t* components, CCodec_ImageAttributes* attributes) = 0;
  // 1 started, 0 error, 2 more data needed (a progressive image is read whole before its rows).
  virtual int32_t StartScanline(CCodec_JpegContext* context, int32_t scaleDenominator) = 0;
  // 1 when one row was written, 0 on error, 2 more data needed.
  virtual int32_t ReadScanline(CCodec_JpegContext* context, uint8_t* destination) = 0;
  // Bytes not yet consumed; *next (when asked for) the next unread byte, or null.
  virtual uint32_t GetAvailableInput(CCodec_JpegContext* context, const uint8_t** next) = 0;
};

// Decoding state made by ICodec_JpxModule::CreateDecoder.
struct CCodec_JpxContext;

class ICodec_JpxModule : public CQV_Object {
 public:
  virtual ~ICodec_JpxModule() {}
  // Kept for the next CreateDecoder: large images are then decoded reduced towards this size.
  virtual void SetOutputSize(int32_t width, int32_t height) = 0;
  virtual CCodec_JpxContext* CreateDecoder(const uint8_t* data, uint32_t size,
                                           int32_t callerFixesColorSpace) = 0;
  // 1 when the image has colour components. resolution (may be null) gets x and y per inch.
  virtual int32_t GetImageInfo(CCodec_JpxContext* context, uint32_t* width, uint32_t* height,
                               uint32_t* components, uint32_t* colorComponents, float* resolution) = 0;
  virtual uint32_t GetScaleFactor(CCodec_JpxContext* context) = 0;
  // offsets[i]: the byte of output component i inside a pixel (null: in order).
  virtual int32_t StartDecode(CCodec_JpxContext* context, uint8_t* destination, int32_t pitch,
                              int32_t translateColor, const uint8_t* offsets) = 0;
  // 1 paused (call again), 4 failed, 5 finished.
  virtual int32_t ContinueDecode(CCodec_JpxContext* context, IQV_PauseMonitor* pause) = 0;
  virtual int32_t Decode(CCodec_JpxContext* context, uint8_t* destination, int32_t pitch,
                         int32_t translateColor, const uint8_t* offsets) = 0;
  virtual void DestroyDecoder(CCodec_JpxContext* context) = 0;
};

// Progressive JBIG2 decoding state made by ICodec_Jbig2Module::CreateContext.
struct CCodec_Jbig2Context;

class ICodec_Jbig2Module : public CQV_Object {
 public:
  virtual ~ICodec_Jbig2Module() {}
  // A whole JBIG2 file; set bits of *buffer (core allocator, the caller frees it) are black. 1 or 0.
  virtual int32_t DecodeFile(IQV_FileRead* file, int32_t* width, int32_t* height, int32_t* pitch,
                             uint8_t** buffer) = 0;
  // An embedded stream (with its global segments, when given) into the caller's rows; pitch is a
  // multiple of 4 covering the width. The result is inverted: set bits are white. 1 or 0.
  virtual int32_t DecodeEmbedded(int32_t width, int32_t height, const uint8_t* source, uint32_t size,
                                 const uint8_t* globals, uint32_t globalsSize, uint8_t* destination,
                                 int32_t pitch) = 0;
  virtual CCodec_Jbig2Context* CreateContext() = 0;
  // Status: 3 to be continued, 4 finished, -1 error, 5 file buffer not allocated, 10 no context.
  virtual int32_t StartFileDecode(CCodec_Jbig2Context* context, IQV_FileRead* file, int32_t* width,
                                  int32_t* height, int32_t* pitch, uint8_t** buffer,
                                  IQV_PauseMonitor* pause) = 0;
  // The source, globals and destination stay in use until the context is destroyed.
  virtual int32_t StartEmbeddedDecode(CCodec_Jbig2Context* context, int32_t width, int32_t height,
                                      const uint8_t* source, uint32_t size, const uint8_t* globals,
                                      uint32_t globalsSize, uint8_t* destination, int32_t pitch,
                                      IQV_PauseMonitor* pause, uint64_t reserved) = 0;
  virtual int32_t ResumeDecode(CCodec_Jbig2Context* context, IQV_PauseMonitor* pause) = 0;
  // The raw bytes of a finished decoding's global segment and of all its segments (core allocator).
  virtual int32_t GetSegmentData(CCodec_Jbig2Context* context, uint8_t** globals, uint32_t* globalsSize,
                                 uint8_t** all, uint32_t* allSize) = 0;
  virtual void DestroyContext(CCodec_Jbig2Context* context) = 0;
};

// A profile as the cached transforms are asked for it.
struct CCodec_IccProfileSpec {
  uint32_t m_ColorSpace;  // with kind 2: 8 built-in grey of m_Gamma, 9 built-in sRGB
  uint32_t m_Kind;        // 1 profile bytes given, 2 built-in
  uint32_t m_Format;      // pixel-format word; 0x400 byte swap (see the module)
  const uint8_t* m_pData;
  uint32_t m_DataSize;
  double m_Gamma;
};

// What callers hold of a transform.
struct CCodec_IccTransform {
  void* m_hTransform;
  int32_t m_nSrcComponents;
  int32_t m_nDstComponents;
  int32_t m_bLab;  // the source takes Lab doubles
};

class ICodec_IccModule : public CQV_Object {
 public:
  virtual ~ICodec_IccModule() {}
  // Colour-space codes: XYZ 1, Lab 2, Luv 3, YCbCr 4, Yxy 5, HSV 6, HLS 7, GRAY 8, RGB 9, CMYK 10,
  // CMY 11, anything else (or a profile that cannot be opened) 0.
  virtual uint32_t GetProfileColorSpace(IQV_FileRead* file) = 0;
  virtual uint32_t GetProfileColorSpace(const uint8_t* data, uint32_t size) = 0;
  // Cached: equal descriptions give the same record, which lives as long as the module.
  virtual CCodec_IccTransform* CreateTransform(const CCodec_IccProfileSpec* source,
                                               const CCodec_IccProfileSpec* destination,
                                               const CCodec_IccProfileSpec* proof, uint32_t intent,
                                               uint32_t flags, uint32_t proofIntent, uint32_t proofFlags) = 0;
  // Not cached: the caller releases them with DestroyTransform. The sRGB side is blue-green-red.
  virtual CCodec_IccTransform* CreateTransformToSrgb(const uint8_t* profile, uint32_t size,
                                                     int32_t components, int32_t bytesPerComponent,
                                                     uint32_t intent, uint32_t sourceFlags) = 0;
  virtual CCodec_IccTransform* CreateTransformToCmyk(const uint8_t* source, uint32_t sourceSize,
                                                     int32_t components, int32_t bytesPerComponent,
                                                     const uint8_t* destination, uint32_t destinationSize,
                                                     uint32_t intent, uint32_t sourceFlags,
                                                     uint32_t destinationFlags) = 0;
  virtual void DestroyTransform(CCodec_IccTransform* transform) = 0;
  // Components 0..1 (Lab as they are) to components 0..1: grey, or red, green, blue, or C, M, Y, K.
  virtual void TranslateColor(CCodec_IccTransform* transform, const float* source, float* destination) = 0;
  virtual void TranslateScanline(CCodec_IccTransform* transform, uint8_t* destination, const uint8_t* source,
                                 int32_t pixels) = 0;
};

// A bitmap a decoder fills: the same geometry as the view, writable rows, and room for a
// palette of up to 256 colour words that the decoder sets (m_PaletteSize 0: none).
struct CCodec_BitmapTarget {
  int32_t m_Width;
  int32_t m_Height;
  uint32_t m_Format;
  int32_t m_Pitch;
  uint8_t* m_pBuffer;
  uint32_t m_Palette[256];
  int32_t m_PaletteSize;
};

// A PNG colour as libpng keeps the tRNS and bKGD colours.
struct CCodec_PngColor {
  uint8_t m_Index;
  uint16_t m_Red;
  uint16_t m_Green;
  uint16_t m_Blue;
  uint16_t m_Gray;
};

// A PNG file opened for random row access and whole-image reading.
class ICodec_PngDecoder : public CQV_Object {
 public:
  virtual ~ICodec_PngDecoder() {}
  // Row line of pass (0-based) into destination (the row bytes after the transformations).
  virtual int32_t ReadScanline(int32_t pass, int32_t line, uint8_t* destination) = 0;
  // height x row bytes, owned by the decoder; null on failure.
  virtual uint8_t* ReadWholeImage() = 0;
  virtual int32_t GetPassCount() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetChannels() = 0;
  virtual int32_t GetBitDepth() = 0;
  virtual int32_t GetRowBytes() = 0;
  virtual int32_t GetColorType() = 0;
  virtual void SetGamma(double screenGamma) = 0;
  virtual void SetStrip16(int32_t on) = 0;
  virtual void SetStripAlpha(int32_t on) = 0;
  virtual void SetExpandGray(int32_t on) = 0;
  virtual void SetPaletteToRgb(int32_t on) = 0;
  virtual void SetExpand(int32_t on) = 0;
  virtual void SetBgr(int32_t on) = 0;
  virtual void SetSwapAlpha(int32_t on) = 0;
  virtual void SetInvertAlpha(int32_t on) = 0;
  // flags: 0 filler before the pixel, 1 after it (libpng's PNG_FILLER_BEFORE / _AFTER).
  virtual void SetFiller(int32_t flags, uint32_t value) = 0;
  virtual void SetTrnsToAlpha(int32_t on) = 0;
  // Grey in the low byte, then red, green and blue.
  virtual void SetBackground(uint32_t packed) = 0;
  virtual int32_t ApplyTransformations() = 0;
  // Red, green, blue bytes per entry, owned by the decoder.
  virtual void GetPalette(const uint8_t** entries, int32_t* count) = 0;
  virtual void GetTransparency(const uint8_t** alpha, int32_t* count, CCodec_PngColor* color) = 0;
};

struct CCodec_PngContext;

// Callbacks of incremental PNG decoding; client is the pointer given to Start.
// colorType in/out: the file's colour type in, the wanted output (0 grey, 2 RGB, 3 palette,
// 4 grey with alpha, 6 RGBA) out; gamma in/out: the screen gamma.
typedef int32_t (*CCodec_PngReadHeaderCallback)(void* client, int32_t width, int32_t height,
                                                int32_t bitsPerComponent, int32_t passes, int32_t* colorType,
                                                double* gamma);
typedef int32_t (*CCodec_PngAskScanlineBufferCallback)(void* client, int32_t row, uint8_t** buffer);
typedef void (*CCodec_PngScanlineCompleteCallback)(void* client, int32_t pass, int32_t row);

class ICodec_PngModule : public CQV_Object {
 public:
  virtual ~ICodec_PngModule() {}
  virtual ICodec_PngDecoder* CreateDecoder(IQV_FileRead* file, int32_t ownsFile,
                                           CCodec_ImageAttributes* attributes) = 0;
  virtual ICodec_PngDecoder* CreateDecoder(const uint8_t* data, uint32_t size,
                                           CCodec_ImageAttributes* attributes) = 0;
  virtual ICodec_PngDecoder* CreateDecoder(const WCHAR* fileName, CCodec_ImageAttributes* attributes) = 0;
  virtual ICodec_PngDecoder* CreateDecoder(const char* fileName, CCodec_ImageAttributes* attributes) = 0;
  virtual int32_t Encode(const CCodec_BitmapView* bitmap, IQV_StreamWrite* stream, int32_t interlace,
                         int32_t releaseStream, const CCodec_ImageAttributes* attributes) = 0;
  // *out (core allocator) belongs to the caller.
  virtual int32_t Encode(const CCodec_BitmapView* bitmap, uint8_t** out, uint32_t* outSize, int32_t interlace,
                         const CCodec_ImageAttributes* attributes) = 0;
  virtual int32_t Encode(const CCodec_BitmapView* bitmap, const WCHAR* fileName, int32_t interlace,
                         const CCodec_ImageAttributes* attributes) = 0;
  virtual int32_t Encode(const CCodec_BitmapView* bitmap, const char* fileName, int32_t interlace,
                         const CCodec_ImageAttributes* attributes) = 0;
  virtual const char* GetLastError() = 0;
  virtual CCodec_PngContext* Start(void* client) = 0;
  virtual void Finish(CCodec_PngContext* context) = 0;
  // 1 when the data was consumed without error.
  virtual int32_t Input(CCodec_PngContext* context, const uint8_t* data, uint32_t size,
                        CCodec_ImageAttributes* attributes) = 0;

  // Set by the client before Start.
  CCodec_PngReadHeaderCallback ReadHeaderCallback = nullptr;
  CCodec_PngAskScanlineBufferCallback AskScanlineBufferCallback = nullptr;
  CCodec_PngScanlineCompleteCallback ScanlineCompleteCallback = nullptr;
};

struct CCodec_GifContext;

// Callbacks of GIF decoding; client is the pointer given to Start. Rectangles are left, top,
// right, bottom; a transparent index of -1 means none.
typedef int32_t (*CCodec_GifRecordPositionCallback)(void* client, uint32_t* position);
typedef uint8_t* (*CCodec_GifAskLocalPaletteCallback)(void* client, int32_t frame, int32_t paletteBytes);
typedef int32_t (*CCodec_GifInputRecordPositionCallback)(void* client, uint32_t position, const int32_t* rect,
                                                         int32_t paletteEntries, const uint8_t* palette,
                                                         int32_t delay, int32_t userInput,
                                                         int32_t transparentIndex, int32_t disposal,
                                                         int32_t interlaced);
typedef void (*CCodec_GifReadScanlineCallback)(void* client, int32_t row, const uint8_t* indices);

class ICodec_GifModule : public CQV_Object {
 public:
  virtual ~ICodec_GifModule() {}
  virtual const char* GetLastError() = 0;
  virtual CCodec_GifContext* Start(void* client) = 0;
  virtual void Finish(CCodec_GifContext* context) = 0;
  virtual uint32_t GetAvailableInput(CCodec_GifContext* context, const uint8_t** next) = 0;
  // The data must stay in place until it has been consumed or replaced by the next Input.
  virtual void Input(CCodec_GifContext* context, const uint8_t* data, uint32_t size) = 0;
  // 1 done, 2 more data needed, 0 error. The palette is red, green, blue bytes per entry.
  virtual int32_t ReadHeader(CCodec_GifContext* context, int32_t* width, int32_t* height,
                             int32_t* paletteEntries, const uint8_t** palette, int32_t* backgroundIndex) = 0;
  virtual int32_t LoadFrameInfo(CCodec_GifContext* context, int32_t* frameCount) = 0;
  virtual int32_t LoadFrame(CCodec_GifContext* context, int32_t frame,
                            CCodec_ImageAttributes* attributes) = 0;
  // 1 transparent, 0 not, 0xFFFFFFFF for a frame that does not exist.
  virtual uint32_t FrameHasTransparency(CCodec_GifContext* context, int32_t frame) = 0;

  CCodec_GifRecordPositionCallback RecordCurrentPositionCallback = nullptr;
  CCodec_GifAskLocalPaletteCallback AskLocalPaletteBufferCallback = nullptr;
  CCodec_GifInputRecordPositionCallback InputRecordPositionCallback = nullptr;
  CCodec_GifReadScanlineCallback ReadScanlineCallback = nullptr;
};

struct CCodec_BmpContext;

typedef int32_t (*CCodec_BmpInputImagePositionCallback)(void* client, uint32_t offset);
typedef void (*CCodec_BmpReadScanlineCallback)(void* client, int32_t row, const uint8_t* data);

class ICodec_BmpModule : public CQV_Object {
 public:
  virtual ~ICodec_BmpModule() {}
  virtual const char* GetLastError() = 0;
  virtual CCodec_BmpContext* Start(void* client) = 0;
  virtual void Finish(CCodec_BmpContext* context) = 0;
  virtual uint32_t GetAvailableInput(CCodec_BmpContext* context, const uint8_t** next) = 0;
  virtual void Input(CCodec_BmpContext* context, const uint8_t* data, uint32_t size) = 0;
  // 1 done, 2 more data needed, 0 error. The palette holds ARGB colour words.
  virtual int32_t ReadHeader(CCodec_BmpContext* context, int32_t* width, int32_t* height, int32_t* topDown,
                             int32_t* components, int32_t* paletteEntries, const uint32_t** palette,
                             CCodec_ImageAttributes* attributes) = 0;
  virtual int32_t LoadImage(CCodec_BmpContext* context) = 0;

  CCodec_BmpInputImagePositionCallback InputImagePositionCallback = nullptr;
  CCodec_BmpReadScanlineCallback ReadScanlineCallback = nullptr;
};

// TIFF reading and writing state made by ICodec_TiffModule::CreateDecoder / CreateEncoder.
struct CCodec_TiffContext;

class ICodec_TiffModule : public CQV_Object {
 public:
  virtual ~ICodec_TiffModule() {}
  // The file stays the caller's and must outlive the context.
  virtual CCodec_TiffContext* CreateDecoder(IQV_FileRead* file) = 0;
  virtual int32_t GetFrameCount(CCodec_TiffContext* context, int32_t* count) = 0;
  // *buffer, *offsets and *byteCounts (core allocator) belong to the caller.
  virtual int32_t ReadRawData(CCodec_TiffContext* context, int32_t frame, uint8_t** buffer,
                              uint32_t* size) = 0;
  virtual int32_t GetStripInfo(CCodec_TiffContext* context, int32_t frame, uint32_t* count,
                               uint64_t** offsets, uint64_t** byteCounts) = 0;
  virtual int32_t LoadFrameInfo(CCodec_TiffContext* context, int32_t frame, int32_t* width, int32_t* height,
                                int32_t* components, int32_t* bitsPerComponent,
                                CCodec_ImageAttributes* attributes) = 0;
  // Into the frame last given to LoadFrameInfo.
  virtual int32_t Decode(CCodec_TiffContext* context, CCodec_BitmapTarget* bitmap) = 0;
  virtual void DestroyDecoder(CCodec_TiffContext* context) = 0;
  // attributes: one per bitmap, or null.
  virtual int32_t Encode(IQV_FileStream* file, const CCodec_BitmapView* const* bitmaps, int32_t count,
                         const CCodec_ImageAttributes* const* attributes) = 0;
  virtual CCodec_TiffContext* CreateEncoder(IQV_FileStream* file, int32_t frameCount) = 0;
  virtual int32_t EncodeFrame(CCodec_TiffContext* context, const CCodec_BitmapView* bitmap,
                              const CCodec_ImageAttributes* attributes) = 0;
  virtual void DestroyEncoder(CCodec_TiffContext* context) = 0;
  // *value gets the tag's first value as an unsigned integer.
  virtual int32_t GetTag(CCodec_TiffContext* context, int32_t frame, uint32_t tag, uint32_t* value) = 0;
};
