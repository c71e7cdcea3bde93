/*
 * Makes the vector row contexts, drives pixel rows through them and tells which vector
 * instructions the processor offers. CreateSIMDContext picks a creator by type id and has
 * InitContext size the object; from then on a row driver runs a set-up operation,
 * CompositeScanline and a store for each row. CompositeScanline takes no arguments, so whatever
 * the set-up was given has to be held in the context: the three steps must run in that order, and
 * one context cannot serve two rows at once. The factory does not probe the processor itself, so a
 * caller has to ask IsSimdLevelAtLeast before relying on the kernels.
 */
#include "core/simd/simd_context.h"

#include <cpuid.h>

#include "core/runtime/memory_manager.h"
#include "core/runtime/vector_switch.h"
#include "core/simd/colour_contexts.h"
#include "platform/win32/process_api.h"

// The interface answers 0 for every operation a class leaves alone.
int32_t CQVHAL_SIMDContext::InitContext(int32_t, int32_t, int32_t, int32_t, CCodec_IccTransform*) {
  // A class that does not override InitContext can never leave CreateSIMDContext, which takes this
  // 0 as a refusal and deletes the object.
  return 0;
}
// Unlike the other defaults this one answers 1: a class that holds no buffers has nothing that
// could fail to be released.
int32_t CQVHAL_SIMDContext::ReleaseBuffers() {
  return 1;
}
int32_t CQVHAL_SIMDContext::SetRectScanline(const uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, int32_t) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetupReservedA() {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetMaskScanlines(const uint8_t*, uint8_t*, const uint8_t*, uint8_t*, int32_t,
                                             int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetPaletteScanlinesAlpha(const uint8_t*, uint8_t*, const uint8_t*, uint8_t*,
                                                     const uint8_t*, const uint32_t*, int32_t) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetGrayPaletteScanlines(const uint8_t*, uint8_t*, const uint8_t*, uint8_t*,
                                                    const uint8_t*, const uint8_t*, int32_t) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetPaletteScanlines(const uint8_t*, uint8_t*, const uint8_t*, const uint32_t*,
                                                int32_t) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetScanlinesAlpha(const uint8_t*, uint8_t*, const uint8_t*, uint8_t*,
                                              const uint8_t*) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetScanlinesSrcAlpha(const uint8_t*, uint8_t*, const uint8_t*, const uint8_t*) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetScanlinesDestAlpha(const uint8_t*, uint8_t*, const uint8_t*, uint8_t*) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetScanlines(const uint8_t*, uint8_t*, const uint8_t*) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetupReservedB() {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetScanlinesNoClip(const uint8_t*, uint8_t*, int32_t) {
  return 0;
}
int32_t CQVHAL_SIMDContext::SetDestScanlines(uint8_t*, const uint8_t*, const uint8_t*) {
  return 0;
}
// A set-up with a destination alpha plane is closed by this store in the drivers, one without by
// StoreScanline. A class that overrides a set-up but not the store its driver calls does the whole
// composite and then still makes the driver answer 0.
int32_t CQVHAL_SIMDContext::StoreScanlineAlpha(uint8_t*, uint8_t*) {
  return 0;
}
int32_t CQVHAL_SIMDContext::StoreScanline(uint8_t*) {
  return 0;
}

// Only the pointers are set here; size, formats, blend type and parameters have no value until
// InitShape runs. The scratch pointer must be null this early because CreateSIMDContext calls
// ReleaseBuffers even when InitContext failed before allocating.
CQVHAL_SIMDContext_Base::CQVHAL_SIMDContext_Base() : m_pScratch(nullptr), m_pRows{} {}

// Covers the scratch block alone. A virtual call from here would not reach a derived class, so
// anything more that such a class owns must be freed by its own destructor or ReleaseBuffers.
CQVHAL_SIMDContext_Base::~CQVHAL_SIMDContext_Base() {
  CoreMemFree(m_pScratch, 0);
}

int32_t CQVHAL_SIMDContext_Base::ReleaseBuffers() {
  CoreMemFree(m_pScratch, 0);
  // Without this reset the destructor, which frees the same pointer, would free the block a second
  // time, as the usual end of a context is ReleaseBuffers and then delete.
  m_pScratch = nullptr;
  // Clears the row pointers with the block, so that none of them can still point into freed
  // memory.
  for (uint8_t*& row : m_pRows) row = nullptr;
  return 1;
}

// Meant to run once per context, or again after ReleaseBuffers: the scratch pointer is overwritten
// without freeing what it held. The shape is already stored when the allocation fails, so a 0
// answer does not mean the members are untouched.
int32_t CQVHAL_SIMDContext_Base::InitShape(int32_t blendType, int32_t width, int32_t srcBytesPerPixel,
                                           int32_t destBytesPerPixel, uint64_t scratchBytes) {
  // The upper bound keeps the rounding below within int32_t: 0x7FFFFFEF rounds up to 0x7FFFFFF0,
  // while 0x7FFFFFF1 would need 0x80000000. Zero and negative widths are refused as well.
  if (width < 1 || width > 0x7FFFFFEF) return 0;
  m_BlendType = blendType;
  m_Width = width;
  // Width 20 gives 16 + 16 = 32, and width 32 stays 32. Rows of the padded size let a kernel write
  // whole steps of 16 past the last real pixel.
  m_PaddedWidth = (width & 15) ? (width & ~15) + 16 : width;
  // 1 when the width needs no padding, as for 32, and 0 for 20, where a whole last step would run
  // 12 pixels beyond the row.
  m_bInPlace = (width & 15) == 0;
  m_SrcBytesPerPixel = srcBytesPerPixel;
  m_DestBytesPerPixel = destBytesPerPixel;
  for (int32_t& param : m_Params) param = 0;
  // Success without a block: m_pScratch stays as it was, null on a new context, and a class asking
  // for 0 bytes must not write through it.
  if (scratchBytes == 0) return 1;
  m_pScratch = static_cast<uint8_t*>(CoreMemAllocArray(scratchBytes, 1, kCoreMemQuietFailure));
  return m_pScratch != nullptr;
}

CQVHAL_SIMDContext* CreateSIMDContext(int32_t typeId, int32_t blendType, int32_t width,
                                      int32_t srcBytesPerPixel, int32_t destBytesPerPixel,
                                      CCodec_IccTransform* transform) {
  // The id indexes the factory table directly, so both ends are checked first; an id within range
  // may still have an empty entry, caught below.
  if (typeId < 0 || typeId >= kSIMDContextTypeCount) return nullptr;
  const SIMDContextCreateFunction create = SIMDContextFactory[typeId];
  if (!create) return nullptr;
  CQVHAL_SIMDContext* context = create(blendType);
  if (!context) return nullptr;
  // The creator was given only the blend type, so the object is unusable until this succeeds. On
  // refusal it is released and deleted here, and the caller gets null with nothing to free.
  if (!context->InitContext(blendType, width, srcBytesPerPixel, destBytesPerPixel, transform)) {
    context->ReleaseBuffers();
    delete context;
    return nullptr;
  }
  return context;
}

// The features are listed from highest to lowest, so the first one present decides the level as 9
// minus its index. AVX at index 0 gives 9, SSE4.1 at index 3 gives 6 and MMX at index 8 gives 1.
// Lower features are not checked, so a level does not prove that those beneath it are present.
int32_t GetProcessorSimdLevel() {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid answers 0 when the processor lacks the leaf, and that counts as no vector support.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  const bool features[] = {
      (ecx & bit_AVX) != 0,    (ecx & bit_AES) != 0,   (ecx & bit_SSE4_2) != 0,
      (ecx & bit_SSE4_1) != 0, (ecx & bit_SSSE3) != 0, (ecx & bit_SSE3) != 0,
      (edx & bit_SSE2) != 0,   (edx & bit_SSE) != 0,   (edx & bit_MMX) != 0,
  };
  for (int32_t i = 0; i < 9; ++i)
    if (features[i]) return 9 - i;
  return 0;
}

// Tells whether the 256-bit kernels may run: the processor must support AVX2 and the environment
// must not switch them off. The variable is read again on each call, so a change during the run
// takes effect, and callers should not assume two calls agree.
int32_t SimdWideKernelsAvailable() {
  char setting[2] = {};
  // On success the return value is the length without the terminator, so only a one-character
  // value gives 1. For "10" the call reports the needed size, 3, and the setting is ignored; an
  // absent variable gives 0.
  const bool off =
      GetEnvironmentVariableA("KTW_SIMD_NO_AVX2", setting, sizeof setting) == 1 && setting[0] == '1';
  return !off && __builtin_cpu_supports("avx2");
}

// Compares by size, not as a bit mask: value is a threshold on the table entry of the processor's
// level. Level 6 has the entry 32, so it passes 32 and fails 64. A value between entries asks for
// the next one up, 5 needing level 4 with its 8, and a value above 256 is never met.
int32_t IsSimdLevelAtLeast(uint32_t value) {
  static const uint32_t kSimdLevelFeatureValues[10] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
  // With scalar code forced, a threshold of 0 still answers 1, since it asks for no vector
  // support; every other value answers 0.
  if (CoreScalarForced()) return value == 0;
  // A high level alone does not promise the instructions the kernels use: a virtual machine may
  // report AVX and hide SSE4.1.
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  // SSSE3 is required here along with SSE2 and SSE4.1. If the leaf cannot be read, the test stops
  // before the registers are looked at.
  const bool kernelsRun =
      __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) && (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
  // A processor reporting AVX but not SSE4.1 has level 9 and the entry 256, which would pass any
  // threshold up to 256; this line turns it down. A threshold of 0 goes through and is always met.
  if (!kernelsRun && value > 0) return 0;
  return kSimdLevelFeatureValues[GetProcessorSimdLevel()] >= value;
}

// The conditions stop at the first failure, so a null context is never called and no store follows
// a failed step. Any nonzero answer of the store becomes 1.
int32_t SIMDCompositeLine(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                          const uint8_t* clip) {
  if (!context || !context->SetScanlines(src, dest, clip) || !context->CompositeScanline()) return 0;
  return context->StoreScanline(dest) != 0;
}

// Only reorders its arguments. clip and src have the same type, so the compiler will not notice
// them exchanged at a call.
int32_t SIMDCompositeLineDestFirst(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* clip,
                                   const uint8_t* src) {
  return SIMDCompositeLine(context, src, dest, clip);
}

// Has the parameter list of SIMDCompositeLineDestFirst but uses another set-up, SetDestScanlines.
// The two cannot replace each other: a class that implements just one of these set-ups makes the
// other driver answer 0.
int32_t SIMDCompositeDestLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* clip,
                              const uint8_t* src) {
  if (!context || !context->SetDestScanlines(dest, clip, src) || !context->CompositeScanline()) return 0;
  return context->StoreScanline(dest) != 0;
}

int32_t SIMDCompositeLineNoClip(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                int32_t pixelCount) {
  if (!context || !context->SetScanlinesNoClip(src, dest, pixelCount) || !context->CompositeScanline())
    return 0;
  return context->StoreScanline(dest) != 0;
}

int32_t SIMDCompositeLineSrcAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                  const uint8_t* clip, const uint8_t* srcExtraAlpha) {
  if (!context || !context->SetScanlinesSrcAlpha(src, dest, clip, srcExtraAlpha) ||
      !context->CompositeScanline())
    return 0;
  return context->StoreScanline(dest) != 0;
}

// The alpha plane is passed twice, to the set-up and to the store, and both times it must be the
// same row.
int32_t SIMDCompositeLineDestAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                   const uint8_t* clip, uint8_t* destExtraAlpha) {
  if (!context || !context->SetScanlinesDestAlpha(src, dest, clip, destExtraAlpha) ||
      !context->CompositeScanline())
    return 0;
  return context->StoreScanlineAlpha(dest, destExtraAlpha) != 0;
}

