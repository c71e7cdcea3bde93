// The print decision over the stand-in's IRM permission objects, one row per case.
#include "addin/rights/document_permission.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/office/office_com_util.h"

namespace {

struct Case {
  const char* what;
  bool enabled;
  std::u16string author;
  std::vector<std::pair<std::u16string, LONG>> entries;
  int version;
  std::u16string identities;  // what the identity lookup answers for the author's domain
  bool print;
};

TEST(DocumentPermission, PrintFlagFollowsTheEntriesAndTheSignedInIdentity) {
  const Case cases[] = {
      {"not protected", false, u"", {}, 16, u"", true},
      {"protected, no entries", true, u"ann@x.com", {}, 16, u"", false},
      {"print and extract", true, u"ann@x.com", {{u"bob@x.com", 24}}, 16, u"", true},
      {"print alone", true, u"ann@x.com", {{u"bob@x.com", 16}}, 16, u"", false},
      {"full control", true, u"ann@x.com", {{u"bob@x.com", 64}}, 16, u"", true},
      {"owner signed in, other case", true, u"Ann@X.com", {{u"bob@x.com", 1}}, 16, u"ann@x.COM", true},
      {"several, author without @",
       true,
       u"ann",
       {{u"Everyone", 24}, {u"bob@x.com", 1}},
       15,
       u"bob@x.com",
       false},
      {"several, Everyone prints",
       true,
       u"ann@x.com",
       {{u"Everyone", 24}, {u"bob@x.com", 1}},
       16,
       u"bob@x.com",
       true},
      {"several, own entry without print",
       true,
       u"ann@x.com",
       {{u"bob@x.com", 1}, {u"cy@x.com", 24}},
       16,
       u"bob@x.com",
       false},
      {"several, all staff",
       true,
       u"ann@x.com",
       {{u"x-AllStaff-7184AB3F-CCD1-46F3-8233-3E09E9CF0E66", 64}, {u"bob@x.com", 1}},
       16,
       u"bob@x.com",
       true},
      {"two identities match no single entry",
       true,
       u"ann@x.com",
       {{u"bob@x.com", 24}, {u"cy@x.com", 24}},
       16,
       u"bob@x.com|cy@x.com",
       false},
      {"several, no identity", true, u"ann@x.com", {{u"Everyone", 24}, {u"bob@x.com", 1}}, 16, u"", false},
      // Old hosts are not granted printing unchecked.
      {"Excel 2010, several, none applies",
       true,
       u"ann@x.com",
       {{u"cy@x.com", 24}, {u"dan@x.com", 24}},
       14,
       u"bob@x.com",
       false},
      {"Excel 2010, several, own entry prints",
       true,
       u"ann@x.com",
       {{u"cy@x.com", 1}, {u"BOB@x.com", 24}},
       14,
       u"bob@x.com",
       true},
  };
  for (const Case& c : cases) {
    ATL::CComPtr<CPermission> permission;
    ASSERT_EQ(KtwCreateObject(permission), S_OK);
    permission->m_enabled = c.enabled;
    permission->m_author = c.author;
    for (const auto& e : c.entries) permission->Grant(e.first, e.second);
    std::u16string askedDomain;
    auto identities = [&](int, const std::u16string& domain) {
      askedDomain = domain;
      return c.identities;
    };
    bool print = !c.print;
    EXPECT_TRUE(Rights::UpdatePermission(permission, c.version, identities, print)) << c.what;
    EXPECT_EQ(print, c.print) << c.what;
    if (!askedDomain.empty()) {
      EXPECT_EQ(askedDomain[0], u'@') << c.what;
    }
  }
  bool print = true;
  EXPECT_FALSE(Rights::UpdatePermission(nullptr, 16, nullptr, print));
}

}  // namespace
