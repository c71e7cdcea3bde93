/*
 * Reads issuers and templates from the rights library and turns them into ribbon menu XML.
 * RefreshRmsTemplates checks the client and calls LoadRmsTemplates, which sorts each issuer's
 * templates and has BuildRmsTemplateMenuXml write and store them. The numbers in the control ids
 * are positions in the lists kept in the command base, not the library's own indices, so lists and
 * menu have to be filled in the same run and the same order. A run without a menu only queries the
 * library and then makes the ribbon ask again.
 */
#include "addin/rights/rms_template_menu.h"

#include <cstdarg>

#include "addin/command/addin_utilities.h"
#include "addin/rights/rms_library.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/format.h"
#include "platform/win32/headless_windows.h"
#include "services/util/product_identity.h"
#include "services/util/text_functions.h"

namespace {

// Calls here pass numbers only; names, whose length is unknown, go straight to OutputDebugStringW
// instead of through this 256-character buffer.
void Debug(const WCHAR* format, ...) {
  WCHAR text[256];
  va_list args;
  va_start(args, format);
  FormatWindowsTextV(text, 256, format, args);
  va_end(args);
  OutputDebugStringW(text);
}

std::u16string Escaped(const std::u16string& text) {
  CQV_WideString out;
  XmlEscape(text.c_str(), static_cast<int32_t>(text.size()), out);
  return std::u16string(out.c_str(), out.GetLength());
}

// The longest value, -2147483648, takes 11 characters and the terminator.
std::u16string Number(int32_t value) {
  WCHAR text[16];
  FormatWindowsText(text, 16, u"%d", value);
  return text;
}

// The ribbon shows "&&" as one ampersand; a single one would mark an access key.
std::u16string Label(const std::u16string& name) {
  std::u16string doubled;
  for (char16_t c : name) doubled += c == u'&' ? std::u16string(u"&&") : std::u16string(1, c);
  // Doubling has to come before escaping: "R&D" becomes "R&&D" and then two escaped ampersands.
  // The other way round, the ampersand that opens each entity would be doubled and the XML broken.
  return Escaped(doubled);
}

// Each name keeps its library index while its position changes. If {"B", 0} and {"A", 1} are
// sorted by name, position 0 holds "A" with index 1, and a click on button 0 leads to library
// index 1. For an empty list the last position passed is -1.
void SortTemplates(RmsTemplateList& list) {
  std::vector<NamedEntry> entries;
  for (const RmsTemplate& entry : list) entries.emplace_back(entry.name, entry.index);
  SortNamedEntries(entries, 0, static_cast<int32_t>(entries.size()) - 1);
  for (size_t i = 0; i < list.size(); ++i) list[i] = {entries[i].first, entries[i].second};
}

void AppendButton(std::u16string& menu, const std::u16string& id, const std::u16string& name) {
  const std::u16string item =
      u"<button id=\"" + id + u"\" label =\"" + Label(name) + u"\" onAction =\"OnClickVarneRedacted\" />";
  OutputDebugStringW(id.c_str());
  OutputDebugStringW(name.c_str());
  menu += item;
}

}  // namespace

int LoadCustomRmsTemplates(ICommonInterface& base) {
  if (!base.m_pfnGetCustomTemplateCount || !base.m_pfnGetCustomTemplateInfo) return 0;
  OutputDebugStringW(u"Get Custom template");
  int32_t count = 0;
  // A count the library leaves unset stays 0, and the list ends up empty.
  base.m_pfnGetCustomTemplateCount(&count);
  Debug(u"custom rms count is %d", count);
  base.m_vecCustomRmsTemplates.clear();
  for (int32_t k = 0; k < count; ++k) {
    int32_t value = 0;
    const WCHAR* name = nullptr;
    const WCHAR* text = nullptr;
    base.m_pfnGetCustomTemplateInfo(k, &value, &name, &text, GetActiveWindow());
    if (name) OutputDebugStringW(name);
    if (text) OutputDebugStringW(text);
    // The number kept is k, with which the library was asked, not the value it filled in. Entries
    // without a name are left out, so position and k can differ even before sorting.
    if (name) base.m_vecCustomRmsTemplates.push_back({name, k});
  }
  SortTemplates(base.m_vecCustomRmsTemplates);
  return 1;
}

