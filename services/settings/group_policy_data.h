// Policies an administrator sets for the product, from two places: the enciphered policy store
// the installation carries ("<install folder>\profStore\profstore.xml", RC4 over the whole
// file) and the group-policy registry keys. The store answers first.
//
// The store's key is a setting of the installation (RegistryTable::kProfStoreKey under the
// product's machine key); its default is the key existing installations were made with, so their
// stores still read.
#pragma once

#include <cstdint>
#include <string>

#include "core/runtime/byte_string.h"
#include "core/runtime/xml_element.h"
#include "platform/win32/types.h"

class CGPOData {
 public:
  static constexpr int32_t preference = 0;
  // Policies of the cloud document service.
  static constexpr int32_t opdf = 3;

  // Application type 1 is the CorvanePDF product, any other the Reader product.
  explicit CGPOData(const int32_t& appType);
  ~CGPOData();
  CGPOData(const CGPOData&) = delete;
  CGPOData& operator=(const CGPOData&) = delete;

  // Loads "<install folder>\profStore\<fileName or profstore.xml>" when it deciphers to XML whose
  // root's "version" is the installed program's major file version and which has a "Profstore"
  // element. False leaves no store (the registry still answers).
  bool LoadProfileStore(const WCHAR* fileName);

  // The text of the policy childSection's dataKey: the store's first "Preferences" entry whose
  // "Text" is the policy (any case), else the registry value named by the policy (HKLM 32-bit
  // view, HKLM, HKCU 32-bit view, HKCU). True for a non-empty text. Sections other than
  // preference and opdf have no policies.
  bool GetPolicyValue(const int32_t& section, const WCHAR* childSection, const WCHAR* dataKey,
                      std::u16string& value) const;

  // The key the store is enciphered with, as configured for the application type.
  static CQV_ByteString GetProfileStoreKey(int32_t appType);

 private:
  bool GetFromProfileStore(const WCHAR* childSection, const WCHAR* dataKey, std::u16string& value) const;
  bool GetFromPolicyRegistry(int32_t section, const WCHAR* childSection, std::u16string& value) const;
  void FreeStore();

  int32_t m_nAppType;
  CXML_Element* m_pStore;
  CXML_Element* m_pProfstore;
};
