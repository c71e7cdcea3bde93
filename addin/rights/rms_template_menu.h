// The rights-management template items of the redaction menu: issuers and templates read from
// the library into the command base, and written as ribbon menu XML whose control ids
// ("Menu%dButton%d", "CustomMenu%dButton%d") lead the click back to the template.
#pragma once

#include <string>

#include "addin/command/common_interface.h"

// With a menu: appends the items (the redaction menu's content). Without: checks the client when
// it was not found usable before, reads issuers and templates and makes the ribbon ask for the
// menu again. 0 only when the client check failed.
int RefreshRmsTemplates(ICommonInterface& base, std::u16string* menu);
// 1, or 0 when the library failed to count issuers or an issuer's templates (the items written
// so far stay).
int LoadRmsTemplates(ICommonInterface& base, std::u16string* menu);
// One issuer's items (in a submenu of its own unless single); list is stored under the issuer's
// name unless a list is stored there already. 0 without a menu or issuer name.
int BuildRmsTemplateMenuXml(ICommonInterface& base, std::u16string* menu, const std::u16string& issuer,
                            int32_t issuerNumber, RmsTemplateList list, const RmsTemplateList& custom,
                            bool single);
// The user's custom templates, sorted; 0 when the library offers none.
int LoadCustomRmsTemplates(ICommonInterface& base);
