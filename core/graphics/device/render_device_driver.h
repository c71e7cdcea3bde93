// IQV_RenderDeviceDriver: what a render device draws through. The render device makes the
// decisions shared by every device (shortcuts, fallbacks, groups); a driver turns paths, pixels,
// rectangles and bitmaps into device pixels and keeps the device's clip.
//
// The value words that travel with every drawing call:
// - colour word: ARGB (A in bits 24-31), or C, M, Y, K from the top byte down when the colour
//   type of the alpha flag word is non-zero;
// - alpha flag word: fill alpha in bits 0-7, colour type in bits 8-15, stroke alpha in bits
//   16-23, mask set mode in bits 24-31; with colour type 0 the alphas are the colours' own A;
// - fill mode word: the fill rule in bits 0-1 and the flags below;
// - blend type: 0 is normal blending;
// - ICC transform: a handle for the ICC module, or null.
//
// The order of the virtual functions is part of the interface: the unnamed ones hold their places
// so that every driver answers the same calls in the same order.
#pragma once

#include <cstdint>

#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

struct CCodec_IccTransform;

// Ids of QueryDeviceCaps.
enum : int32_t {
  kDeviceCapsClass = 1,
  kDeviceCapsWidth = 2,
  kDeviceCapsHeight = 3,
  kDeviceCapsBitsPerPixel = 4,
  kDeviceCapsRenderCaps = 7,
  kDeviceCapsDitherBits = 8,
};

// The device class a bitmap device answers.
constexpr int32_t kDeviceClassBitmap = 1;

// Bits of the render capabilities (QueryDeviceCaps(kDeviceCapsRenderCaps)). The Bit* ones are
// always set by the software driver; nothing in the engine reads them.
constexpr uint32_t kRenderCapReadBack = 0x1;    // ReadBitmap gives the device's pixels
constexpr uint32_t kRenderCapPathAlpha = 0x10;  // paths and thin lines may carry alpha
constexpr uint32_t kRenderCapBit20 = 0x20;
constexpr uint32_t kRenderCapAlphaOutput = 0x40;  // the device keeps an alpha channel
constexpr uint32_t kRenderCapBit80 = 0x80;
constexpr uint32_t kRenderCapBit100 = 0x100;
constexpr uint32_t kRenderCapCmykOutput = 0x200;
constexpr uint32_t kRenderCapMask1Output = 0x400;  // the device is a 1-bit mask
constexpr uint32_t kRenderCapMask8Output = 0x800;  // the device is an 8-bit mask
constexpr uint32_t kRenderCapBit100000 = 0x100000;

// Alpha flag word.
constexpr uint32_t kAlphaFlagFillAlphaMask = 0xFF;
constexpr uint32_t kAlphaFlagColorTypeShift = 8;
constexpr uint32_t kAlphaFlagStrokeAlphaShift = 16;
constexpr uint32_t kAlphaFlagMaskSetModeShift = 24;

inline uint32_t MakeAlphaFlag(uint32_t colorType, uint32_t fillAlpha, uint32_t strokeAlpha) {
  return (colorType & 0xFF) << kAlphaFlagColorTypeShift | (fillAlpha & 0xFF) |
         (strokeAlpha & 0xFF) << kAlphaFlagStrokeAlphaShift;
}
inline uint32_t AlphaFlagColorType(uint32_t alphaFlag) {
  return (alphaFlag >> kAlphaFlagColorTypeShift) & 0xFF;
}
inline uint32_t AlphaFlagFillAlpha(uint32_t alphaFlag) {
  return alphaFlag & kAlphaFlagFillAlphaMask;
}
inline uint32_t AlphaFlagStrokeAlpha(uint32_t alphaFlag) {
  return (alphaFlag >> kAlphaFlagStrokeAlphaShift) & 0xFF;
}
inline uint32_t AlphaFlagMaskSetMode(uint32_t alphaFlag) {
  return (alphaFlag >> kAlphaFlagMaskSetModeShift) & 0xFF;
}
// The fill and stroke alphas in effect: the alpha flag word's bytes with a colour type, else the
// colours' own A.
inline uint32_t FillAlphaOf(uint32_t fillColor, uint32_t alphaFlag) {
  return AlphaFlagColorType(alphaFlag) ? AlphaFlagFillAlpha(alphaFlag) : fillColor >> 24;
}
inline uint32_t StrokeAlphaOf(uint32_t strokeColor, uint32_t alphaFlag) {
  return AlphaFlagColorType(alphaFlag) ? AlphaFlagStrokeAlpha(alphaFlag) : strokeColor >> 24;
}

// Fill mode word. The driver reads the fill rule, full cover, device-space stroke and no
// anti-aliasing; the other flags are the render device's.
constexpr uint32_t kFillRuleMask = 0x3;
constexpr uint32_t kFillRuleNone = 0;
constexpr uint32_t kFillRuleEvenOdd = 1;  // 3 is even-odd as well
constexpr uint32_t kFillRuleWinding = 2;
constexpr uint32_t kFillFullCover = 0x4;
constexpr uint32_t kFillNoRectShortcut = 0x8;
constexpr uint32_t kFillStrokeGroup = 0x10;
constexpr uint32_t kFillNoZeroAreaHairline = 0x80;
constexpr uint32_t kFillStrokeInDevice = 0x100;
constexpr uint32_t kFillNoAntiAlias = 0x200;
constexpr uint32_t kFillNoStrokeGroup = 0x400;

