#include "services/settings/group_policy_data.h"

#include <vector>

#include "core/crypto/rc4.h"
#include "core/runtime/file_stream.h"
#include "platform/win32/registry.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"
#include "services/util/registry_table.h"

namespace {

// The key existing installations enciphered their stores with.
constexpr char kStandingStoreKey[] = "quietHarborLanternSeven2718q";
// A policy store holds a few policies; anything far larger is not one.
constexpr int64_t kMaximumStoreBytes = 16 * 1024 * 1024;

std::u16string Text(const CQV_WideString& text) {
  return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

CGPOData::CGPOData(const int32_t& appType) : m_nAppType(appType), m_pStore(nullptr), m_pProfstore(nullptr) {}

CGPOData::~CGPOData() {
  FreeStore();
}

void CGPOData::FreeStore() {
  delete m_pStore;
  m_pStore = nullptr;
  m_pProfstore = nullptr;
}

CQV_ByteString CGPOData::GetProfileStoreKey(int32_t appType) {
  CQV_WideString configured;
  RegReadString(HKEY_LOCAL_MACHINE, GetProductMachineKey(appType).c_str(), RegistryTable::kProfStoreKey,
                configured);
  return configured.IsEmpty() ? CQV_ByteString(kStandingStoreKey) : configured.UTF8Encode();
}

bool CGPOData::LoadProfileStore(const WCHAR* fileName) {
  FreeStore();
  const std::u16string install = Text(GetInstallPath(m_nAppType));
  // Without an installation the path would name a folder at the root of the file system.
  if (install.empty()) return false;
  const std::u16string path = install + u"\\profStore\\" + (fileName ? fileName : u"profstore.xml");
  IQV_FileRead* file = CreateFileRead(path.c_str());
  if (!file) return false;
  const int64_t size = file->GetSize();
  std::vector<uint8_t> bytes(size > 0 && size <= kMaximumStoreBytes ? static_cast<size_t>(size) : 0);
  const bool whole = !bytes.empty() && file->ReadBlock(bytes.data(), bytes.size()) == bytes.size();
  file->Release();
  if (!whole) return false;

  const CQV_ByteString key = GetProfileStoreKey(m_nAppType);
  RC4_CryptOnce(bytes.data(), static_cast<int32_t>(bytes.size()), key.GetPtr(),
                static_cast<uint32_t>(key.GetLength()));
  CXML_Element* root = CXML_Element::Parse(bytes.data(), bytes.size());
  if (!root) return false;

  const std::u16string program = install + u"\\" + Text(GetInstallAppName(m_nAppType));
  std::u16string version;
  GetFileVersionString(program.c_str(), nullptr, version, false);
  const size_t dot = version.find(u'.');
  CQV_WideString storeVersion;
  root->GetAttribute(CQV_ByteStringView("version"), storeVersion);
  CXML_Element* profstore = root->FindNamedChild(CQV_ByteStringView(), CQV_ByteStringView("Profstore"));
  if (dot == std::u16string::npos || version.substr(0, dot) != Text(storeVersion) || !profstore) {
    delete root;
    return false;
  }
  m_pStore = root;
  m_pProfstore = profstore;
  return true;
}

bool CGPOData::GetPolicyValue(const int32_t& section, const WCHAR* childSection, const WCHAR* dataKey,
                              std::u16string& value) const {
  value.clear();
  if ((section != preference && section != opdf) || !childSection || !dataKey) return false;
  if (GetFromProfileStore(childSection, dataKey, value)) return true;
  return GetFromPolicyRegistry(section, childSection, value);
}

bool CGPOData::GetFromProfileStore(const WCHAR* childSection, const WCHAR* dataKey,
                                   std::u16string& value) const {
  if (!m_pProfstore) return false;
  const CXML_Element* preferences =
      m_pProfstore->FindNamedChild(CQV_ByteStringView(), CQV_ByteStringView("Preferences"));
  if (!preferences) return false;
  const CQV_ByteString keyName = CQV_WideString(dataKey).UTF8Encode();
  for (int32_t i = 0; i < preferences->ChildCount(); ++i) {
    const CXML_Element* entry = preferences->GetChildElement(i);
    if (!entry) continue;
    CQV_WideString text;
    entry->GetAttribute(CQV_ByteStringView("Text"), text);
    if (text.CompareNoCase(childSection) != 0) continue;
    CQV_WideString found;
    entry->GetAttribute(keyName, found);
    value = Text(found);
    return !value.empty();
  }
  return false;
}

bool CGPOData::GetFromPolicyRegistry(int32_t section, const WCHAR* childSection,
                                     std::u16string& value) const {
  const std::u16string product = m_nAppType == 1 ? u"CorvanePDF 8.0\\" : u"Reader 8.0\\";
  std::u16string sectionPart = u"Preferences";
  if (section == opdf)
    sectionPart = std::u16string(childSection) == u"disableOstrelPDF" ? u"OPDF" : u"OPDF\\Preferences";
  const struct {
    HKEY root;
    const WCHAR* base;
  } places[] = {{HKEY_LOCAL_MACHINE, RegistryTable::kPolicyBase32},
                {HKEY_LOCAL_MACHINE, RegistryTable::kPolicyBase},
                {HKEY_CURRENT_USER, RegistryTable::kPolicyBase32},
                {HKEY_CURRENT_USER, RegistryTable::kPolicyBase}};
  for (const auto& place : places) {
    const std::u16string key = std::u16string(place.base) + product + sectionPart;
    CQV_WideString text;
    if (RegReadString(place.root, key.c_str(), childSection, text) && !text.IsEmpty()) {
      value = Text(text);
      return true;
    }
  }
  return false;
}
