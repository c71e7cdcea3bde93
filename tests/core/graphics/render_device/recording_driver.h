// A driver that draws nothing and writes down what the render device asks of it, answering as
// each test sets it up: how the device's shortcuts and fallbacks reach the driver can be seen
// without a rasterizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/graphics/device/render_device_driver.h"
#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"

// Each recorded drawing call appends one entry to m_Calls in the order the device makes it,
// refused calls included, and then returns the answer a test has set. Clip, clip box, stretch and
// transform calls leave no entry. A call fills just the fields it has arguments for and the rest
// keep their defaults, so a test has to check what before it reads the others. Arguments passed by
// pointer are copied, which lets an entry be read after the caller's path, matrix or rectangle is
// gone.
struct RecordedCall {
  std::string what;
  std::vector<CQV_PathPoint> points;
  bool hasMatrix = false;
  CQV_Matrix matrix;
  bool hasGraphState = false;
  float lineWidth = 0;
  uint32_t fillColor = 0;
  uint32_t strokeColor = 0;
  uint32_t fillMode = 0;
  uint32_t alphaFlag = 0;
  int32_t blendType = 0;
  CQV_Rect rect;
  float line[4] = {};
  uint32_t firstPixel = 0;  // WriteBitmap: the bitmap's pixel (0, 0) as B | G << 8 | R << 16
};

class RecordingDriver final : public IQV_RenderDeviceDriver {
 public:
  // Answers from the members as they stand at the moment of the query; a member changed later
  // counts only for later queries.
  int32_t QueryDeviceCaps(int32_t id) override {
    switch (id) {
      case kDeviceCapsClass:
        return kDeviceClassBitmap;
      case kDeviceCapsWidth:
        return m_Width;
      case kDeviceCapsHeight:
        return m_Height;
      case kDeviceCapsBitsPerPixel:
        // Fixed whatever m_Caps holds, so a test that varies the bitmap format does it through the
        // caps alone.
        return 24;
      case kDeviceCapsRenderCaps:
        return int32_t(m_Caps);
      default:
        return 0;
    }
  }
  void SaveClipState() override {}
  void RestoreClipState(bool) override {}
  bool ClipToFilledPath(const CQV_PathData*, const CQV_Matrix*, uint32_t) override { return true; }
  bool DrawPath(const CQV_PathData* path, const CQV_Matrix* matrix, const CQV_GraphStateData* graphState,
                uint32_t fillColor, uint32_t strokeColor, uint32_t fillMode, uint32_t alphaFlag,
                CCodec_IccTransform*, int32_t blendType) override {
    RecordedCall call;
    call.what = "DrawPath";
    // The points are stored as passed, before the matrix is applied. The path must not be null.
    call.points.assign(path->GetPoints(), path->GetPoints() + path->GetPointCount());
    // Tells a null matrix from an identity one, which the matrix field alone could not.
    call.hasMatrix = matrix != nullptr;
    if (matrix) call.matrix = *matrix;
    call.hasGraphState = graphState != nullptr;
    // A width of 0 can mean a hairline or no graph state at all; hasGraphState tells them apart.
    if (graphState) call.lineWidth = graphState->m_LineWidth;
    call.fillColor = fillColor;
    call.strokeColor = strokeColor;
    call.fillMode = fillMode;
    call.alphaFlag = alphaFlag;
    call.blendType = blendType;
    m_Calls.push_back(call);
    return m_DrawPathAnswer;
  }
  bool FillRect(const CQV_Rect* rect, uint32_t color, uint32_t alphaFlag, CCodec_IccTransform*,
                int32_t blendType) override {
    RecordedCall call;
    call.what = "FillRect";
    if (rect) call.rect = *rect;
    call.fillColor = color;
    call.alphaFlag = alphaFlag;
    call.blendType = blendType;
    m_Calls.push_back(call);
    return m_FillRectAnswer;
  }
  // The line's colour is stored in fillColor and the blend type is dropped. With the default
  // refusal one line can leave two entries, this one and the DrawPath that replaces it.
  bool DrawThinLine(float x1, float y1, float x2, float y2, uint32_t color, uint32_t alphaFlag,
                    CCodec_IccTransform*, int32_t) override {
    RecordedCall call;
    call.what = "DrawThinLine";
    call.line[0] = x1, call.line[1] = y1, call.line[2] = x2, call.line[3] = y2;
    call.fillColor = color;
    call.alphaFlag = alphaFlag;
    m_Calls.push_back(call);
    return m_ThinLineAnswer;
  }
  // Covers the whole device whatever was clipped before, because the clip calls above keep no
  // state.
  bool GetClipBox(CQV_Rect* box) override {
    *box = CQV_Rect(0, 0, m_Width, m_Height);
    return true;
  }
  // The device reads back as white.
  bool ReadBitmap(CQV_DIBitmap* bitmap, int32_t left, int32_t top, CCodec_IccTransform*, int32_t) override {
    RecordedCall call;
    call.what = "ReadBitmap";
    // The size comes from the bitmap: one of 4 x 2 pixels read at (5, 6) is recorded as 5, 6, 9,
    // 8.
    call.rect = CQV_Rect(left, top, left + bitmap->m_Width, top + bitmap->m_Height);
    m_Calls.push_back(call);
    bitmap->Clear(0xFFFFFFFF);
    return true;
  }
  bool WriteBitmap(const CQV_DIBSource* bitmap, uint32_t, const CQV_Rect& srcRect, int32_t left, int32_t top,
                   int32_t blendType, int32_t, uint32_t alphaFlag, CCodec_IccTransform*) override {
    RecordedCall call;
    call.what = "WriteBitmap";
    // The destination rectangle: the size of srcRect moved to left, top. Where srcRect starts
    // inside the bitmap is not recorded.
    call.rect = CQV_Rect(left, top, left + srcRect.right - srcRect.left, top + srcRect.bottom - srcRect.top);
    call.blendType = blendType;
    call.alphaFlag = alphaFlag;
    const uint8_t* pixel = bitmap->GetScanline(0);
    // Reads three bytes, so the bitmap needs at least 24 bits per pixel and one row.
    call.firstPixel = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    m_Calls.push_back(call);
    return true;
  }
  bool StretchBitmap(const CQV_DIBSource*, uint32_t, int32_t, int32_t, int32_t, int32_t, const CQV_Rect&,
                     uint32_t, uint32_t, CCodec_IccTransform*, int32_t) override {
    return false;
  }
  bool StartBitmapTransform(const CQV_DIBSource*, int32_t, uint32_t, const CQV_Matrix*, uint32_t, void**,
                            uint32_t, CCodec_IccTransform*) override {
    return false;
  }
  int32_t ReservedSlot28(void*) override { return m_Slot28; }
  int32_t ReservedSlot32() override { return m_Slot32; }

  int32_t m_Width = 100;
  int32_t m_Height = 80;
  uint32_t m_Caps = 0x1001B1;  // what the software driver answers for a 24-bit bitmap
  bool m_DrawPathAnswer = true;
  bool m_FillRectAnswer = true;
  bool m_ThinLineAnswer = false;  // as the software driver: the device strokes lines as paths
  int32_t m_Slot28 = 1;
  int32_t m_Slot32 = 0;
  // A reference to an entry goes stale when another call is recorded or the list is cleared.
  std::vector<RecordedCall> m_Calls;
};
