// The writer's password set-up: the entries it computes must be accepted by our own handler
// (opening the file through the parser) and by qpdf.
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/standard_security_handler.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/document/security_test_support.h"

namespace {

// The set-up receives these sixteen characters raw and EncryptedPdf writes the same bytes as hex.
// Both sides must agree, because below revision 5 the ID is hashed into the file key.
const char kFileID[] = "0123456789ABCDEF";

// One encryption scheme to set up. lengthBits counts bits and is divided by 8 wherever bytes are
// needed, so 128 becomes 16.
struct SetupCase {
  const char* name;
  int v;
  int r;
  int lengthBits;
  const char* method;  // null below V 4
};

// Writes the bytes as a PDF hex string, so parentheses, backslashes and zero bytes in the computed
// entries need no escaping. Byte 0x4F splits into 4 and 15 and comes out as 4F.
std::string Hex(const CQV_ByteString& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (int32_t i = 0; i < bytes.GetLength(); ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out + ">";
}

// Builds the dictionary as it stands before set-up, without O and U, which PrepareEncryption adds
// in place. Callers release only the outer dictionary; the nested ones are handed over through
// SetAt.
RIRE_Dictionary* MakeEncryptDict(const SetupCase& c) {
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetName("Filter", "Standard");
  dict->SetInteger("V", c.v);
  dict->SetInteger("R", c.r);
  // P takes part in the key or is sealed in Perms, depending on the revision. EncryptedPdf's text
  // and the GetPermissionFlags check repeat this number, so all three must change together.
  dict->SetInteger("P", -3904);
  dict->SetInteger("Length", c.lengthBits);
  if (c.method) {
    RIRE_Dictionary* filter = RIRE_Dictionary::Create();
    filter->SetName("CFM", c.method);
    // The crypt filter's Length is given in bytes, unlike the one above in bits: 256 there is 32
    // here.
    filter->SetInteger("Length", c.lengthBits / 8);
    filter->SetName("AuthEvent", "DocOpen");
    RIRE_Dictionary* filters = RIRE_Dictionary::Create();
    filters->SetAt("StdCF", filter);
    dict->SetAt("CF", filters);
    dict->SetName("StmF", "StdCF");
    dict->SetName("StrF", "StdCF");
  }
  return dict;
}

// Both entries hold the same text but are separate objects, so the array never holds one object
// twice. The caller releases the array.
RIRE_Array* MakeIDArray(const char* first) {
  RIRE_Array* ids = RIRE_Array::Create();
  ids->Append(RIRE_String::Create(first));
  ids->Append(RIRE_String::Create(first));
  return ids;
}

// A PDF without strings or streams, so that only the Encrypt dictionary decides whether a
// password opens it.
std::string EncryptedPdf(const SetupCase& c, RIRE_Dictionary* encrypt, const char* fileID = kFileID) {
  // These values come from c and not from encrypt, so they have to repeat what MakeEncryptDict
  // set. A different P or Length would make the reader derive another key and refuse both
  // passwords.
  std::string entries = "/Filter /Standard /V " + std::to_string(c.v) + " /R " + std::to_string(c.r) +
                        " /P -3904 /Length " + std::to_string(c.lengthBits);
  if (c.method)
    entries += std::string(" /CF << /StdCF << /CFM /") + c.method + " /Length " +
               std::to_string(c.lengthBits / 8) + " /AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF";
  // Only the entries that set-up stored are copied. OE, UE and Perms belong to the AES-256
  // revisions and are passed over for the others.
  for (const char* key : {"O", "U", "OE", "UE", "Perms"}) {
    if (encrypt->HasKey(key)) entries += std::string(" /") + key + " " + Hex(encrypt->GetString(key));
  }
  const std::string id = Hex(CQV_ByteString(fileID));
  return BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                       {4, "<< " + entries + " >>"}},
                      "/Root 1 0 R /Encrypt 4 0 R /ID [" + id + " " + id + "]", "%PDF-1.7\n");
}

// The tests further down pick their case by index: 1 is RC4 128, 2 is AES 128 and 3 is AES 256. A
// new case belongs at the end.
const SetupCase kCases[] = {
    {"R2RC4_40", 1, 2, 40, nullptr},
    {"R3RC4_128", 2, 3, 128, nullptr},
    {"R4AES128", 4, 4, 128, "AESV2"},
    {"R6AES256", 5, 6, 256, "AESV3"},
};

class SecuritySetupTest : public ::testing::TestWithParam<SetupCase> {};

