// ICC colour management on Little CMS 2: the colour space of a profile, transforms from an
// embedded profile to sRGB or CMYK, cached transforms between described profiles, and the
// conversion of single colours and pixel runs.
#pragma once

#include "core/codec/codec_interfaces.h"
#include "core/runtime/byte_string_map.h"

class CCodec_IccModule : public ICodec_IccModule {
 public:
  CCodec_IccModule() : m_TransformCache(10), m_ProfileCache(10) {}
  // Closes every cached profile and deletes every cached transform.
  ~CCodec_IccModule() override;
  CCodec_IccModule(const CCodec_IccModule&) = delete;
  CCodec_IccModule& operator=(const CCodec_IccModule&) = delete;

  uint32_t GetProfileColorSpace(IQV_FileRead* file) override;
  uint32_t GetProfileColorSpace(const uint8_t* data, uint32_t size) override;
  CCodec_IccTransform* CreateTransform(const CCodec_IccProfileSpec* source,
                                       const CCodec_IccProfileSpec* destination,
                                       const CCodec_IccProfileSpec* proof, uint32_t intent, uint32_t flags,
                                       uint32_t proofIntent, uint32_t proofFlags) override;
  CCodec_IccTransform* CreateTransformToSrgb(const uint8_t* profile, uint32_t size, int32_t components,
                                             int32_t bytesPerComponent, uint32_t intent,
                                             uint32_t sourceFlags) override;
  CCodec_IccTransform* CreateTransformToCmyk(const uint8_t* source, uint32_t sourceSize, int32_t components,
                                             int32_t bytesPerComponent, const uint8_t* destination,
                                             uint32_t destinationSize, uint32_t intent, uint32_t sourceFlags,
                                             uint32_t destinationFlags) override;
  void DestroyTransform(CCodec_IccTransform* transform) override;
  void TranslateColor(CCodec_IccTransform* transform, const float* source, float* destination) override;
  void TranslateScanline(CCodec_IccTransform* transform, uint8_t* destination, const uint8_t* source,
                         int32_t pixels) override;

 private:
  void* CachedProfile(const CCodec_IccProfileSpec* description, uint32_t role, CQV_ByteString* transformKey);

  CQV_ByteStringMap m_TransformCache;
  CQV_ByteStringMap m_ProfileCache;
};
