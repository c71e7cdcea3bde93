// The password handler on dictionaries read from qpdf's files and changed, and on dictionaries
// built by hand: password forms, damaged entries, crypt filters and the embedded-file filter.
#include "core/pdf/document/standard_security_handler.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/runtime/binary_buffer.h"
#include "tests/core/pdf/document/security_test_support.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

// An encrypted copy of the plain test file, opened far enough to reach its Encrypt dictionary.
class QpdfEncrypted {
 public:
  // Must succeed before Opens is called, since it sets the dictionary and the ID that Opens uses.
  // Both are borrowed from m_Parser and stay valid while this object lives. Tests change the
  // dictionary in place, and the next Opens sees the change.
  bool Make(const std::vector<std::string>& encryptArgs) {
    WriteWholeFile(m_Folder.File("plain.pdf"), MakePlainTestPDF());
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), encryptArgs.begin(), encryptArgs.end());
    argv.push_back(m_Folder.File("plain.pdf"));
    argv.push_back(m_Folder.File("enc.pdf"));
    // Any exit status but 0 counts as failure, including the one qpdf uses for warnings.
    if (RunProgram(argv) != 0) return false;
    m_Parser.reset(new TestDocParser());
    if (!m_Parser->Open(ReadWholeFile(m_Folder.File("enc.pdf")))) return false;
    RIRE_Dictionary* trailer = m_Parser->GetTrailer();
    RIRE_Object* encrypt = trailer ? trailer->GetItem("Encrypt") : nullptr;
    if (!encrypt || encrypt->GetType() != kPDFObjReference) return false;
    RIRE_Object* object =
        m_Parser->Holder()->GetObjectByNumber(static_cast<RIRE_Reference*>(encrypt)->GetTargetNumber());
    m_pEncrypt = object ? object->GetDict() : nullptr;
    m_Security.m_pID = trailer->GetArray("ID");
    return m_pEncrypt != nullptr;
  }

  // Sets only the byte password; a wide password stored in m_Security earlier stays in force. The
  // caller passes the handler in to inspect its key and access afterwards.
  bool Opens(const CQV_ByteString& password, RIRE_StandardSecurityHandler& handler) {
    m_Security.m_Password = password;
    return handler.Initialize(&m_Security, m_pEncrypt);
  }
  // For tests that need only the yes or no; the handler is dropped at once.
  bool Opens(const CQV_ByteString& password) {
    RIRE_StandardSecurityHandler handler;
    return Opens(password, handler);
  }

  RIRE_Dictionary* m_pEncrypt = nullptr;
  TestSecurityParser m_Security;
  TestScratchFolder m_Folder;

 private:
  std::unique_ptr<TestDocParser> m_Parser;
};

// The file is sealed with byte 0xA0 in the password. The bytes mode makes qpdf take that byte as
// it is instead of converting it.
TEST(StandardSecurityHandler, SpacesTypedForNoBreakSpacesStillOpen) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  ASSERT_TRUE(file.Make({"--allow-weak-crypto", "--password-mode=bytes", "--encrypt", "my\xA0pass", "owner",
                         "128", "--use-aes=n", "--"}));
  EXPECT_TRUE(file.Opens("my pass"));
  EXPECT_TRUE(file.Opens("my\xA0pass"));
  // Only a replaced space is forgiven, not a missing one.
  EXPECT_FALSE(file.Opens("mypass"));
}

TEST(StandardSecurityHandler, UnicodePasswordIsPreparedBeforeTheRevision6Hash) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  // qpdf hashes the UTF-8 bytes of the composed form.
  ASSERT_TRUE(file.Make({"--encrypt", "p\xC3\xA4ss", "owner", "256", "--"}));
  // The first two spell the same word, once with a single character and once with a plus a
  // combining mark, and must end up as the same UTF-8 bytes. The last adds the invisible mark
  // U+200E, which password preparation prohibits, so it must not be dropped silently and accepted.
  struct {
    std::u16string wide;
    bool opens;
  } cases[] = {{u"p\u00E4ss", true}, {u"pa\u0308ss", true}, {u"pass", false}, {u"p\u200E\u00E4ss", false}};
  for (const auto& c : cases) {
    RIRE_StandardSecurityHandler handler;
    // The byte password below is empty, so only the wide one can open the file.
    file.m_Security.m_WidePassword = CQV_WideString(c.wide.c_str(), static_cast<int32_t>(c.wide.size()));
    EXPECT_EQ(file.Opens(CQV_ByteString()), c.opens) << c.wide.size();
  }
}

