// The push decoder of GIF87a and GIF89a files: the header, a walk over the whole file that
// records every frame and where its image data starts, and the rows of one frame at a time,
// handed to the module's callbacks.
#pragma once

#include <cstdint>

#include "core/codec/gif_lzw_decoder.h"
#include "core/codec/push_input.h"
#include "core/runtime/engine_object.h"

struct CCodec_ImageAttributes;
class CCodec_GifModule;

// m_TransparentIndex counts only when bit 0 of m_Flags is set.
struct CCodec_GifControl {
  uint8_t m_Flags;
  uint16_t m_Delay;
  uint8_t m_TransparentIndex;
};

struct CCodec_GifFrame {
  // When this is 0, m_Control may still hold the values of an earlier control and must be ignored.
  int32_t m_bHasControl;
  CCodec_GifControl m_Control;
  uint8_t* m_pLocalPalette;  // the client's buffer, or null
  int32_t m_LocalEntries;
  uint16_t m_Left, m_Top, m_Width, m_Height;
  uint8_t m_Flags;
  uint8_t m_CodeSize;
  // Where input has to resume for this frame: the length byte of its first data sub-block.
  uint32_t m_DataPosition;
  uint8_t* m_pRow;
  // Number of the row to deliver next, not the count of rows delivered.
  int32_t m_Row;
};

struct CCodec_GifPlainText {
  uint8_t m_Header[13];
  int32_t m_bHasControl;
  CCodec_GifControl m_Control;
  uint8_t* m_pText;
  uint32_t m_TextSize;
};

class CCodec_GifDecoder : public CQV_Object {
 public:
  CCodec_GifDecoder(CCodec_GifModule* module, void* client, char* errorText);
  ~CCodec_GifDecoder();
  CCodec_GifDecoder(const CCodec_GifDecoder&) = delete;
  CCodec_GifDecoder& operator=(const CCodec_GifDecoder&) = delete;

  // 1 done, 2 more data needed, 0 error.
  int32_t ReadHeader();
  int32_t LoadFrameInfo(int32_t* frameCount);
  int32_t LoadFrame(int32_t frame, CCodec_ImageAttributes* attributes);
  uint32_t FrameHasTransparency(int32_t frame) const;

  // Public so that the module can feed it and report what is left unread.
  CCodec_PushInput m_Input;
  uint16_t m_ScreenWidth = 0;
  uint16_t m_ScreenHeight = 0;
  uint8_t* m_pGlobalPalette = nullptr;
  int32_t m_GlobalEntries = 0;
  uint8_t m_BackgroundIndex = 0;

 private:
  // Each state names the item expected next in the input, so a call that ran short can pick up
  // from the state alone.
  enum State : int32_t {
    kHeader,
    kNextBlock,
    kExtensionLabel,
    kComment,
    kControl,
    kPlainText,
    kPlainTextData,
    kSkipSubBlocks,
    kImageDescriptor,
    kSkipImageData,
    kTrailer,
  };
  int32_t Fail(const char* message);
  int32_t NeedData();
  bool AppendFrame(CCodec_GifFrame* frame);
  int32_t ReadImageDescriptor();
  int32_t DecodeFrameData(CCodec_GifFrame* frame);
  void DeliverRow(CCodec_GifFrame* frame);
  void FinishFrame(CCodec_GifFrame* frame);
  void FillAttributes(const CCodec_GifFrame* frame, CCodec_ImageAttributes* attributes) const;

  CCodec_GifModule* m_pModule;
  void* m_pClient;
  char* m_pErrorText;
  State m_State = kHeader;
  uint8_t m_SortFlag = 0;
  uint8_t m_ColorResolution = 0;
  uint8_t m_PixelAspect = 0;
  // Set by a control extension, cleared when a frame or a plain text takes the control over.
  int32_t m_bPendingControl = 0;
  CCodec_GifControl m_PendingControl = {};
  uint8_t* m_pComment = nullptr;
  // Bytes collected from the latest comment extension.
  uint32_t m_CommentSize = 0;
  CCodec_GifFrame** m_pFrames = nullptr;
  int32_t m_FrameCount = 0;
  int32_t m_FrameCapacity = 0;
  CCodec_GifPlainText** m_pPlainTexts = nullptr;
  int32_t m_PlainTextCount = 0;
  CCodec_GifLzwDecoder* m_pLzw = nullptr;
  // Index of the frame whose decoding is under way, or -1.
  int32_t m_DecodingFrame = -1;
  int32_t m_Pass = 0;
  int32_t m_RowsDone = 0;
  // Bytes already decoded into the current row, kept between calls.
  uint32_t m_Column = 0;
};
