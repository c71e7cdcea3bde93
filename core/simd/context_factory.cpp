// The table of create functions by type id, and the create functions of the leaf and
// dispatcher classes.
#include "core/simd/colour_contexts.h"
#include "core/simd/plane_contexts.h"

namespace {

// The unnamed parameter gives leaves the same signature as dispatchers, so both fit in one table;
// the blend type passed for a leaf is dropped. Nothing here keeps a pointer to the new object, so
// the caller has to hold on to it.
template <typename Leaf>
CQVHAL_SIMDContext* CreateLeaf(int32_t) {
  return new Leaf;
}

// Builds a pair: an outer Dispatcher and, in its m_pInner, an object of the class that suits the
// blend type. The blend type serves only for that choice and is not handed to either object.
template <typename Dispatcher, typename Separate, typename NonSeparate>
CQVHAL_SIMDContext* CreateDispatcher(int32_t blendType) {
  Dispatcher* dispatcher = new Dispatcher;
  if (!dispatcher) return nullptr;
  // Blend types up to 11, the -1 that the row kernel treats as normal among them, get Separate; 12
  // and above get NonSeparate. The casts give both arms of the conditional one pointer type.
  dispatcher->m_pInner = blendType < 12 ? static_cast<CQVHAL_SIMDContext*>(new Separate)
                                        : static_cast<CQVHAL_SIMDContext*>(new NonSeparate);
  if (!dispatcher->m_pInner) {
    delete dispatcher;
    return nullptr;
  }
  return dispatcher;
}

// One name yields three classes by pasting: Argb2Argb stands for the dispatcher and for its
// Separate_ and NoneSeparate_ variants, so all three have to exist under matching names or the
// table does not compile.
#define KTW_DISPATCH(name)                                                                  \
  CreateDispatcher<CQVHAL_SIMDComp_Context_##name, CQVHAL_SIMDComp_Context_Separate_##name, \
                   CQVHAL_SIMDComp_Context_NoneSeparate_##name>
#define KTW_LEAF(name) CreateLeaf<CQVHAL_SIMDComp_Context_##name>
// Pastes straight after CQVHAL_SIMDComp_, so an entry brings its own Context_ where the class has
// one. This also lets an entry start with a digit: 1bppPal2Gray is no identifier, but the pasted
// name is.
#define KTW_PLANE(name) CreateLeaf<CQVHAL_SIMDComp_##name>

}  // namespace