int32_t SIMDCompositeLineDestAlphaClipLast(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                           uint8_t* destExtraAlpha, const uint8_t* clip) {
  return SIMDCompositeLineDestAlpha(context, src, dest, clip, destExtraAlpha);
}

int32_t SIMDCompositeLineDestAlphaNoClip(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                         uint8_t* destExtraAlpha) {
  return SIMDCompositeLineDestAlpha(context, src, dest, nullptr, destExtraAlpha);
}

int32_t SIMDCompositeLineAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                               const uint8_t* clip, uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha) {
  if (!context || !context->SetScanlinesAlpha(src, dest, clip, destExtraAlpha, srcExtraAlpha) ||
      !context->CompositeScanline())
    return 0;
  return context->StoreScanlineAlpha(dest, destExtraAlpha) != 0;
}

int32_t SIMDCompositeLineAlphaDestOnly(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                       const uint8_t* clip, uint8_t* destExtraAlpha) {
  return SIMDCompositeLineAlpha(context, src, dest, clip, destExtraAlpha, nullptr);
}

// Cannot forward to SIMDCompositeLineAlpha with a null destination plane, because that driver ends
// in StoreScanlineAlpha; with no plane to write, this one ends in StoreScanline.
int32_t SIMDCompositeLineAlphaSrcOnly(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                      const uint8_t* clip, const uint8_t* srcExtraAlpha) {
  if (!context || !context->SetScanlinesAlpha(src, dest, clip, nullptr, srcExtraAlpha) ||
      !context->CompositeScanline())
    return 0;
  return context->StoreScanline(dest) != 0;
}

