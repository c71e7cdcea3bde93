#include "services/settings/policy_switches.h"

#include <string>

#include "platform/win32/registry.h"
#include "services/settings/group_policy_data.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"
#include "services/util/registry_table.h"

namespace {

constexpr char16_t kMode[] = u"Mode";

bool PolicyIsSet(const CGPOData& policies, int32_t section, const WCHAR* policy) {
  std::u16string value;
  return policies.GetPolicyValue(section, policy, kMode, value) && value == u"1";
}

// A DWORD switch whose default sits in the buffer, which is also the read's default text.
DWORD ReadUserSwitch(const std::u16string& key, const WCHAR* name) {
  DWORD value = 0;
  RegReadValue(HKEY_CURRENT_USER, key.c_str(), name, &value, sizeof(value),
               reinterpret_cast<const WCHAR*>(&value));
  return value;
}

}  // namespace

int IsAutoConvertOPDF(int32_t appType) {
  if (IsOPDFDisabled(appType)) return 0;
  CGPOData policies(appType);
  policies.LoadProfileStore(nullptr);
  if (PolicyIsSet(policies, CGPOData::opdf, u"disableOstrelPDF")) return 0;
  if (PolicyIsSet(policies, CGPOData::opdf, u"AutoConvertOstrelPDF")) return 0;
  const std::u16string userKey = GetProductUserKey(appType);
  if (userKey.empty()) return 0;
  return static_cast<int>(
      ReadUserSwitch(userKey + RegistryTable::kOstrelPDFSubKey, RegistryTable::kAutoConvertOstrelPDF));
}

int IsOfficeAutoConvertOPDF(int32_t appType) {
  if (!IsAutoConvertOPDF(appType)) return 0;
  CGPOData policies(appType);
  policies.LoadProfileStore(nullptr);
  if (PolicyIsSet(policies, CGPOData::opdf, u"OfficeAutoConvertOstrelPDF")) return 0;
  const std::u16string userKey = GetProductUserKey(appType);
  if (userKey.empty()) return 0;
  return static_cast<int>(
      ReadUserSwitch(userKey + RegistryTable::kOstrelPDFSubKey, RegistryTable::kOfficeAutoConvertOstrelPDF));
}

int GetAppendMode() {
  const int32_t corvane = 1;
  CGPOData policies(corvane);
  policies.LoadProfileStore(nullptr);
  std::u16string value;
  if (policies.GetPolicyValue(CGPOData::preference, u"GPOAppendMode", kMode, value))
    return value == u"1" ? 1 : 0;
  return static_cast<int>(ReadUserSwitch(RegistryTable::kCreatePDFKey, RegistryTable::kAppendMode));
}