TEST(StandardSecurityHandler, Revision6FailsWithoutValidPerms) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  ASSERT_TRUE(file.Make({"--encrypt", "user", "owner", "256", "--"}));
  // Shows that the unchanged file opens, so each failure below comes from the change made just
  // before it.
  ASSERT_TRUE(file.Opens("user"));
  const CQV_ByteString perms = file.m_pEncrypt->GetString("Perms");
  // A P that no longer matches the one sealed in Perms.
  const int32_t p = file.m_pEncrypt->GetInteger("P");
  // At revision 6 P is not part of the key. The flipped bit can therefore be noticed only by
  // comparing P with the copy sealed in Perms, and this must fail for either password.
  file.m_pEncrypt->SetInteger("P", p ^ 0x100);
  EXPECT_FALSE(file.Opens("user"));
  EXPECT_FALSE(file.Opens("owner"));
  file.m_pEncrypt->SetInteger("P", p);
  // A damaged Perms block ("adb" lost).
  std::string damaged(perms.c_str(), static_cast<size_t>(perms.GetLength()));
  // Perms is a single AES block, so one flipped bit garbles all 16 decrypted bytes, the marker
  // among them.
  damaged[10] = static_cast<char>(damaged[10] ^ 1);
  file.m_pEncrypt->SetString("Perms",
                             CQV_ByteStringView(damaged.data(), static_cast<int32_t>(damaged.size())));
  EXPECT_FALSE(file.Opens("user"));
  file.m_pEncrypt->RemoveAt("Perms");
  EXPECT_FALSE(file.Opens("user"));
  // A short O or U is refused, not read past.
  file.m_pEncrypt->SetString("Perms", perms.AsView());
  // Opens again with Perms put back, which leaves the shortened U as the only reason for the next
  // refusal.
  ASSERT_TRUE(file.Opens("user"));
  // One byte less than the 48 that hash and salts need.
  file.m_pEncrypt->SetString("U", file.m_pEncrypt->GetString("U").Left(47).AsView());
  EXPECT_FALSE(file.Opens("user"));
}

TEST(StandardSecurityHandler, Revision2UserEntryOfSixteenBytesAuthenticates) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  ASSERT_TRUE(file.Make({"--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--"}));
  // Sixteen of the 32 bytes are enough to compare. The owner password depends on U as well: it
  // only recovers the user password, which is then checked against this entry.
  file.m_pEncrypt->SetString("U", file.m_pEncrypt->GetString("U").Left(16).AsView());
  EXPECT_TRUE(file.Opens("user"));
  EXPECT_TRUE(file.Opens("owner"));
  // At 15 bytes the entry is too short and must be refused even though the bytes present are
  // right.
  file.m_pEncrypt->SetString("U", file.m_pEncrypt->GetString("U").Left(15).AsView());
  EXPECT_FALSE(file.Opens("user"));
}

