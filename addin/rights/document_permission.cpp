#include "addin/rights/document_permission.h"

#include "platform/com/com_error.h"

namespace Rights {

namespace {

constexpr LONG kPrintRight = msoPermissionPrint | msoPermissionExtract;
const char16_t kAllStaff[] = u"allstaff-7184ab3f-ccd1-46f3-8233-3e09e9cf0e66";

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  return Lower(a) == Lower(b);
}

void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

std::u16string TextOf(BSTR text) {
  std::u16string out = text ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return out;
}

struct Entry {
  bool present = false;
  LONG rights = 0;
  std::u16string userId;
};

Entry ReadEntry(Permission* permission, LONG index) {
  Entry entry;
  _variant_t at;
  at.vt = VT_I4;
  at.lVal = index;
  UserPermission* user = nullptr;
  Check(permission->Item(at, &user));
  if (!user) return entry;
  UserPermissionPtr held(user, false);
  entry.present = true;
  Check(held->get_Permission(&entry.rights));
  BSTR id = nullptr;
  Check(held->get_UserId(&id));
  entry.userId = TextOf(id);
  return entry;
}

bool GrantsPrint(LONG rights) {
  return (rights & msoPermissionFullControl) || (rights & kPrintRight) == kPrintRight;
}

}  // namespace

bool UpdatePermission(Permission* permission, int hostVersion, const IdentityEmails& identityEmails,
                      bool& printAuth) {
  if (!permission) return false;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  Check(permission->get_Enabled(&enabled));
  if (enabled == VARIANT_FALSE) {
    printAuth = true;
    return true;
  }
  printAuth = false;
  LONG count = 0;
  Check(permission->get_Count(&count));
  BSTR author = nullptr;
  Check(permission->get_DocumentAuthor(&author));
  std::u16string owner = TextOf(author);
  size_t at = owner.find(u'@');
  auto emails = [&]() { return identityEmails ? identityEmails(hostVersion, owner.substr(at)) : std::u16string(); };

  if (count < 1) return true;
  if (count == 1) {
    Entry entry = ReadEntry(permission, 1);
    if (!entry.present) return false;
    if (entry.rights & msoPermissionFullControl) {
      printAuth = true;
      return true;
    }
    if (at != std::u16string::npos && at > 0 && SameNoCase(owner, emails())) {
      printAuth = true;
      return true;
    }
    printAuth = (entry.rights & kPrintRight) == kPrintRight;
    return true;
  }

  // Several entries. Old hosts are asked the same question as new ones: granting printing
  // without looking at the entries would offer the buttons to users the document denies.
  if (at == std::u16string::npos || at == 0) return true;
  std::u16string email = emails();
  if (email.empty()) return true;
  if (SameNoCase(owner, email)) {
    printAuth = true;
    return true;
  }
  for (LONG i = 1; i <= count; ++i) {
    Entry entry = ReadEntry(permission, i);
    if (!entry.present) return false;
    bool applies = Lower(entry.userId).find(kAllStaff) != std::u16string::npos ||
                   SameNoCase(entry.userId, u"Everyone") || SameNoCase(entry.userId, email);
    if (!applies) continue;
    if (GrantsPrint(entry.rights)) {
      printAuth = true;
      break;
    }
    printAuth = false;
  }
  return true;
}

}  // namespace Rights
