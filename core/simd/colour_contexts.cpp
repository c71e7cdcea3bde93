/*
 * Composes rows of colour pixels onto a destination in place. InitContext checks the blend type
 * and pixel sizes and works out the scratch space; then, for each row, Load records the pointers
 * (converting the colours first where the class has a transform), CompositeScanline hands them to
 * the shared kernel and Store closes the row. Without a successful Load the other two return 0.
 * The dispatcher does no pixel work: it forwards its calls to the inner context it owns.
 */
#include "core/simd/colour_contexts.h"

#include "core/graphics/colour_transform.h"

namespace {

bool ColourBytes(int32_t bpp) {
  return bpp == 3 || bpp == 4;
}

// The blend types a class has a kernel for; any other falls back to the scalar rows, which know
// the forms numbered 12 and 13 as well.
bool KernelFor(uint32_t shape, int32_t blendType) {
  if (shape & kSimdNonSeparable) return blendType >= 21 && blendType <= 24;
  return blendType >= -1 && blendType <= 11;
}

}  // namespace

int32_t CQVHAL_SIMDComp_ColourContext::InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel,
                                                   int32_t destBytesPerPixel,
                                                   CCodec_IccTransform* transform) {
  // Replaced before the check below, so a class without blending accepts any type: 12 becomes -1
  // and passes.
  if (m_Shape & kSimdNoBlend) blendType = -1;
  if (!KernelFor(m_Shape, blendType)) return 0;
  // Sources these classes read as 4-byte pixels whatever the caller says.
  const bool srcIsArgb =
      (m_Shape & kSimdTransform) || ((m_Shape & kSimdRgbOrder) && (m_Shape & kSimdSrcAlpha));
  // Has to precede the check below: a caller's 3 is overridden, and the row is read at 4 bytes a
  // pixel.
  if (srcIsArgb) srcBytesPerPixel = 4;
  if (!ColourBytes(srcBytesPerPixel) || !ColourBytes(destBytesPerPixel)) return 0;
  // A destination in R, G, B order with alpha keeps it in the fourth byte.
  if ((m_Shape & kSimdRgbOrder) && (m_Shape & kSimdDestAlpha) && destBytesPerPixel != 4) return 0;
  uint64_t scratch = kSimdColourTailBytes;
  if (m_Shape & kSimdTransform) {
    // The row converts through the ICC module, which must be there to run it.
    m_pTransform = EffectiveTransform(transform);
    if (!m_pTransform) return 0;
    // Load lays out three planes behind the tail bytes: 3 bytes a pixel packed, 3 converted plus a
    // gap of 4, and 1 of alpha. A width of 100 adds 704 bytes. Change this sum and Load's offsets
    // together.
    scratch += 7 * uint64_t(width) + 4;
  }
  m_bWide = SimdWideKernelsAvailable();
  return InitShape(blendType, width, srcBytesPerPixel, destBytesPerPixel, scratch);
}

int32_t CQVHAL_SIMDComp_ColourContext::Load(const uint8_t* srcScan, uint8_t* destScan,
                                            const uint8_t* clipScan, uint8_t* destExtraAlpha,
                                            const uint8_t* srcExtraAlpha) {
  // Cleared first, so that a refused row cannot leave the previous row's pointers to be composed
  // or stored.
  m_bLoaded = 0;
  if (!srcScan || !destScan || !m_pScratch) return 0;
  const bool srcAlpha = m_Shape & kSimdSrcAlpha, destAlpha = m_Shape & kSimdDestAlpha;
  // A 3-byte row with alpha brings its alpha plane.
  if (srcAlpha && m_SrcBytesPerPixel == 3 && !(m_Shape & kSimdTransform) && !srcExtraAlpha) return 0;
  if (destAlpha && m_DestBytesPerPixel == 3 && !destExtraAlpha) return 0;
  // Null in slot 0 or 1 tells CompositeScanline that the alpha, if the shape has one, lies in the
  // pixel; a plane passed with a 4-byte row is ignored.
  m_pRows[0] = destAlpha && m_DestBytesPerPixel == 3 ? destExtraAlpha : nullptr;
  m_pRows[1] = srcAlpha && m_SrcBytesPerPixel == 3 ? const_cast<uint8_t*>(srcExtraAlpha) : nullptr;
  m_pRows[2] = destScan;
  m_pRows[3] = const_cast<uint8_t*>(srcScan);
  // A class without clipping can still be handed a clip through SetScanlinesDestAlpha; null here
  // gives it full coverage.
  m_pRows[4] = (m_Shape & kSimdNoClip) ? nullptr : const_cast<uint8_t*>(clipScan);
  if (m_Shape & kSimdTransform) {
    // The colours of the whole row in one call, packed to the 3 bytes a pixel the transform
    // takes; the alpha goes to a plane of its own.
    const int32_t width = m_Width;
    // Starts behind the tail bytes, which the kernel needs for a partial last step while it still
    // reads the converted row.
    uint8_t* packed = m_pScratch + kSimdColourTailBytes;
    uint8_t* converted = packed + 3 * size_t(width);
    uint8_t* alpha = converted + 3 * size_t(width) + 4;
    for (int32_t x = 0; x < width; ++x) {
      packed[3 * x] = srcScan[4 * x];
      packed[3 * x + 1] = srcScan[4 * x + 1];
      packed[3 * x + 2] = srcScan[4 * x + 2];
      alpha[x] = srcScan[4 * x + 3];
    }
    TranslatePixels(m_pTransform, converted, packed, width);
    m_pRows[1] = alpha;
    m_pRows[3] = converted;
  }
  m_bLoaded = 1;
  return 1;
}