int BuildRmsTemplateMenuXml(ICommonInterface& base, std::u16string* menu, const std::u16string& issuer,
                            int32_t issuerNumber, RmsTemplateList list, const RmsTemplateList& custom,
                            bool single) {
  if (!menu || issuer.empty()) return 0;
  const std::u16string i = Number(issuerNumber);
  if (!single) {
    // The issuer's name is the client's text: escaped like every other label, so that a name
    // with "&", "<" or a quote cannot break the menu or add elements of its own.
    *menu += u"<menu id=\"Menu" + i + u"\" label =\"" + Escaped(issuer) + u"\">";
    OutputDebugStringW(issuer.c_str());
  }
  // j is the position in the sorted list, which RunRmsRedaction uses to find name and library
  // index again.
  for (size_t j = 0; j < list.size(); ++j)
    AppendButton(*menu, u"Menu" + i + u"Button" + Number(static_cast<int32_t>(j)), list[j].name);
  const bool hadTemplates = !list.empty();
  for (size_t k = 0; k < custom.size(); ++k) {
    // The separator comes once, before the first custom item, and only when templates of the
    // issuer stand above it.
    if (hadTemplates && k == 0) {
      *menu += u"<menuSeparator id=\"separatorMessage" + i + u"\" />";
      OutputDebugStringW((u"separatorMessage" + i).c_str());
    }
    AppendButton(*menu, u"CustomMenu" + i + u"Button" + Number(static_cast<int32_t>(k)), custom[k].name);
    // Custom entries go behind the issuer's own, so the positions in the "Menu" ids stay valid.
    // With two own templates and one custom, the custom one is stored at position 2, but its id
    // ends in "Button0" because it is looked up in the custom list.
    list.push_back(custom[k]);
  }
  base.m_mapRmsTemplates.emplace(issuer, std::move(list));
  if (!single) *menu += u"</menu>";
  return 1;
}

int LoadRmsTemplates(ICommonInterface& base, std::u16string* menu) {
  if (!base.m_pfnGetIssuerCount || !base.m_pfnGetIssuer || !base.m_pfnGetTemplateCount ||
      !base.m_pfnGetTemplateName)
    return 0;
  // The custom list must be ready before the loop, as every issuer's menu repeats it. Without a
  // menu the lists stay untouched, since the ids of a menu already shown refer to them.
  if (menu) {
    LoadCustomRmsTemplates(base);
    base.m_vecRmsIssuers.clear();
  }
  HWND window = GetActiveWindow();
  Debug(u"GetIssuerCount bSilent is %d", base.m_bSilentRMS);
  int32_t count = 0;
  // Just the low byte of the library's answers counts as the result; higher bits are ignored.
  if (!(base.m_pfnGetIssuerCount(base.m_bSilentRMS, window, &count) & 0xFF)) return 0;
  Debug(u"rms issuer count is %d", count);
  for (int32_t i = 0; i < count; ++i) {
    const WCHAR* issuerText = nullptr;
    if (!(base.m_pfnGetIssuer(i, window, &issuerText) & 0xFF)) issuerText = nullptr;
    const std::u16string issuer = issuerText ? issuerText : u"";
    OutputDebugStringW(u"GetTemplateCount");
    Debug(u"m_nRefreshIssuer = %d, m_bCheckRmsServer = %d.", base.m_nRefreshIssuer, base.m_bSilentRMS);
    // -1 refreshes every issuer; another number refreshes that issuer alone, and only while
    // m_bSilentRMS is 0. With 2 and 0, issuer 2 is refreshed and issuers 0 and 1 are not.
    const bool refresh =
        base.m_nRefreshIssuer == -1 || (base.m_nRefreshIssuer == i && base.m_bSilentRMS == 0);
    int32_t templates = 0;
    if (!(base.m_pfnGetTemplateCount(!refresh, issuer.c_str(), i, refresh, window, &templates) & 0xFF))
      return 0;
    OutputDebugStringW(u"Reload template");
    if (!menu) continue;
    Debug(u"rms temp count is %d", templates);
    RmsTemplateList list;
    for (int32_t j = 0; j < templates; ++j) {
      const WCHAR* name = nullptr;
      if (!(base.m_pfnGetTemplateName(j, issuer.c_str(), i, window, &name) & 0xFF) || !name) continue;
      OutputDebugStringW(name);
      list.push_back({name, j});
    }
    SortTemplates(list);
    BuildRmsTemplateMenuXml(base, menu, issuer, i, std::move(list), base.m_vecCustomRmsTemplates, count == 1);
    // Stored even when the name is empty and no items were written, so that position i still
    // matches the issuer number in the ids.
    base.m_vecRmsIssuers.push_back(issuer);
  }
  return 1;
}

int RefreshRmsTemplates(ICommonInterface& base, std::u16string* menu) {
  if (!base.m_bRMSSignInClient) {
    OutputDebugStringW(u"m_bRMSSignInClient");
    if (!base.m_pfnCheckRMSIsAvailable ||
        !base.m_pfnCheckRMSIsAvailable(RmsClientPath().c_str(), AddinAppType, GetActiveWindow(), 0))
      return 0;
  }
  if (LoadRmsTemplates(base, menu) == 1 && !menu) {
    OutputDebugStringW(u"CheckSuccess");
    // Set before the control is invalidated, so that the read for the new menu already runs with
    // the silent flag.
    base.m_bSilentRMS = 1;
    // _com_issue_error throws, so a missing ribbon or a failed call reaches the caller as a
    // _com_error, not as a return value.
    if (!base.m_spRibbonUI) _com_issue_error(E_POINTER);
    const HRESULT hr = base.m_spRibbonUI->InvalidateControl(_bstr_t(u"dynamic"));
    if (FAILED(hr)) _com_issue_error(hr);
  }
  return 1;
}