namespace {

// The composite and the store that close every driver below.
int32_t Finish(CQVHAL_SIMDContext* context, int32_t setUp, uint8_t* dest, uint8_t* destExtraAlpha,
               bool alphaStore) {
  if (!setUp || !context->CompositeScanline()) return 0;
  return (alphaStore ? context->StoreScanlineAlpha(dest, destExtraAlpha) : context->StoreScanline(dest)) != 0;
}

}  // namespace

// The driver takes srcLeft before alpha, but SetMaskScanlines wants alpha before srcLeft. Both are
// int32_t, so a mix-up compiles silently. The three -1 values stand for a mask colour that is not
// given.
int32_t SIMDCompositeBitMaskGrayAlpha(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                      const uint8_t* clip, uint8_t* destExtraAlpha, int32_t gray,
                                      int32_t srcLeft, int32_t alpha) {
  if (!context) return 0;
  return Finish(context,
                context->SetMaskScanlines(mask, dest, clip, destExtraAlpha, gray, alpha, srcLeft, -1, -1, -1),
                dest, destExtraAlpha, true);
}

int32_t SIMDCompositeBitMaskGray(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                 const uint8_t* clip, int32_t gray, int32_t srcLeft, int32_t alpha) {
  if (!context) return 0;
  return Finish(context,
                context->SetMaskScanlines(mask, dest, clip, nullptr, gray, alpha, srcLeft, -1, -1, -1), dest,
                nullptr, false);
}