// At revision 4 the key hash takes in four extra bytes when metadata is left in the clear. Some
// files carry the flag without having hashed the term, so the handler has to accept either key and
// keep the one that fits U.
TEST(StandardSecurityHandler, KeyWithAndWithoutTheMetadataTermBothAuthenticate) {
  REQUIRE_QPDF();
  QpdfEncrypted withTerm;
  ASSERT_TRUE(
      withTerm.Make({"--encrypt", "user", "owner", "128", "--use-aes=y", "--cleartext-metadata", "--"}));
  // The default of 1 proves that the entry is really present and false.
  ASSERT_EQ(withTerm.m_pEncrypt->GetBoolean("EncryptMetadata", 1), 0);
  EXPECT_TRUE(withTerm.Opens("user"));
  EXPECT_TRUE(withTerm.Opens("owner"));

  // The key of a writer that left the term out although metadata is in the clear.
  QpdfEncrypted withoutTerm;
  ASSERT_TRUE(withoutTerm.Make({"--encrypt", "user", "owner", "128", "--use-aes=y", "--"}));
  RIRE_StandardSecurityHandler plain;
  ASSERT_TRUE(withoutTerm.Opens("user", plain));
  // Copied as the reference for the key found after the flag has been changed.
  const std::vector<uint8_t> key(plain.GetKeyBuffer(), plain.GetKeyBuffer() + 16);
  // The flag changes after the file was sealed, so U still matches only the key made without the
  // term.
  withoutTerm.m_pEncrypt->SetBoolean("EncryptMetadata", 0);
  RIRE_StandardSecurityHandler skipped;
  ASSERT_TRUE(withoutTerm.Opens("user", skipped));
  EXPECT_FALSE(skipped.EncryptsMetadata());
  // Opening is not enough: the handler must end up with the original key, or the file's contents
  // would decrypt to rubbish.
  EXPECT_EQ(std::vector<uint8_t>(skipped.GetKeyBuffer(), skipped.GetKeyBuffer() + 16), key);
  EXPECT_TRUE(withoutTerm.Opens("owner"));
}

// An empty user password opens the file for reading only as a user, while the owner password gives
// owner access to the same file.
TEST(StandardSecurityHandler, OwnerAccessOnlyWithOwnerPassword) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  ASSERT_TRUE(file.Make({"--encrypt", "", "owner", "256", "--"}));
  RIRE_StandardSecurityHandler asUser;
  ASSERT_TRUE(file.Opens("", asUser));
  EXPECT_FALSE(asUser.IsOwnerAccess());
  RIRE_StandardSecurityHandler asOwner;
  ASSERT_TRUE(file.Opens("owner", asOwner));
  EXPECT_TRUE(asOwner.IsOwnerAccess());
  EXPECT_EQ(asOwner.GetPermissionFlags(), file.m_pEncrypt->GetInteger("P"));
}

// Hand-built Encrypt dictionaries.
struct DictDeleter {
  // Objects are given up through Release, so the default delete of unique_ptr would be wrong for
  // them.
  void operator()(RIRE_Dictionary* dict) const { RIRE_Object::Release(dict); }
};
using DictPtr = std::unique_ptr<RIRE_Dictionary, DictDeleter>;

// A negative length leaves Length out and a null event leaves AuthEvent out. The caller, or the
// dictionary it adds the filter to, takes over the result.
RIRE_Dictionary* MakeFilter(const char* method, int32_t length, const char* event = nullptr) {
  RIRE_Dictionary* filter = RIRE_Dictionary::Create();
  filter->SetName("CFM", method);
  if (length >= 0) filter->SetInteger("Length", length);
  if (event) filter->SetName("AuthEvent", event);
  return filter;
}

// Has neither O nor U, so it can open only where no password is checked, as with Identity.
DictPtr MakeV4Dict(const char* streamFilter, const char* stringFilter, bool withCF) {
  DictPtr dict(RIRE_Dictionary::Create());
  dict->SetName("Filter", "Standard");
  dict->SetInteger("V", 4);
  dict->SetInteger("R", 4);
  dict->SetInteger("P", -4);
  if (streamFilter) dict->SetName("StmF", streamFilter);
  if (stringFilter) dict->SetName("StrF", stringFilter);
  if (withCF) {
    RIRE_Dictionary* filters = RIRE_Dictionary::Create();
    filters->SetAt("StdCF", MakeFilter("AESV2", 16, "DocOpen"));
    dict->SetAt("CF", filters);
  }
  return dict;
}

