// The registrar: runs registration scripts in the ATL .rgs grammar against the registry.
//
//   HKCR { NoRemove CLSID { ForceRemove {guid} = s 'Name' { InprocServer32 = s '%MODULE%'
//          { val ThreadingModel = s 'Apartment' } } } }
//
// Roots: HKCR, HKCU, HKLM, HKU, HKCC (or their HKEY_ names). A key is a bare word or a quoted
// name, optionally flagged ForceRemove (replaced whole on registration, removed whole on
// unregistration), NoRemove (kept on unregistration; only what the script declares inside it is
// removed) or Delete (removed on registration). "= type value" sets the default value, "val
// name = type value" a named one; types: s (text), e (expandable text), d (32-bit number,
// decimal or 0x hex), b (hex bytes), m (texts separated by \0). In quotes '' is one quote.
// %NAME% is replaced by a registered replacement (case-insensitive) and %% by %.
// The whole script is parsed before the registry is touched: a syntax error or an unknown
// replacement fails with DISP_E_EXCEPTION and changes nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/com_types.h"

namespace ATL {

struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

class CRegObject {
 public:
  HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
  HRESULT ClearReplacements();
  HRESULT StringRegister(LPCOLESTR script) { return Run(script, true); }
  HRESULT StringUnregister(LPCOLESTR script) { return Run(script, false); }
  HRESULT Run(LPCOLESTR script, bool bRegister);

 private:
  std::vector<std::pair<std::u16string, std::u16string>> m_replacements;
};

}  // namespace ATL
