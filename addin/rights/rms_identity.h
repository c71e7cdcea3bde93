// The e-mail addresses of the identities signed in to Office and to the rights-management client,
// as the permission check compares them with a protected workbook's author.
#pragma once

#include <string>

namespace Rights {

// The signed-in addresses whose lower-case form holds the lower-case domain after its first
// character, joined by "|"; "" when none. A null domain accepts every address. Office 2013 and
// 2016 identities come first (registry), then the rights client's identity (registry, from 2013
// on), then, before 2013, the licence files of the DRM folder. A registry value longer than 259
// characters is passed over.
std::u16string GetRmsIdentityEmails(int hostVersion, const char16_t* domain);

}  // namespace Rights