// Streams and strings must name the same filter, and CF has to be present even when that filter is
// Identity. The other rows break one of these rules each or name a filter CF does not hold.
TEST(StandardSecurityHandler, DefaultFilterRules) {
  struct {
    const char* name;
    const char* streamFilter;
    const char* stringFilter;
    bool withCF;
    bool opens;
  } cases[] = {
      {"differing StmF and StrF", "StdCF", "Identity", true, false},
      {"Identity with CF", "Identity", "Identity", true, true},
      {"Identity without CF", "Identity", "Identity", false, false},
      {"default filter missing from CF", "Other", "Other", true, false},
      {"no StmF or StrF", nullptr, nullptr, true, false},
  };
  for (const auto& c : cases) {
    DictPtr dict = MakeV4Dict(c.streamFilter, c.stringFilter, c.withCF);
    TestSecurityParser parser;
    RIRE_StandardSecurityHandler handler;
    EXPECT_EQ(handler.Initialize(&parser, dict.get()), c.opens) << c.name;
    if (!c.opens) continue;
    // The starting value -1 shows that the call really wrote the cipher.
    int32_t cipher = -1;
    const uint8_t* key = nullptr;
    int32_t keyLength = -1;
    ASSERT_TRUE(handler.GetDefaultCryptInfo(cipher, key, keyLength));
    EXPECT_EQ(cipher, kCipherNone) << c.name;
    // No password was checked, so there is no owner access.
    EXPECT_FALSE(handler.IsOwnerAccess());
  }
}

// Lengths are in bits in the Encrypt dictionary, but a V 4 filter may use bits or bytes. Thus 16
// stays 16 bytes, while 44 is read as bits and gives 44 / 8 = 5. Lengths beyond 32 bytes are
// refused: 264 bits would be 33. Without a filter Length the outer one counts, so 40 gives 5.
TEST(StandardSecurityHandler, CryptFilterKeyLengths) {
  // INT32_MIN marks a missing entry, so the row with -2147483647, one above it, is still a real
  // value under test.
  constexpr int32_t kAbsent = INT32_MIN;
  struct {
    int32_t v;
    int32_t encryptLength;
    const char* method;
    int32_t filterLength;
    bool loads;
    int32_t cipher;
    int32_t keyLength;
  } cases[] = {
      {1, kAbsent, "V2", kAbsent, true, kCipherRC4, 5},
      {2, kAbsent, "V2", kAbsent, true, kCipherRC4, 5},
      {2, 128, "V2", kAbsent, true, kCipherRC4, 16},
      {2, 44, "V2", kAbsent, true, kCipherRC4, 5},
      {2, 264, "V2", kAbsent, false, 0, 0},
      {2, -8, "V2", kAbsent, false, 0, 0},
      {4, kAbsent, "AESV2", 16, true, kCipherAES, 16},  // bytes, not bits
      {4, kAbsent, "V2", 44, true, kCipherRC4, 5},
      {4, kAbsent, "V2", 128, true, kCipherRC4, 16},
      {4, 40, "V2", kAbsent, true, kCipherRC4, 5},
      {4, kAbsent, "AESV2", kAbsent, true, kCipherAES, 16},
      {4, kAbsent, "AESV2", 300, false, 0, 0},
      {4, kAbsent, "AESV2", -2147483647, false, 0, 0},
      {4, kAbsent, "None", 16, true, kCipherRC4, 16},
      {5, kAbsent, "AESV3", 32, true, kCipherAES, 32},
      {5, 256, "AESV3", 16, true, kCipherAES, 32},  // the filter's Length counts only at V 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("V " + std::to_string(c.v) + " Length " + std::to_string(c.encryptLength) + "/" +
                 std::to_string(c.filterLength));
    DictPtr dict(RIRE_Dictionary::Create());
    dict->SetInteger("V", c.v);
    if (c.encryptLength != kAbsent) dict->SetInteger("Length", c.encryptLength);
    // Length is set separately below because MakeFilter would drop the negative lengths the table
    // contains.
    RIRE_Dictionary* filter = MakeFilter(c.method, -1);
    if (c.filterLength != kAbsent) filter->SetInteger("Length", c.filterLength);
    RIRE_Dictionary* filters = RIRE_Dictionary::Create();
    filters->SetAt("F", filter);
    dict->SetAt("CF", filters);
    int32_t cipher = -1;
    int32_t keyLength = -1;
    // Called on the class itself, so no password or parser is involved. Below V 4 the filter name
    // is empty, and cipher and length must come from V and the outer Length.
    ASSERT_EQ(
        RIRE_StandardSecurityHandler::LoadCryptFilter(dict.get(), c.v >= 4 ? "F" : "", cipher, keyLength),
        c.loads);
    // After a refusal the two outputs are not looked at.
    if (!c.loads) continue;
    EXPECT_EQ(cipher, c.cipher);
    EXPECT_EQ(keyLength, c.keyLength);
  }
}

