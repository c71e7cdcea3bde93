// The colour-space base of page content: the family and component count every space records,
// the conversions all spaces share (to RGB, to CMYK, whole image rows), the loader that turns a
// PDF object into a space, the stock spaces of the page module, and the device spaces. The CIE,
// ICC-based, Indexed, Pattern, Separation and DeviceN spaces derive from the base given here.
#pragma once

#include <cstdint>

#include "core/pdf/document/page_caches.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

class RIRE_Array;
class RIRE_Document;
class RIRE_Object;

// The colorant names of a Separation or DeviceN space, in the order of its components.
class RIRE_ColorantNames : public CQV_Object {
 public:
  RIRE_ColorantNames() = default;
  ~RIRE_ColorantNames();
  RIRE_ColorantNames(const RIRE_ColorantNames&) = delete;
  RIRE_ColorantNames& operator=(const RIRE_ColorantNames&) = delete;

  bool Add(const CQV_ByteStringView& name);
  int32_t GetCount() const { return m_nCount; }
  const CQV_ByteString& GetAt(int32_t index) const { return m_pNames[index]; }

 private:
  CQV_ByteString* m_pNames = nullptr;
  int32_t m_nCount = 0;
  int32_t m_nCapacity = 0;
};

class RIRE_ColorSpace : public CQV_Object {
 public:
  // A new space, a stock space, or null (Algorithms of the loader in the source). Not cached:
  // the document's page caches call it once per array object and keep the result.
  static RIRE_ColorSpace* Load(RIRE_Document* document, RIRE_Object* object);

  // Virtual operations, in slot order.
  virtual void GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const;
  virtual bool GetRGB(const float* values, float& r, float& g, float& b) = 0;
  virtual bool SetRGB(float* values, float r, float g, float b) const;
  // 8-bit components to 24-bit pixels written blue, green, red. Width and height matter only to
  // the ICC-based space; mask is set for images decoded as a transparency-group mask.
  virtual void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width,
                          int32_t height, bool mask);
  // 8-bit components to 32-bit pixels written cyan, magenta, yellow, black.
  virtual void ConvertRowToCMYK(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width,
                                int32_t height, bool mask);
  virtual RIRE_ColorSpace* GetBaseSpace() const { return nullptr; }
  virtual bool GetPaletteEntry(int32_t index, uint8_t* bytes) const;
  // A nesting counter: every true call is matched by a false one.
  virtual void EnableSimpleConversion(bool enable);
  // No space examines the arguments.
  virtual bool CheckOutputSupport(int32_t first, int32_t second, int32_t third);
  virtual const RIRE_ColorantNames* GetColorantNames() const { return nullptr; }
  virtual bool HasSpotColorants() const { return false; }
  virtual ~RIRE_ColorSpace();
  virtual bool LoadFromArray(RIRE_Document* document, RIRE_Array* array);
  virtual bool GetCMYKNative(const float* values, float& c, float& m, float& y, float& k);
  virtual bool SetCMYKNative(float* values, float c, float m, float y, float k);

  int32_t GetFamily() const { return m_Family; }
  int32_t CountComponents() const { return m_nComponents; }
  RIRE_Document* GetDocument() const { return m_pDocument; }
  // The array the space was loaded from, which keys it in the page caches; null for stock and
  // name-loaded spaces.
  RIRE_Array* GetArray() const { return m_pArray; }
  bool IsStock() const { return m_bStock != 0; }
  CQV_Lock* GetLock() { return &m_Lock; }
  uint32_t GetSimpleConversionCount() const { return m_SimpleConversion; }

  // 88 bytes for a Pattern space (the pattern value), otherwise 4 bytes per component.
  uint32_t GetValueBufferSize() const;
  // Zeroed, from the engine allocator (null when it runs out); freed with CoreMemFree.
  float* CreateValueBuffer() const;
  // The default of every component; nothing for a Pattern space or a null buffer.
  void FillDefaultValues(float* buffer) const;
  // The native CMYK when the space can say it, else through RGB.
  bool GetCMYK(const float* values, float& c, float& m, float& y, float& k);

 protected:
  RIRE_ColorSpace(RIRE_Document* document, int32_t family, int32_t components);

  CQV_Lock m_Lock;
  RIRE_Document* m_pDocument;
  int32_t m_Family;
  int32_t m_nComponents;
  RIRE_Array* m_pArray;
  uint32_t m_SimpleConversion;

 private:
  friend RIRE_ColorSpace* MakeStockColorSpace(int32_t family);
  int32_t m_bStock;
};

// DeviceGray, DeviceRGB or DeviceCMYK, chosen at construction.
class RIRE_DeviceCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_DeviceCS(int32_t family);

  void GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const override;
  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  bool SetRGB(float* values, float r, float g, float b) const override;
  void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width, int32_t height,
                  bool mask) override;
  bool CheckOutputSupport(int32_t first, int32_t second, int32_t third) override;
  bool GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) override;
  bool SetCMYKNative(float* values, float c, float m, float y, float k) override;
};

// "DeviceRGB"/"RGB", "DeviceGray"/"G", "DeviceCMYK"/"CMYK" and "Pattern" give the page module's
// stock spaces; any other name null. Names compare by exact length and bytes.
RIRE_ColorSpace* ColorSpaceFromName(const CQV_ByteStringView& name);
// The page module's stock space of family 1, 2, 3 or 11; null for any other family, or while no
// working page module is installed.
RIRE_ColorSpace* GetStockColorSpace(int32_t family);
// Destroys a loaded space; null and the stock spaces are left alone.
void ReleaseColorSpace(RIRE_ColorSpace* space);
// Makes one of the page module's stock spaces (families 1, 2, 3 and 11).
RIRE_ColorSpace* MakeStockColorSpace(int32_t family);
void DestroyStockColorSpace(RIRE_ColorSpace* space);

// c = 1 - r, m = 1 - g, y = 1 - b, k = the smallest of them; c, m and y keep their k.
void RGBToCMYK(float r, float g, float b, float& c, float& m, float& y, float& k);
// 3-byte pixels with the first and third byte exchanged; in place when both are the same.
void SwapRedBlue(uint8_t* destination, const uint8_t* source, int32_t pixels);