// The type id is the index, so inserting or removing an entry shifts the ids after it, and an id
// without a function needs its nullptr to hold the place. Ids 0 and 8 are such entries, so test an
// entry before calling it. For example, id 11 with blend type 12 builds the Argb2Rgb_Blend
// dispatcher around its NoneSeparate class, while id 9 gives the Argb2Rgb_NoBlend leaf for any
// blend type.
const SIMDContextCreateFunction SIMDContextFactory[kSIMDContextTypeCount] = {
    nullptr,                                           // 0
    KTW_DISPATCH(Argb2Argb),                           // 1
    KTW_PLANE(Comtext_Cmyka2Mask),                     // 2
    KTW_PLANE(Context_Argb2Mask),                      // 3
    KTW_PLANE(Context_Rgba2Mask),                      // 4
    KTW_PLANE(Context_Rgb2Mask),                       // 5
    KTW_DISPATCH(Rgb2Argb_Blend_NoClip),               // 6
    KTW_DISPATCH(Rgb2Argb_Blend_Clip),                 // 7
    nullptr,                                           // 8
    KTW_LEAF(Argb2Rgb_NoBlend),                        // 9
    KTW_LEAF(Rgb2Argb_NoBlend_Clip),                   // 10
    KTW_DISPATCH(Argb2Rgb_Blend),                      // 11
    KTW_DISPATCH(Rgb2Rgb_Blend_NoClip),                // 12
    KTW_DISPATCH(Rgb2Rgb_Blend_Clip),                  // 13
    KTW_LEAF(Rgb2Rgb_NoBlend_Clip),                    // 14
    KTW_DISPATCH(Argb2Argb_Transform),                 // 15
    KTW_DISPATCH(Argb2Rgb_Blend_Transform),            // 16
    KTW_LEAF(Argb2Rgb_NoBlend_Transform),              // 17
    KTW_DISPATCH(Argb2Argb_RgbByteOrder),              // 18
    KTW_DISPATCH(Rgb2Argb_Blend_NoClip_RgbByteOrder),  // 19
    KTW_DISPATCH(Argb2Rgb_Blend_RgbByteOrder),         // 20
    KTW_DISPATCH(Rgb2Rgb_Blend_NoClip_RgbByteOrder),   // 21
    KTW_LEAF(Argb2Rgb_NoBlend_RgbByteOrder),           // 22
    KTW_DISPATCH(Rgb2Argb_Blend_Clip_RgbByteOrder),    // 23
    KTW_DISPATCH(Rgb2Rgb_Blend_Clip_RgbByteOrder),     // 24
    KTW_LEAF(Rgb2Argb_NoBlend_Clip_RgbByteOrder),      // 25
    KTW_LEAF(Rgb2Rgb_NoBlend_Clip_RgbByteOrder),       // 26
    KTW_PLANE(Context_Argb2Graya),                     // 27
    KTW_PLANE(Context_Argb2Gray),                      // 28
    KTW_PLANE(Context_Rgb2Graya),                      // 29
    KTW_PLANE(Context_Rgb2Gray),                       // 30
    KTW_PLANE(Cmyka2Graya),                            // 31
    KTW_PLANE(Cmyka2Gray),                             // 32
    KTW_PLANE(BitMask2Graya),                          // 33
    KTW_PLANE(BitMask2Gray),                           // 34
    KTW_PLANE(BitMask2Mask),                           // 35
    KTW_PLANE(BitMask2Argb),                           // 36
    KTW_PLANE(BitMask2Argb_RgbByteOrder),              // 37
    KTW_PLANE(BitMask2Rgb),                            // 38
    KTW_PLANE(BitMask2Rgb_RgbByteOrder),               // 39
    KTW_PLANE(ByteMask2Mask),                          // 40
    KTW_PLANE(ByteMask2Graya),                         // 41
    KTW_PLANE(ByteMask2Gray),                          // 42
    KTW_PLANE(ByteMask2Argb),                          // 43
    KTW_PLANE(ByteMask2Rgba),                          // 44
    KTW_PLANE(ByteMask2Argb_RgbByteOrder),             // 45
    KTW_PLANE(ByteMask2Rgb),                           // 46
    KTW_PLANE(ByteMask2Rgb_RgbByteOrder),              // 47
    KTW_PLANE(DIBitmapCompositeRect),                  // 48
    KTW_PLANE(1bppPal2Graya),                          // 49
    KTW_PLANE(1bppPal2Gray),                           // 50
    KTW_PLANE(1bppRgb2Argb_NoBlend),                   // 51
    KTW_PLANE(1bppRgb2Argb_NoBlend_RgbByteOrder),      // 52
    KTW_PLANE(1bppRgb2Rgba_NoBlend),                   // 53
    KTW_PLANE(1bppRgb2Rgb_NoBlend),                    // 54
    KTW_PLANE(1bppRgb2Rgb_NoBlend_RgbByteOrder),       // 55
    KTW_PLANE(8bppPal2Graya),                          // 56
    KTW_PLANE(8bppPal2Gray),                           // 57
    KTW_PLANE(8bppRgb2Argb_NoBlend),                   // 58
    KTW_PLANE(8bppRgb2Argb_NoBlend_RgbByteOrder),      // 59
    KTW_PLANE(8bppRgb2Rgba_NoBlend),                   // 60
    KTW_PLANE(8bppRgb2Rgb_NoBlend),                    // 61
    KTW_PLANE(8bppRgb2Rgb_NoBlend_RgbByteOrder),       // 62
};

#undef KTW_DISPATCH
#undef KTW_LEAF
#undef KTW_PLANE