constexpr int32_t kBlendTypeNormal = 0;

class IQV_RenderDeviceDriver : public CQV_Object {
 public:
  virtual ~IQV_RenderDeviceDriver() {}
  virtual void ReservedSlot1() {}
  virtual void ReservedSlot2() {}
  virtual int32_t QueryDeviceCaps(int32_t capsId) = 0;
  virtual CQV_Matrix GetDeviceMatrix() { return CQV_Matrix(1, 0, 0, 1, 0, 0); }
  virtual int32_t ReservedSlot5() { return 0; }
  virtual int32_t ReservedSlot6() { return 1; }
  virtual void ReservedSlot7() {}
  virtual void ReservedSlot8() {}

  virtual void SaveClipState() = 0;
  // keepSaved: the saved clip stays on the stack and a copy of it becomes current.
  virtual void RestoreClipState(bool keepSaved) = 0;
  virtual bool ClipToFilledPath(const CQV_PathData* path, const CQV_Matrix* matrix, uint32_t fillMode) = 0;
  virtual bool ClipToStrokedPath(const CQV_PathData* /*path*/, const CQV_Matrix* /*matrix*/,
                                 const CQV_GraphStateData* /*graphState*/) {
    return false;
  }
  // matrix maps path coordinates to device pixels; null is the identity. Without a graph state
  // nothing is stroked.
  virtual bool DrawPath(const CQV_PathData* path, const CQV_Matrix* matrix,
                        const CQV_GraphStateData* graphState, uint32_t fillColor, uint32_t strokeColor,
                        uint32_t fillMode, uint32_t alphaFlag, CCodec_IccTransform* iccTransform,
                        int32_t blendType) = 0;
  virtual bool SetPixel(int32_t /*x*/, int32_t /*y*/, uint32_t /*color*/, uint32_t /*alphaFlag*/,
                        CCodec_IccTransform* /*iccTransform*/) {
    return false;
  }
  // A null rectangle fills the whole clip box.
  virtual bool FillRect(const CQV_Rect* /*rect*/, uint32_t /*color*/, uint32_t /*alphaFlag*/,
                        CCodec_IccTransform* /*iccTransform*/, int32_t /*blendType*/) {
    return false;
  }
  // False: the render device strokes the line as a path.
  virtual bool DrawThinLine(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, uint32_t /*color*/,
                            uint32_t /*alphaFlag*/, CCodec_IccTransform* /*iccTransform*/,
                            int32_t /*blendType*/) {
    return false;
  }
  virtual bool GetClipBox(CQV_Rect* box) = 0;
  // The clip's mask while the clip is a mask; the clip keeps it.
  virtual CQV_DIBitmap* GetClipMask() { return nullptr; }
  // Copies device pixels from (left, top) into the bitmap; deviceEdge reads the device bitmap
  // itself, without the backdrop.
  virtual bool ReadBitmap(CQV_DIBitmap* /*bitmap*/, int32_t /*left*/, int32_t /*top*/,
                          CCodec_IccTransform* /*iccTransform*/, int32_t /*deviceEdge*/) {
    return false;
  }
  virtual CQV_DIBitmap* GetBackdrop() { return nullptr; }
  // Composites srcRect of the bitmap at (left, top); a mask bitmap is painted in color.
  virtual bool WriteBitmap(const CQV_DIBSource* bitmap, uint32_t color, const CQV_Rect& srcRect, int32_t left,
                           int32_t top, int32_t blendType, int32_t unused, uint32_t alphaFlag,
                           CCodec_IccTransform* iccTransform) = 0;
  virtual bool StretchBitmap(const CQV_DIBSource* bitmap, uint32_t color, int32_t destLeft, int32_t destTop,
                             int32_t destWidth, int32_t destHeight, const CQV_Rect& clipRect,
                             uint32_t stretchFlags, uint32_t alphaFlag, CCodec_IccTransform* iccTransform,
                             int32_t blendType) = 0;
  // Starts drawing the bitmap's unit square mapped by matrix; *handle receives what Continue and
  // Cancel take.
  virtual bool StartBitmapTransform(const CQV_DIBSource* bitmap, int32_t bitmapAlpha, uint32_t color,
                                    const CQV_Matrix* matrix, uint32_t renderFlags, void** handle,
                                    uint32_t alphaFlag, CCodec_IccTransform* iccTransform) = 0;
  // True while it must be called again.
  virtual bool ContinueBitmapTransform(void* /*handle*/, IQV_PauseMonitor* /*pause*/) { return false; }
  virtual void CancelBitmapTransform(void* /*handle*/) {}
  virtual int32_t ReservedSlot26() { return 0; }
  virtual int32_t ReservedSlot27() { return 0; }
  // The render device asks with null; the software driver answers 1, which lets the render device
  // snap lines and zero-area shapes to pixel centres.
  virtual int32_t ReservedSlot28(void* /*context*/) { return 0; }
  virtual void ReservedSlot29() {}
  // Drops the clip and every saved clip; the saved entries stay as "no clip".
  virtual void ResetClipState() {}
  // Non-zero: a clip path that is a rectangle at fractional coordinates is not snapped to pixels.
  virtual void SetExactClipPaths(int32_t /*exact*/) {}
  // Read by the render device beside slot 28 before its thin-rectangle and line shortcuts.
  virtual int32_t ReservedSlot32() { return 0; }
  virtual int32_t ReservedSlot33() { return 0; }
};
