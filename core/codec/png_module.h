// PNG on libpng: a decoder with random row access and whole-image reading, encoding of
// bitmaps, and the incremental decoding that reports the header and rows to the client's
// callbacks. No libpng error unwinds through the program: each entry into the library runs
// under the structure's jump buffer, and the error handler copies the message into the
// module's error text before it jumps back.
#pragma once

#include "core/codec/codec_interfaces.h"

// Declares a decoder that carries its own libpng structures, geometry and transformation choices,
// and a module that creates decoders, encodes bitmaps and drives incremental decoding. The setters
// defined here only record a choice, and the geometry getters answer from cached fields, so
// neither enters libpng. The module holds one error text, which decoders write through a pointer
// they are given. For incremental decoding, Start returns the context that Input and Finish take.
// The library's structures are only forward declared, as pointers to them are all this header
// needs.
struct png_struct_def;
struct png_info_def;

class CCodec_PngDecoder : public ICodec_PngDecoder {
 public:
  CCodec_PngDecoder(IQV_FileRead* file, bool ownsFile, char* errorText);
  ~CCodec_PngDecoder() override;
  // The object holds raw pointers to its file, structures and image, so a copy would share them
  // with the original.
  CCodec_PngDecoder(const CCodec_PngDecoder&) = delete;
  CCodec_PngDecoder& operator=(const CCodec_PngDecoder&) = delete;

  bool Open(CCodec_ImageAttributes* attributes);

  int32_t ReadScanline(int32_t pass, int32_t line, uint8_t* destination) override;
  uint8_t* ReadWholeImage() override;
  int32_t GetPassCount() override { return m_Passes; }
  int32_t GetWidth() override { return m_Width; }
  int32_t GetHeight() override { return m_Height; }
  int32_t GetChannels() override { return m_Channels; }
  int32_t GetBitDepth() override { return m_BitDepth; }
  int32_t GetRowBytes() override { return m_RowBytes; }
  int32_t GetColorType() override { return m_ColorType; }
  void SetGamma(double screenGamma) override { m_ScreenGamma = screenGamma; }
  // The switches keep the integer as given, not reduced to 0 or 1: test them for nonzero, since a
  // caller may pass 2 for on.
  void SetStrip16(int32_t on) override { m_bStrip16 = on; }
  void SetStripAlpha(int32_t on) override { m_bStripAlpha = on; }
  void SetExpandGray(int32_t on) override { m_bExpandGray = on; }
  void SetPaletteToRgb(int32_t on) override { m_bPaletteToRgb = on; }
  void SetExpand(int32_t on) override { m_bExpand = on; }
  void SetBgr(int32_t on) override { m_bBgr = on; }
  void SetSwapAlpha(int32_t on) override { m_bSwapAlpha = on; }
  void SetInvertAlpha(int32_t on) override { m_bInvertAlpha = on; }
  void SetFiller(int32_t flags, uint32_t value) override;
  void SetTrnsToAlpha(int32_t on) override { m_bTrnsToAlpha = on; }
  void SetBackground(uint32_t packed) override;
  int32_t ApplyTransformations() override;
  void GetPalette(const uint8_t** entries, int32_t* count) override;
  void GetTransparency(const uint8_t** alpha, int32_t* count, CCodec_PngColor* color) override;

  // The read function's block read at the running offset.
  bool ReadAt(uint8_t* data, size_t length);
  // Starting at 8 makes the first block read skip the eight bytes of the PNG signature.
  uint32_t m_ReadOffset = 8;

 private:
  bool CreateStructures(CCodec_ImageAttributes* attributes);
  void DestroyStructures();
  void ReadGeometry();
  bool Restart();
  int32_t Fail(const char* message);

  // This field and the next two have no default value, so the constructor has to set them.
  IQV_FileRead* m_pFile;
  bool m_bOwnsFile;
  // No length travels with this pointer; whoever writes through it must keep to the 256 characters
  // of the module's array, terminator included.
  char* m_pErrorText;
  png_struct_def* m_pPng = nullptr;
  png_info_def* m_pInfo = nullptr;
  // PNG limits width and height to 2^31 - 1, so both fit a signed 32-bit field. All six read as 0
  // until the header has been taken in.
  int32_t m_Width = 0, m_Height = 0, m_Channels = 0, m_ColorType = 0, m_BitDepth = 0, m_RowBytes = 0;
  int32_t m_Passes = 1;
  // Starts at -1, which no real count of rows can equal, so it differs from zero rows read.
  int64_t m_RowsRead = -1;
  int32_t m_bStarted = 0;
  // As a member, the pointer keeps its value across a jump out of libpng; a local changed after
  // setjmp could be indeterminate by then.
  uint8_t* m_pImage = nullptr;
  double m_ScreenGamma = 0;  // 0: no gamma correction unless SetGamma asks for one
  int32_t m_bStrip16 = 0, m_bStripAlpha = 0, m_bExpandGray = 0, m_bPaletteToRgb = 0, m_bExpand = 0;
  int32_t m_bBgr = 0, m_bSwapAlpha = 0, m_bInvertAlpha = 0, m_bTrnsToAlpha = 0;
  // The switch is separate from the value because 0 is itself a usable filler.
  int32_t m_bFiller = 0, m_FillerFlags = 0;
  uint32_t m_FillerValue = 0;
  // Likewise, a packed colour of 0 can be asked for, so the value alone can't tell whether a
  // background was set.
  int32_t m_bBackground = 0;
  uint32_t m_Background = 0;
};

class CCodec_PngModule : public ICodec_PngModule {
 public:
  // Terminating the first character is enough for GetLastError to return an empty string before
  // any failure; the rest of the array stays uninitialized.
  CCodec_PngModule() { m_ErrorText[0] = 0; }
  ~CCodec_PngModule() override {}
  ICodec_PngDecoder* CreateDecoder(IQV_FileRead* file, int32_t ownsFile,
                                   CCodec_ImageAttributes* attributes) override;
  ICodec_PngDecoder* CreateDecoder(const uint8_t* data, uint32_t size,
                                   CCodec_ImageAttributes* attributes) override;
  ICodec_PngDecoder* CreateDecoder(const WCHAR* fileName, CCodec_ImageAttributes* attributes) override;
  ICodec_PngDecoder* CreateDecoder(const char* fileName, CCodec_ImageAttributes* attributes) override;
  int32_t Encode(const CCodec_BitmapView* bitmap, IQV_StreamWrite* stream, int32_t interlace,
                 int32_t releaseStream, const CCodec_ImageAttributes* attributes) override;
  int32_t Encode(const CCodec_BitmapView* bitmap, uint8_t** out, uint32_t* outSize, int32_t interlace,
                 const CCodec_ImageAttributes* attributes) override;
  int32_t Encode(const CCodec_BitmapView* bitmap, const WCHAR* fileName, int32_t interlace,
                 const CCodec_ImageAttributes* attributes) override;
  int32_t Encode(const CCodec_BitmapView* bitmap, const char* fileName, int32_t interlace,
                 const CCodec_ImageAttributes* attributes) override;
  // Returns the live buffer, not a copy: a later error replaces the text, and the pointer is valid
  // only as long as the module.
  const char* GetLastError() override { return m_ErrorText; }
  CCodec_PngContext* Start(void* client) override;
  void Finish(CCodec_PngContext* context) override;
  int32_t Input(CCodec_PngContext* context, const uint8_t* data, uint32_t size,
                CCodec_ImageAttributes* attributes) override;

  char m_ErrorText[256];
};