// Grey and colour are both -1 here, which leaves the mask's coverage at the given alpha as the
// only thing to paint.
int32_t SIMDCompositeBitMaskToMask(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                   const uint8_t* clip, int32_t srcLeft, int32_t alpha) {
  if (!context) return 0;
  return Finish(context, context->SetMaskScanlines(mask, dest, clip, nullptr, -1, alpha, srcLeft, -1, -1, -1),
                dest, nullptr, false);
}

int32_t SIMDCompositeBitMaskColor(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                  const uint8_t* clip, int32_t srcLeft, int32_t alpha, int32_t c1, int32_t c2,
                                  int32_t c3) {
  if (!context) return 0;
  return Finish(context, context->SetMaskScanlines(mask, dest, clip, nullptr, -1, alpha, srcLeft, c1, c2, c3),
                dest, nullptr, false);
}

// The first -1 after alpha is srcLeft: a negative value marks a mask of one byte a pixel, while 0
// or more is the starting bit of a bit mask.
int32_t SIMDCompositeByteMaskToMask(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                    const uint8_t* clip, int32_t alpha) {
  if (!context) return 0;
  return Finish(context, context->SetMaskScanlines(mask, dest, clip, nullptr, -1, alpha, -1, -1, -1, -1),
                dest, nullptr, false);
}

int32_t SIMDCompositeByteMaskGrayAlpha(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                       const uint8_t* clip, uint8_t* destExtraAlpha, int32_t gray,
                                       int32_t alpha) {
  if (!context) return 0;
  return Finish(context,
                context->SetMaskScanlines(mask, dest, clip, destExtraAlpha, gray, alpha, -1, -1, -1, -1),
                dest, destExtraAlpha, true);
}

int32_t SIMDCompositeByteMaskGray(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                  const uint8_t* clip, int32_t gray, int32_t alpha) {
  if (!context) return 0;
  return Finish(context, context->SetMaskScanlines(mask, dest, clip, nullptr, gray, alpha, -1, -1, -1, -1),
                dest, nullptr, false);
}

// Colour drivers pass -1 as the grey and fill c1 to c3; the grey drivers do the opposite.
int32_t SIMDCompositeByteMaskColor(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                   const uint8_t* clip, int32_t alpha, int32_t c1, int32_t c2, int32_t c3) {
  if (!context) return 0;
  return Finish(context, context->SetMaskScanlines(mask, dest, clip, nullptr, -1, alpha, -1, c1, c2, c3),
                dest, nullptr, false);
}

int32_t SIMDCompositeByteMaskColorAlpha(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                        const uint8_t* clip, uint8_t* destExtraAlpha, int32_t alpha,
                                        int32_t c1, int32_t c2, int32_t c3) {
  if (!context) return 0;
  return Finish(context,
                context->SetMaskScanlines(mask, dest, clip, destExtraAlpha, -1, alpha, -1, c1, c2, c3), dest,
                destExtraAlpha, true);
}

// Ends in StoreScanlineAlpha whatever destHasAlpha and destExtraAlpha say, so a class behind this
// driver must implement that store even for destinations without an alpha plane. There is no clip
// row to pass.
int32_t SIMDCompositeRect(CQVHAL_SIMDContext* context, const uint8_t* colour, uint8_t* dest,
                          uint8_t* destExtraAlpha, int32_t destHasAlpha, int32_t alphaInPixel,
                          int32_t alpha) {
  if (!context) return 0;
  return Finish(context,
                context->SetRectScanline(colour, dest, destExtraAlpha, destHasAlpha, alphaInPixel, alpha),
                dest, destExtraAlpha, true);
}