TEST(StandardSecurityHandler, DamagedEntriesAreRefusedNotOverread) {
  REQUIRE_QPDF();
  struct {
    const char* name;
    std::vector<std::string> encryptArgs;
    const char* key;
    int32_t value;  // set as an integer; -999 removes the key
  } cases[] = {
      {"R3 without O",
       {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--"},
       "O",
       -999},
      {"R3 with a number for U",
       {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--"},
       "U",
       7},
      {"R4 with a number for CF", {"--encrypt", "user", "owner", "128", "--use-aes=y", "--"}, "CF", 1},
      {"R6 without UE", {"--encrypt", "user", "owner", "256", "--"}, "UE", -999},
      {"R6 without OE", {"--encrypt", "user", "owner", "256", "--"}, "OE", -999},
      {"R6 with a number for O", {"--encrypt", "user", "owner", "256", "--"}, "O", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file for each row, because the dictionary is damaged in place.
    QpdfEncrypted file;
    ASSERT_TRUE(file.Make(c.encryptArgs));
    if (c.value == -999)
      file.m_pEncrypt->RemoveAt(c.key);
    else
      file.m_pEncrypt->SetInteger(c.key, c.value);
    // Without UE the owner password still opens through OE, and without OE the user password
    // through UE.
    EXPECT_EQ(file.Opens("user"), std::string(c.key) == "OE");
    // For O, U and CF both comparisons are false, so neither password may open the file. With UE
    // gone the owner password still works, because at revision 6 it unseals the key from OE alone.
    EXPECT_EQ(file.Opens("owner"), std::string(c.key) == "UE");
  }
}

TEST(StandardSecurityHandler, EmbeddedFileFilterIsAuthorisedAndServed) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  ASSERT_TRUE(file.Make({"--encrypt", "user", "owner", "128", "--use-aes=y", "--"}));
  RIRE_Dictionary* filters = file.m_pEncrypt->GetDict("CF");
  ASSERT_NE(filters, nullptr);
  // The filter's 128 is read as bits and gives 16 bytes, the same length as the document's key.
  // EFOpen puts off its authorisation until a file is opened through it.
  filters->SetAt("EmbF", MakeFilter("V2", 128, "EFOpen"));
  file.m_pEncrypt->SetName("EFF", "EmbF");

  RIRE_StandardSecurityHandler handler;
  ASSERT_TRUE(file.Opens("user", handler));
  // EFOpen: authorised later, when the filter is named.
  EXPECT_TRUE(handler.AuthorizeEmbeddedFiles(CQV_ByteStringView()));
  // Only the filter that EFF names can be authorised; any other name is refused.
  EXPECT_TRUE(handler.AuthorizeEmbeddedFiles("EmbF"));
  EXPECT_FALSE(handler.AuthorizeEmbeddedFiles("Unknown"));
  int32_t cipher = -1;
  const uint8_t* key = nullptr;
  int32_t keyLength = -1;
  ASSERT_TRUE(handler.GetFilterCryptInfo("EmbF", cipher, key, keyLength));
  EXPECT_EQ(cipher, kCipherRC4);
  EXPECT_EQ(keyLength, 16);
  // The same pointer, not just equal bytes: the filter serves the handler's own key buffer, which
  // is valid only while the handler lives.
  EXPECT_EQ(key, handler.GetKeyBuffer());
  // StdCF is this document's default filter, and this call answers only for the embedded-file
  // filter. It would answer for StdCF if EFF named it.
  EXPECT_FALSE(handler.GetFilterCryptInfo("StdCF", cipher, key, keyLength));

  // An empty name stands for the filter EFF names.
  RIRE_CryptoHandler* embedded = handler.CreateFilterCryptoHandler(CQV_ByteStringView());
  ASSERT_NE(embedded, nullptr);
  // Asking again returns the same object. The security handler keeps it, so the caller must not
  // delete it.
  EXPECT_EQ(handler.CreateFilterCryptoHandler("EmbF"), embedded);
  EXPECT_EQ(handler.CreateFilterCryptoHandler("Unknown"), nullptr);
  // The embedded-file handler uses the file key for every object.
  CQV_ByteString text("attached file");
  // RC4 output is as long as its input, so 13 bytes hold the 13 characters of the text. AES would
  // need room for an initialisation vector and padding as well.
  uint8_t encrypted[13];
  uint32_t size = sizeof(encrypted);
  ASSERT_TRUE(embedded->EncryptData(1, 0, text.GetPtr(), 13, encrypted, size));
  CQV_ByteString back(encrypted, 13);
  // Encrypted as object 1 but decrypted as object 777, generation 3. This works only if neither
  // number enters the key.
  ASSERT_TRUE(embedded->DecryptString(777, 3, back));
  EXPECT_EQ(back, text);

  // An embedded-file filter that must be authenticated at open is checked right away, and the
  // default filter named as embedded-file filter is the one already authenticated.
  filters->SetAt("EmbF", MakeFilter("AESV2", 16, "DocOpen"));
  RIRE_StandardSecurityHandler docOpen;
  // Needs a new handler, since the previous one was initialised with the EFOpen filter.
  ASSERT_TRUE(file.Opens("user", docOpen));
  EXPECT_TRUE(docOpen.AuthorizeEmbeddedFiles(CQV_ByteStringView()));
  file.m_pEncrypt->SetName("EFF", "StdCF");
  RIRE_StandardSecurityHandler defaultAsEmbedded;
  ASSERT_TRUE(file.Opens("user", defaultAsEmbedded));
  EXPECT_TRUE(defaultAsEmbedded.AuthorizeEmbeddedFiles(CQV_ByteStringView()));
}

// At revision 3 the O entry holds the padded user password, encrypted with a key made from the
// owner password. Knowing the owner password is therefore enough to get the user password back.
TEST(StandardSecurityHandler, OwnerPasswordRecoversTheUserPassword) {
  REQUIRE_QPDF();
  QpdfEncrypted file;
  ASSERT_TRUE(file.Make({"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--"}));
  RIRE_StandardSecurityHandler handler;
  ASSERT_TRUE(file.Opens("owner", handler));
  // The second argument is the key length in bytes, 128 / 8 = 16.
  const CQV_ByteString recovered = handler.RecoverUserPassword("owner", 16);
  // Padded to 32 bytes: the padding's first byte ends the password.
  ASSERT_GE(recovered.GetLength(), 4);
  EXPECT_EQ(recovered.Left(4), "user");
  QpdfEncrypted empty;
  ASSERT_TRUE(empty.Make({"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"}));
  RIRE_StandardSecurityHandler emptyHandler;
  ASSERT_TRUE(empty.Opens("owner", emptyHandler));
  // For an empty user password O seals nothing but padding, so the cut at the padding's first byte
  // leaves an empty result.
  EXPECT_TRUE(emptyHandler.RecoverUserPassword("owner", 16).IsEmpty());
}

}  // namespace
