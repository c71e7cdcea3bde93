#include "addin/rights/rms_redaction.h"

#include <climits>
#include <string>

#include "addin/rights/rms_library.h"
#include "addin/rights/rms_wrapper_banner.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_api.h"
#include "platform/win32/format.h"
#include "platform/win32/headless_windows.h"
#include "services/convert/delivery.h"
#include "services/convert/post_process.h"
#include "services/localization/addin_localization.h"

namespace {

constexpr uint32_t kMarkColour = 0x999999;

// The decimal number at the start of the text; 0 when it does not start with a digit.
int32_t LeadingNumber(const std::u16string& text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return -1;  // names no position of any list
  }
  return static_cast<int32_t>(value);
}

struct TemplateChoice {
  bool custom = false;
  int32_t issuer = -1;
  int32_t position = -1;
};

// "Menu<i>Button<j>" or "CustomMenu<i>Button<k>", as the template menu wrote them.
TemplateChoice ParseTemplateId(const std::u16string& id) {
  TemplateChoice choice;
  const size_t button = id.find(u"Button");
  if (button == std::u16string::npos) return choice;
  choice.custom = id.find(u"CustomMenu") != std::u16string::npos;
  const size_t prefix = choice.custom ? 10 : 4;
  if (button < prefix) return choice;
  choice.position = LeadingNumber(id.substr(button + 6));
  choice.issuer = LeadingNumber(id.substr(prefix));
  return choice;
}

void RemoveFile(const std::u16string& path) {
  if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace

int ProtectWithRmsTemplate(ICommonInterface& base, CQV_WideString wrapper, int32_t index, CQV_WideString name,
                           int32_t issuerNumber, CQV_WideString issuer, bool custom) {
  OutputDebugStringW(u"set mode and wapper rms protect...");
  auto setMode = LookUpRmsEntry<PFN_SetProtectionMode>(base, "SetProtectionMode");
  if (!setMode) return 0;
  setMode(1);
  auto setWrapper = LookUpRmsEntry<PFN_SetWrapperPath>(base, "SetWrapperPath");
  if (!setWrapper) return 0;
  setWrapper(wrapper.c_str());
  auto encrypt = LookUpRmsEntry<PFN_RMSEncrypt>(base, "RMSEncrypt");
  WCHAR trace[256];
  FormatWindowsText(trace, 256, u"index is %d,template is %s,issuser is %s,bIsCusTemplate is %d", index,
                    name.c_str(), issuer.c_str(), custom ? 1 : 0);
  OutputDebugStringW(trace);
  if (!encrypt) return 0;
  return encrypt(issuer.c_str(), issuerNumber, name.c_str(), index, custom ? 1 : 0, base.m_szOutputPath,
                 GetActiveWindow()) != 0
             ? 1
             : 0;
}

int RunRmsRedaction(ICommonInterface& base, CQV_WideString controlId) {
  const std::u16string id(controlId.c_str(), static_cast<size_t>(controlId.GetLength()));
  if (id.empty()) return 1;
  const TemplateChoice choice = ParseTemplateId(id);
  if (choice.issuer < 0 || choice.issuer >= static_cast<int32_t>(base.m_vecRmsIssuers.size())) return 1;
  const std::u16string issuer = base.m_vecRmsIssuers[choice.issuer];
  std::u16string name;
  int32_t index = choice.position;
  const RmsTemplateList* list = nullptr;
  if (!choice.custom) {
    auto stored = base.m_mapRmsTemplates.find(issuer);
    if (stored != base.m_mapRmsTemplates.end()) list = &stored->second;
  } else {
    list = &base.m_vecCustomRmsTemplates;
  }
  if (list && choice.position >= 0 && choice.position < static_cast<int32_t>(list->size())) {
    name = (*list)[choice.position].name;
    index = (*list)[choice.position].index;
  }
  if (index == -1 || issuer.empty() || name.empty()) return 1;

  InitPdfEngine();
  // With the transient bit the driver writes the complete PDF to the output path, unredacted.
  base.m_dwOptions |= kSettingsTransient;
  const bool converted = base.Convert() == 1;
  base.PrepareTransientRun(1);
  base.SaveDocument(0);
  if (!converted) {
    // The converter replaces the output only with a finished PDF, so what is there now is the
    // user's earlier file (or nothing): it stays. The bit goes, or the next redaction would
    // deliver an unredacted PDF.
    base.m_dwOptions &= ~kSettingsTransient;
    return 1;
  }

  std::u16string redacted, working;
  base.GetTempPdfPaths(redacted, working);
  base.ConvertToFile(working);
  OutputDebugStringW(u"Redact...");
  int protectedOk = 0;
  if (RedactPDFByColor(working.c_str(), redacted.c_str(), kMarkColour, &base.m_mapMarkedAreas,
                       base.m_nRedactionOption)) {
    // The working file holds the unredacted conversion: it must not stand in for the wrapper
    // when the banner cannot be written.
    RemoveFile(working);
    if (AddRmsWrapperBanner(redacted.c_str(), working.c_str()) == 1)
      protectedOk = ProtectWithRmsTemplate(base, working.c_str(), index, name.c_str(), choice.issuer,
                                           issuer.c_str(), choice.custom);
  }
  if (protectedOk == 1) {
    if (base.m_dwOptions & kSettingViewResult) OpenWithReader(base.m_szOutputPath);
  } else {
    // The output path holds the complete, unprotected workbook: it never stays there.
    RemoveFile(base.m_szOutputPath);
    MessageBoxById(GetActiveWindow(), kStringRmsRedactionFailed, MB_ICONERROR);
  }
  base.m_dwOptions &= ~kSettingsTransient;
  RemoveFile(redacted);
  RemoveFile(working);
  return 1;
}
