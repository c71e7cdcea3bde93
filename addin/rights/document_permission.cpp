#include "addin/rights/document_permission.h"

#include <cstdint>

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

int AsNumber(const void* pointer) {
  return static_cast<int>(reinterpret_cast<intptr_t>(pointer));
}

Entry ReadEntry(Permission* permission, LONG index, Trace trace) {
  Entry entry;
  _variant_t at;
  at.vt = VT_I4;
  at.lVal = index;
  UserPermission* user = nullptr;
  Check(permission->Item(at, &user));
  if (trace) trace(u"ICommonInterface::updatePermission pUserPerm: %d", AsNumber(user));
  if (!user) return entry;
  UserPermissionPtr held(user, false);
  entry.present = true;
  Check(held->get_Permission(&entry.rights));
  if (trace) trace(u"ICommonInterface::updatePermission lPermission: %d", static_cast<int>(entry.rights));
  BSTR id = nullptr;
  Check(held->get_UserId(&id));
  entry.userId = TextOf(id);
  if (trace) trace(u"ICommonInterface::updatePermission GetUserId: %s", entry.userId.c_str());
  return entry;
}

bool GrantsPrint(LONG rights) {
  return (rights & msoPermissionFullControl) || (rights & kPrintRight) == kPrintRight;
}

}  // namespace

bool UpdatePermission(Permission* permission, int hostVersion, const IdentityEmails& identityEmails,
                      bool& printAuth, Trace trace) {
  auto log = [&](const char16_t* line) {
    if (trace) trace(u"%s", line);
  };
  auto end = [&]() {
    if (trace) trace(u"ICommonInterface::updatePermission end-m_bPrintAuth: %d\n\n\n\n\n", printAuth ? 1 : 0);
    return true;
  };
  if (trace) trace(u"ICommonInterface::updatePermission begin-pPermission: %d", AsNumber(permission));
  if (!permission) return false;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  Check(permission->get_Enabled(&enabled));
  if (enabled == VARIANT_FALSE) {
    log(u"ICommonInterface::updatePermission if "
        u"(!pPermission->GetEnabled())//\u4e0d\u53d7\u4fdd\u62a4\u7684\u6587\u6863");
    printAuth = true;
    return end();
  }
  printAuth = false;
  log(u"ICommonInterface::updatePermission rms protected document");
  LONG count = 0;
  Check(permission->get_Count(&count));
  BSTR author = nullptr;
  Check(permission->get_DocumentAuthor(&author));
  std::u16string owner = TextOf(author);
  if (trace) trace(u"ICommonInterface::updatePermission lCnt: %d", static_cast<int>(count));
  size_t at = owner.find(u'@');
  auto emails = [&]() {
    std::u16string email = identityEmails ? identityEmails(hostVersion, owner.substr(at)) : std::u16string();
    if (trace) trace(u"ICommonInterface::updatePermission wsEmail: %s", email.c_str());
    return email;
  };

  if (count < 1) return end();
  if (count == 1) {
    Entry entry = ReadEntry(permission, 1, trace);
    if (!entry.present) return false;
    if (entry.rights & msoPermissionFullControl) {
      log(u"ICommonInterface::updatePermission if (lPermission & msoPermissionFullControl)");
      printAuth = true;
      return end();
    }
    if (at != std::u16string::npos && at > 0) {
      if (trace)
        trace(u"ICommonInterface::updatePermission office version : %d, \u6a21\u677f\u65b9\u5f0f\u52a0\u5bc6",
              hostVersion);
      if (SameNoCase(owner, emails())) {
        printAuth = true;
        log(u"ICommonInterface::updatePermission OWNER\u6253\u5f00\n\n\n\n\n");
        return true;
      }
    }
    printAuth = (entry.rights & kPrintRight) == kPrintRight;
    log(printAuth ? u"ICommonInterface::updatePermission has print"
                  : u"ICommonInterface::updatePermission NO print");
    return end();
  }

  // Several entries. Old hosts are asked the same question as new ones: granting printing
  // without looking at the entries would offer the buttons to users the document denies.
  if (at == std::u16string::npos || at == 0) {
    log(u"ICommonInterface::updatePermission office version >= 2013, "
        u"\u975e\u6a21\u677f\u65b9\u5f0f\u52a0\u5bc6\n\n\n\n\n");
    return true;
  }
  std::u16string email = emails();
  if (email.empty()) {
    log(u"ICommonInterface::updatePermission if (wsEmail.size() <= 0)\n\n\n\n\n");
    return true;
  }
  if (SameNoCase(owner, email)) {
    printAuth = true;
    log(u"ICommonInterface::updatePermission if (wsOwnerEmail.compare(wsEmail) == 0)\n\n\n\n\n");
    return true;
  }
  for (LONG i = 1; i <= count; ++i) {
    Entry entry = ReadEntry(permission, i, trace);
    if (!entry.present) return false;
    bool everyone =
        Lower(entry.userId).find(kAllStaff) != std::u16string::npos || SameNoCase(entry.userId, u"Everyone");
    bool user = !everyone && SameNoCase(entry.userId, email);
    if (everyone)
      log(u"ICommonInterface::updatePermission AllStaff-7184AB3F-CCD1-46F3-8233-3E09E9CF0E66 Everyone");
    if (user) log(u"wsUserId.CompareNoCase(wsEmail.c_str()) == 0");
    if (!everyone && !user && SameNoCase(entry.userId, u"OWNER"))
      log(u"ICommonInterface::updatePermission wsUserId.CompareNoCase(L\"OWNER\") == 0");
    if (everyone || user) {
      if (GrantsPrint(entry.rights)) {
        log(entry.rights & msoPermissionFullControl
                ? u"ICommonInterface::updatePermission if (lPermission & msoPermissionFullControl)"
                : u"ICommonInterface::updatePermission has print");
        printAuth = true;
        break;
      }
      log(u"ICommonInterface::updatePermission NO print");
      printAuth = false;
    }
    log(u"ICommonInterface::updatePermission for() \n\n");
  }
  return end();
}

}  // namespace Rights