// Sets up one scheme, writes the entries into a small file and reads it back with each password.
// Reader and writer must agree on the file key itself, since an accepted password alone would not
// prove that.
TEST_P(SecuritySetupTest, EntriesOpenWithBothPasswordsInOurParserAndQpdf) {
  const SetupCase& c = GetParam();
  RIRE_Dictionary* encrypt = MakeEncryptDict(c);
  RIRE_Array* ids = MakeIDArray(kFileID);
  RIRE_StandardSecurityHandler handler;
  handler.PrepareEncryption(encrypt, ids, "user", "owner", true, false);

  // From revision 5 on, O and U carry a 32-byte hash followed by two 8-byte salts, which makes 48.
  // Before that they are plain 32-byte values.
  const int32_t expected = c.r >= 5 ? 48 : 32;
  EXPECT_EQ(encrypt->GetString("O").GetLength(), expected);
  EXPECT_EQ(encrypt->GetString("U").GetLength(), expected);
  if (c.r >= 5) {
    EXPECT_EQ(encrypt->GetString("OE").GetLength(), 32);
    EXPECT_EQ(encrypt->GetString("UE").GetLength(), 32);
    EXPECT_EQ(encrypt->GetString("Perms").GetLength(), 16);
  }
  const std::string pdf = EncryptedPdf(c, encrypt);

  for (const char* password : {"user", "owner"}) {
    TestOpenedPdf opened(pdf, password);
    ASSERT_EQ(opened.Result(), kParseSuccess) << password;
    RIRE_StandardSecurityHandler* reader = opened.Parser().GetSecurityHandler()->AsStandardHandler();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->IsOwnerAccess(), std::string(password) == "owner");
    EXPECT_EQ(reader->GetPermissionFlags(), -3904);
    // Compares as many bytes as the scheme's key has: 5 for the 40-bit case, 16 for 128 bits and
    // 32 for 256.
    EXPECT_EQ(0, CoreMemCompare(reader->GetKeyBuffer(), handler.GetKeyBuffer(),
                                static_cast<size_t>(c.lengthBits / 8)));
  }
  // A wrong password must be reported as such, not as a damaged file.
  TestOpenedPdf wrong(pdf, "guess");
  EXPECT_EQ(wrong.Result(), kParsePasswordError);

  // The parser checks above have already run here, so they count even where qpdf is not installed.
  REQUIRE_QPDF();
  TestScratchFolder folder;
  const std::string path = folder.File("setup.pdf");
  WriteWholeFile(path, pdf);
  EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=user", path}, "/dev/null"), 0);
  EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=owner", path}, "/dev/null"), 0);
  // qpdf exits with 2 on errors, a refused password included. The exact value matters: RunProgram
  // gives 127 when qpdf could not be executed, which must not pass as a refusal.
  EXPECT_EQ(RunProgram({"qpdf", "--check", "--password=guess", path}, "/dev/null"), 2);

  RIRE_Object::Release(ids);
  RIRE_Object::Release(encrypt);
}

INSTANTIATE_TEST_SUITE_P(Revisions, SecuritySetupTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SetupCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, which limits what SetupCase::name may hold.
                           return std::string(info.param.name);
                         });

TEST(SecuritySetup, EmptyOwnerPasswordMakesUserPasswordTheOwner) {
  RIRE_Dictionary* encrypt = MakeEncryptDict(kCases[1]);
  RIRE_Array* ids = MakeIDArray(kFileID);
  RIRE_StandardSecurityHandler handler;
  handler.PrepareEncryption(encrypt, ids, "user", "", true, false);
  TestOpenedPdf opened(EncryptedPdf(kCases[1], encrypt), "user");
  ASSERT_EQ(opened.Result(), kParseSuccess);
  EXPECT_TRUE(opened.Parser().GetSecurityHandler()->IsOwnerAccess());
  RIRE_Object::Release(ids);
  RIRE_Object::Release(encrypt);
}

