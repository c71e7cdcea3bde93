// The commands that lead out of Excel: web pages of the maker, the translation page, the
// PDF-to-Word partner tool, and the add-in's way of opening an address in the browser.
#pragma once

#include <string>

#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// OpenUrl (addin_utilities.h) in the shape the sign-in library wants for its links.
void OpenUrlForLogin(HWND owner, const WCHAR* url, int showCommand, int forceHandler);

// "store", "rorarevavo_zer", "home" or empty, by ribbon control id.
std::u16string GetWebsitePageKey(const std::u16string& controlId);
struct WebsiteUrlParts {
  std::u16string productName;   // escaped as code-page bytes
  std::u16string languageCode;  // empty: en-US
  std::u16string version;       // the product program's file version; the first two numbers go
};
std::u16string BuildWebsiteUrl(const std::u16string& endpoint, const std::u16string& pageKey,
                               const WebsiteUrlParts& parts);
// The maker's web page of a page key for this product, language and version, blanks as %20.
std::u16string WebsitePageUrl(const std::u16string& pageKey);
// The part of the language file's name between "nuvcreatorlang_" and ".xml".
std::u16string GetUiLanguageCode(const std::u16string& languageFilePath);
void OpenWebsiteLink(const std::u16string& controlId);

// The partner tool: started when its signature names the configured publisher; otherwise
// unpacked from its package, or downloaded over https first. Reports the add-on action.
void OpenPdfToWord();
void OpenTranslate();

// Setting names (under the web settings key) and their defaults.
extern const WCHAR kPartnerPackageUrlSetting[];
extern const WCHAR kPartnerPublisherSetting[];
extern const WCHAR kTranslateUrlSetting[];
extern const WCHAR kWebsiteEndpointSetting[];
