// Whether the current user may print a rights-protected workbook, from its IRM permission
// entries and the e-mail addresses of the signed-in identities. The answer only steers the
// ribbon (the create and redaction buttons); the rights client enforces the rights itself.
#pragma once

#include <functional>
#include <string>

#include "platform/office/permission.h"

namespace Rights {

// The signed-in identities' addresses in a domain ("@example.com"), joined by "|"; "" for none.
using IdentityEmails = std::function<std::u16string(int hostVersion, const std::u16string& domain)>;

// Sets printAuth from the permission object; false for a null object or a missing entry.
bool UpdatePermission(Permission* permission, int hostVersion, const IdentityEmails& identityEmails,
                      bool& printAuth);

}  // namespace Rights