// The shorter PrepareEncryption call gets only the user password and a new ID. It must leave O
// alone, since it cannot recompute it, and still produce a file that the old owner password opens.
TEST(SecuritySetup, UserPasswordFormUnderNewIdentifierKeepsOwnerEntry) {
  for (const SetupCase& c : {kCases[2], kCases[3]}) {
    RIRE_Dictionary* encrypt = MakeEncryptDict(c);
    RIRE_Array* ids = MakeIDArray(kFileID);
    RIRE_StandardSecurityHandler first;
    first.PrepareEncryption(encrypt, ids, "user", "owner", true, false);
    // Copied before the second set-up, which rewrites the same dictionary in place.
    const CQV_ByteString owner = encrypt->GetString("O");
    const CQV_ByteString user = encrypt->GetString("U");

    const char newID[] = "FEDCBA9876543210";
    RIRE_Array* newIds = MakeIDArray(newID);
    RIRE_StandardSecurityHandler second;
    second.PrepareEncryption(encrypt, newIds, "user", false);
    EXPECT_EQ(encrypt->GetString("O"), owner) << c.name;
    // At revision 4 the ID is hashed into both the key and U, so a new ID has to change them.
    if (c.r < 5) {
      EXPECT_NE(encrypt->GetString("U"), user) << c.name;
      EXPECT_NE(0, CoreMemCompare(first.GetKeyBuffer(), second.GetKeyBuffer(), 16)) << c.name;
    } else {
      // At revision 6 the key does not depend on the ID. The second set-up has to keep the
      // existing key, because the owner's OE entry still seals that one.
      EXPECT_EQ(0, CoreMemCompare(first.GetKeyBuffer(), second.GetKeyBuffer(), 32)) << c.name;
    }
    // The file must carry the new ID; with the old one the revision 4 entries would no longer
    // match.
    const std::string pdf = EncryptedPdf(c, encrypt, newID);
    for (const char* password : {"user", "owner"}) {
      TestOpenedPdf opened(pdf, password);
      EXPECT_EQ(opened.Result(), kParseSuccess) << c.name << " " << password;
    }
    RIRE_Object::Release(newIds);
    RIRE_Object::Release(ids);
    RIRE_Object::Release(encrypt);
  }
}

TEST(SecuritySetup, AES256SetUpsDrawFreshSaltsAndKeys) {
  RIRE_Dictionary* a = MakeEncryptDict(kCases[3]);
  RIRE_Dictionary* b = MakeEncryptDict(kCases[3]);
  RIRE_StandardSecurityHandler first;
  RIRE_StandardSecurityHandler second;
  // The ID array may be null here because AES-256 set-up does not use the ID. All other inputs are
  // equal, so a difference between the two results can only come from random bytes.
  first.PrepareEncryption(a, nullptr, "user", "owner", true, false);
  second.PrepareEncryption(b, nullptr, "user", "owner", true, false);
  for (const char* key : {"O", "U", "OE", "UE"}) EXPECT_NE(a->GetString(key), b->GetString(key)) << key;
  EXPECT_NE(0, CoreMemCompare(first.GetKeyBuffer(), second.GetKeyBuffer(), 32));
  RIRE_Object::Release(a);
  RIRE_Object::Release(b);
}

TEST(SecuritySetup, UnusableDictionaryWritesNothing) {
  // Differing stream and string filters, and embedded files only below V 4.
  RIRE_Dictionary* differing = MakeEncryptDict(kCases[2]);
  // StrF still names StdCF, so the two filters now differ.
  differing->SetName("StmF", "Identity");
  RIRE_Dictionary* low = MakeEncryptDict(kCases[1]);
  RIRE_StandardSecurityHandler handler;
  handler.PrepareEncryption(differing, nullptr, "user", "owner", true, false);
  // The last argument asks for embedded files only, which needs crypt filters and so cannot work
  // with the V 2 dictionary.
  handler.PrepareEncryption(low, nullptr, "user", "owner", true, true);
  // The refusal shows only in the dictionary: no entry may have been written before the check
  // failed.
  EXPECT_FALSE(differing->HasKey("O"));
  EXPECT_FALSE(differing->HasKey("U"));
  EXPECT_FALSE(low->HasKey("O"));
  RIRE_Object::Release(differing);
  RIRE_Object::Release(low);
}

TEST(SecuritySetup, EmbeddedFilesFilterAnswersItsCipher) {
  RIRE_Dictionary* encrypt = MakeEncryptDict(kCases[2]);
  encrypt->SetName("StmF", "Identity");
  encrypt->SetName("StrF", "Identity");
  encrypt->SetName("EFF", "StdCF");
  RIRE_StandardSecurityHandler handler;
  int32_t cipher = 0;
  int32_t length = 0;
  // With streams and strings left as Identity, the answer has to come from the filter named by
  // EFF: AESV2 with 128 / 8 = 16 bytes. No password has been set up yet, so the key's content is
  // not checked below.
  ASSERT_TRUE(handler.LoadEncryptDictForCreate(encrypt, true, cipher, length));
  EXPECT_EQ(cipher, kCipherAES);
  EXPECT_EQ(length, 16);
  const uint8_t* key = nullptr;
  int32_t filterCipher = 0;
  int32_t filterLength = 0;
  EXPECT_TRUE(handler.GetFilterCryptInfo("StdCF", filterCipher, key, filterLength));
  EXPECT_EQ(filterCipher, kCipherAES);
  RIRE_Object::Release(encrypt);
}

}  // namespace