int32_t CQVHAL_SIMDComp_ColourContext::CompositeScanline() {
  if (!m_bLoaded) return 0;
  CQV_SimdColourRow row;
  const bool transformed = m_Shape & kSimdTransform;
  row.src = m_pRows[3];
  row.srcBpp = transformed ? 3 : m_SrcBytesPerPixel;
  row.srcAlpha = m_pRows[1];
  row.srcAlphaAt = !(m_Shape & kSimdSrcAlpha) ? kSimdAlphaNone
                   : row.srcAlpha             ? kSimdAlphaInPlane
                                              : kSimdAlphaInPixel;
  row.clip = m_pRows[4];
  row.dest = m_pRows[2];
  row.destBpp = m_DestBytesPerPixel;
  row.destAlpha = m_pRows[0];
  row.destAlphaAt = !(m_Shape & kSimdDestAlpha) ? kSimdAlphaNone
                    : row.destAlpha             ? kSimdAlphaInPlane
                                                : kSimdAlphaInPixel;
  row.blendType = m_BlendType;
  row.rgbOrder = (m_Shape & kSimdRgbOrder) != 0;
  row.width = m_Width;
  row.wide = m_bWide;
  row.blendUnweighted = 0;
  // Works on the destination directly and leaves m_bLoaded set, so a second call before Store
  // composes the source onto its own result.
  ComposeSimdColourRow(row, m_pScratch);
  return 1;
}

// The kernel composed the row where it lies; the store only closes the row.
int32_t CQVHAL_SIMDComp_ColourContext::Store(uint8_t* destScan) {
  // Expects the pointer given to Load. Any other yields 0, yet the row is closed all the same and
  // the pixels already composed stay.
  const int32_t stored = m_bLoaded && destScan == m_pRows[2];
  m_bLoaded = 0;
  return stored;
}

CQVHAL_SIMDComp_Dispatcher::~CQVHAL_SIMDComp_Dispatcher() {
  delete m_pInner;
  m_pInner = nullptr;
}

// The inner context was chosen by the blend type at creation, so the type given here must be of
// the same family: a separable inner class refuses 21 and this returns 0.
int32_t CQVHAL_SIMDComp_Dispatcher::InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel,
                                                int32_t destBytesPerPixel, CCodec_IccTransform* transform) {
  m_BlendType = blendType;
  return m_pInner->InitContext(blendType, width, srcBytesPerPixel, destBytesPerPixel, transform) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::ReleaseBuffers() {
  // The qualified name calls the base version; an unqualified call would come back to this
  // override without end.
  CQVHAL_SIMDContext_Base::ReleaseBuffers();
  return m_pInner->ReleaseBuffers() != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::SetScanlinesAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip,
                                                      uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha) {
  // A colour row class answers one set-up operation and returns 0 from the others; that 0 passes
  // through to the caller.
  return m_pInner->SetScanlinesAlpha(src, dest, clip, destExtraAlpha, srcExtraAlpha) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::SetScanlinesSrcAlpha(const uint8_t* src, uint8_t* dest,
                                                         const uint8_t* clip, const uint8_t* srcExtraAlpha) {
  return m_pInner->SetScanlinesSrcAlpha(src, dest, clip, srcExtraAlpha) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::SetScanlinesDestAlpha(const uint8_t* src, uint8_t* dest,
                                                          const uint8_t* clip, uint8_t* destExtraAlpha) {
  return m_pInner->SetScanlinesDestAlpha(src, dest, clip, destExtraAlpha) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::SetScanlines(const uint8_t* src, uint8_t* dest, const uint8_t* clip) {
  return m_pInner->SetScanlines(src, dest, clip) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::SetScanlinesNoClip(const uint8_t* src, uint8_t* dest,
                                                       int32_t pixelCount) {
  // The colour row classes ignore pixelCount and compose the width set by InitContext.
  return m_pInner->SetScanlinesNoClip(src, dest, pixelCount) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::StoreScanlineAlpha(uint8_t* dest, uint8_t* destExtraAlpha) {
  return m_pInner->StoreScanlineAlpha(dest, destExtraAlpha) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::StoreScanline(uint8_t* dest) {
  return m_pInner->StoreScanline(dest) != 0;
}

int32_t CQVHAL_SIMDComp_Dispatcher::CompositeScanline() {
  return m_pInner->CompositeScanline() != 0;
}