// One-bit sources come with a starting bit and no source alpha plane, hence the nullptr before the
// palette.
int32_t SIMDCompositeGrayPalette1bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                          const uint8_t* clip, uint8_t* destExtraAlpha,
                                          const uint8_t* grayPalette, int32_t srcLeft) {
  if (!context) return 0;
  return Finish(
      context,
      context->SetGrayPaletteScanlines(src, dest, clip, destExtraAlpha, nullptr, grayPalette, srcLeft), dest,
      destExtraAlpha, true);
}

int32_t SIMDCompositeGrayPalette1bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                     const uint8_t* clip, const uint8_t* grayPalette, int32_t srcLeft) {
  if (!context) return 0;
  return Finish(context,
                context->SetGrayPaletteScanlines(src, dest, clip, nullptr, nullptr, grayPalette, srcLeft),
                dest, nullptr, false);
}

// The palette comes before the source alpha in this driver but after it in
// SetGrayPaletteScanlines. Both are const uint8_t*, so swapping them would compile and look up
// greys in the alpha row. The -1 in place of srcLeft marks one index byte a pixel.
int32_t SIMDCompositeGrayPalette8bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                          const uint8_t* clip, const uint8_t* grayPalette,
                                          uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha) {
  if (!context) return 0;
  return Finish(
      context,
      context->SetGrayPaletteScanlines(src, dest, clip, destExtraAlpha, srcExtraAlpha, grayPalette, -1), dest,
      destExtraAlpha, true);
}

int32_t SIMDCompositeGrayPalette8bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                     const uint8_t* clip, const uint8_t* grayPalette,
                                     const uint8_t* srcExtraAlpha) {
  if (!context) return 0;
  return Finish(context,
                context->SetGrayPaletteScanlines(src, dest, clip, nullptr, srcExtraAlpha, grayPalette, -1),
                dest, nullptr, false);
}

int32_t SIMDCompositePalette1bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                      const uint8_t* clip, const uint32_t* palette, uint8_t* destExtraAlpha,
                                      int32_t srcLeft) {
  if (!context) return 0;
  return Finish(context,
                context->SetPaletteScanlinesAlpha(src, dest, clip, destExtraAlpha, nullptr, palette, srcLeft),
                dest, destExtraAlpha, true);
}

// Uses the same set-up as the driver with an alpha plane, with null for both planes, and differs
// from it in the closing store.
int32_t SIMDCompositePalette1bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                 const uint8_t* clip, const uint32_t* palette, int32_t srcLeft) {
  if (!context) return 0;
  return Finish(context,
                context->SetPaletteScanlinesAlpha(src, dest, clip, nullptr, nullptr, palette, srcLeft), dest,
                nullptr, false);
}

int32_t SIMDCompositePalette8bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                      const uint8_t* clip, const uint32_t* palette, uint8_t* destExtraAlpha,
                                      const uint8_t* srcExtraAlpha) {
  if (!context) return 0;
  return Finish(
      context, context->SetPaletteScanlinesAlpha(src, dest, clip, destExtraAlpha, srcExtraAlpha, palette, -1),
      dest, destExtraAlpha, true);
}

int32_t SIMDCompositePalette8bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                 const uint8_t* clip, const uint32_t* palette, const uint8_t* srcExtraAlpha) {
  if (!context) return 0;
  return Finish(context,
                context->SetPaletteScanlinesAlpha(src, dest, clip, nullptr, srcExtraAlpha, palette, -1), dest,
                nullptr, false);
}

// Goes through SetPaletteScanlines, which has no alpha planes at all, and not through
// SetPaletteScanlinesAlpha with nulls as SIMDCompositePalette1bpp does. The driver must therefore
// match the set-up that the context's class implements, or the row is left undone with a 0.
int32_t SIMDCompositePaletteNoAlpha1bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                        const uint8_t* clip, const uint32_t* palette, int32_t srcLeft) {
  if (!context) return 0;
  return Finish(context, context->SetPaletteScanlines(src, dest, clip, palette, srcLeft), dest, nullptr,
                false);
}

int32_t SIMDCompositePaletteNoAlpha8bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                        const uint8_t* clip, const uint32_t* palette) {
  if (!context) return 0;
  return Finish(context, context->SetPaletteScanlines(src, dest, clip, palette, -1), dest, nullptr, false);
}
