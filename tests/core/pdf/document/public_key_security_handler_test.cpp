/*
 * Checks how the public-key security handler gets file key and permissions from recipient
 * envelopes. The PubKeyHandlerTest cases encrypt real documents with a Python script for
 * identities made by OpenSSL and decrypt them through the crypt modules linked into the system
 * folder. The PubKeyHandlerRules cases mostly build the encrypt dictionary in memory and supply
 * the envelope content as a preset or through a replaced decryption hook. A handler set up by hand
 * needs SetRecipientSource before Initialize, and only then can it authorize embedded files or
 * create crypto handlers.
 */
#include "core/pdf/document/public_key_security_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crypto/pkcs7_envelope.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/platform/crypto/openssl_fixture.h"

namespace {

// The platform's crypt32/advapi32/ncrypt modules, built beside the test program.
std::string CryptModuleFolder() {
#ifdef KTW_CRYPT_MODULE_DIR
  return KTW_CRYPT_MODULE_DIR;
#else
  // <build>/tests/core/pdf/document/<program> -> <build>/platform/crypto/system32
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Four steps up from the program's folder lead to the build folder. The path is shortened as
  // text only, so nothing here tells whether the folder exists; SetUp checks that.
  return (program.parent_path() / "../../../../platform/crypto/system32").lexically_normal().string();
#endif
}

// What the script reports of a document it made. The object and generation numbers are kept
// because the AESV2 and RC4 methods mix them into the key of each string; the title stays empty if
// the report could not be read.
struct MadeFile {
  std::string path;
  uint32_t titleObjNum = 0;
  uint32_t titleGenNum = 0;
  std::string encryptedTitle;  // raw bytes
};

class PubKeyHandlerTest : public ::testing::Test {
 protected:
  // A missing tool or module is a failure, so a gap in the setup cannot pass for success;
  // GoogleTest does not run the test body after a fatal failure here. The links are made last, and
  // have to be in place before a test decrypts anything.
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "decrypts through the Linux stand-in's system modules (OpenSSL behind crypt32.so), which "
                    "Windows' own crypt32.dll is not";
#endif
    if (!OpenSSLFixture::Available()) GTEST_FAIL() << OpenSSLFixture::kMissing;
    if (std::system("/usr/bin/python3 -c 'import cryptography' > /dev/null 2>&1") != 0)
      GTEST_FAIL() << "python3's cryptography module is missing: apt-get install python3-cryptography";
    if (std::system("qpdf --version > /dev/null 2>&1") != 0)
      GTEST_FAIL() << "qpdf is missing: apt-get install qpdf";
    const std::string modules = CryptModuleFolder();
    for (const char* name : {"crypt32.so", "advapi32.so", "ncrypt.so"}) {
      if (!std::filesystem::exists(modules + "/" + name))
        GTEST_FAIL() << modules << "/" << name << " is missing: build the target ktw_crypt_modules";
    }
    // This is a global, so it is emptied for each test whatever an earlier one left in it.
    VendorLibraryFolder.Empty();
    WCHAR folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string system = KtwNativePath(folder);
    std::filesystem::create_directories(system);
    for (const char* name : {"crypt32.so", "advapi32.so", "ncrypt.so"}) {
      std::error_code error;
      // create_symlink reports an error if the name already exists, so the system folder must not
      // hold links from an earlier test.
      std::filesystem::create_symlink(modules + "/" + name, system + "/" + name, error);
      ASSERT_FALSE(error) << name << ": " << error.message();
    }
  }

  // Encrypts the script's document for the named identities (made on first use) in that order.
  MadeFile Make(const std::string& mode, const std::string& perms, bool plainMetadata,
                const std::vector<std::string>& recipients) {
    MadeFile made;
    // Named after the mode alone: a second document of the same mode within one test gets the same
    // path as the first.
    made.path = fixture_.Path() + "/" + mode + ".pdf";
    std::string command = "/usr/bin/python3 '" + std::string(KTW_SOURCE_DIR) +
                          "/tests/core/pdf/document/public_key_make.py' '" + made.path + "' '" +
                          fixture_.Path() + "' " + mode + " " + perms +
                          (plainMetadata ? " --plain-metadata" : "");
    // The order of the names is the order of the certificates on the command line. An identity
    // that already exists is kept, as a new one would no longer match the key a test has installed
    // in the store.
    for (const std::string& name : recipients) {
      if (!std::filesystem::exists(fixture_.Cert(name))) {
        EXPECT_TRUE(fixture_.MakeIdentity(name));
      }
      command += " '" + fixture_.Cert(name) + "'";
    }
    int code = 0;
    // Error output is joined in so that the check of the exit code can show the script's own
    // message.
    const std::string output = RunTestCommand(command + " 2>&1", &code);
    EXPECT_EQ(code, 0) << output;
    char hex[256] = {};
    // All three values must be read, otherwise the title stays empty. The width 255 leaves room
    // for the terminating zero in the buffer of 256.
    if (std::sscanf(output.c_str(), "title %u %u %255s", &made.titleObjNum, &made.titleGenNum, hex) == 3) {
      // Two hex digits make one byte, so "4f" becomes 0x4F; an odd digit at the end is dropped.
      for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        made.encryptedTitle.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return made;
  }

  OpenSSLFixture fixture_;
};

// The handler as the parser sets it up, over the encrypt dictionary and recipients it loaded.
bool InitializeOver(RIRE_Parser& parser, RIRE_PubKeySecurityHandler& handler) {
  handler.SetRecipientSource(&parser.m_Recipients, &parser.m_PresetEnvelopeContent);
  return handler.Initialize(&parser, parser.m_pEncryptDict) &&
         handler.AuthorizeEmbeddedFiles(CQV_ByteStringView());
}

// Returns the title in plain text, or a marker text on failure, so that the caller's comparison
// shows what went wrong. The crypto handler belongs to this function and is deleted on both ways
// out.
std::string DecryptTitle(RIRE_PubKeySecurityHandler& handler, RIRE_Dictionary* encryptDict,
                         const MadeFile& made) {
  RIRE_CryptoHandler* crypto = handler.CreateCryptoHandler();
  if (!crypto || !crypto->Initialize(encryptDict, &handler)) {
    delete crypto;
    return "<no crypto handler>";
  }
  CQV_ByteString text(reinterpret_cast<const uint8_t*>(made.encryptedTitle.data()),
                      static_cast<int32_t>(made.encryptedTitle.size()));
  // Decrypts in place: text holds the raw bytes before the call and the title after it.
  crypto->DecryptString(made.titleObjNum, made.titleGenNum, text);
  delete crypto;
  return std::string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

TEST_F(PubKeyHandlerTest, OpensWithTheOneRecipientWhoseKeyIsInTheStore) {
  struct Case {
    const char* mode;
    const char* perms;
    bool plainMetadata;
    // The permission word read as a signed number: FFFFF0C4 is -3900 and FFFFFFFC is -4.
    int32_t expectedP;
    int32_t keyLength;
  };
  const Case cases[] = {
      {"aesv2", "FFFFF0C4", false, -3900, 16},
      {"aesv2", "FFFFFFFC", true, -4, 16},
      {"aesv3", "FFFFF0C4", false, -3900, 32},
      {"rc4", "FFFFFFFC", true, -4, 16},
  };
  ASSERT_TRUE(fixture_.MakeIdentity("third"));
  // Only the third recipient has a key in the store, so the handler has to get past two envelopes
  // it cannot open.
  ASSERT_TRUE(fixture_.Install("third", true));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.plainMetadata ? " plain metadata" : ""));
    const MadeFile made = Make(c.mode, c.perms, c.plainMetadata, {"first", "second", "third"});
    RIRE_Parser parser;
    // The result is not checked, as this test needs only the encrypt dictionary and the recipients
    // that the parser has loaded.
    parser.StartParse(TestWidePath(made.path).c_str());
    ASSERT_NE(parser.m_pEncryptDict, nullptr);
    ASSERT_EQ(parser.GetRecipients().GetSize(), 3);
    RIRE_PubKeySecurityHandler handler;
    ASSERT_TRUE(InitializeOver(parser, handler));
    EXPECT_EQ(handler.GetPermissionFlags(), c.expectedP);
    EXPECT_FALSE(handler.IsOwnerAccess());
    EXPECT_EQ(handler.EncryptsMetadata(), !c.plainMetadata);
    EXPECT_GE(parser.GetFileVersion(), 15u);
    int32_t cipher = 0, keyLength = 0;
    const uint8_t* key = nullptr;
    ASSERT_TRUE(handler.GetDefaultCryptInfo(cipher, key, keyLength));
    // Both AES modes report the same cipher and differ in key length alone, 16 bytes for aesv2 and
    // 32 for aesv3.
    EXPECT_EQ(cipher, std::string(c.mode) == "rc4" ? kCipherRC4 : kCipherAES);
    EXPECT_EQ(keyLength, c.keyLength);
    // The script's key covers all three envelopes; a key of any other input would not decrypt.
    EXPECT_EQ(DecryptTitle(handler, parser.m_pEncryptDict, made), "Secret Title");
  }
}

TEST_F(PubKeyHandlerTest, RefusesWhenNoRecipientKeyIsInTheStore) {
  ASSERT_TRUE(fixture_.MakeIdentity("stranger"));
  ASSERT_TRUE(fixture_.Install("stranger", false));  // certificate without its key
  const MadeFile made = Make("aesv2", "FFFFFFFC", false, {"stranger"});
  RIRE_Parser parser;
  // Opening fails, yet the encrypt dictionary and the recipients stay loaded, which lets a handler
  // be tried over them below.
  EXPECT_EQ(parser.StartParse(TestWidePath(made.path).c_str()), kParseCertificateError);
  ASSERT_NE(parser.m_pEncryptDict, nullptr);
  RIRE_PubKeySecurityHandler handler;
  EXPECT_FALSE(InitializeOver(parser, handler));
  // With no envelope opened the flags are still -1.
  EXPECT_EQ(handler.GetPermissionFlags(), -1);
}

TEST_F(PubKeyHandlerTest, ParserOpensTheDocumentWithTheMatchingKey) {
  ASSERT_TRUE(fixture_.MakeIdentity("holder"));
  ASSERT_TRUE(fixture_.Install("holder", true));
  const MadeFile made = Make("aesv2", "FFFFFFFC", false, {"holder"});
  RIRE_Parser parser;
  // Here the parser sets up the handler itself, so the test covers the whole way from path to
  // readable content.
  ASSERT_EQ(parser.StartParse(TestWidePath(made.path).c_str()), kParseSuccess);
  RIRE_Document* document = parser.GetDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->GetInfo(), nullptr);
  EXPECT_EQ(std::string(document->GetInfo()->GetString("Title").c_str()), "Secret Title");
  RIRE_Dictionary* page = document->GetPage(0);
  ASSERT_NE(page, nullptr);
  RIRE_StreamLoader loader;
  // The title above was an encrypted string; this is an encrypted stream, which goes through the
  // loader.
  ASSERT_TRUE(loader.Load(page->GetStream("Contents")));
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(loader.GetData()), static_cast<size_t>(loader.GetSize())),
      "BT (Hello PubSec) ET\n");
}

// Handler rules that need no platform: the preset envelope content stands in for a decryption.
namespace {

// An encrypt dictionary with one recipient, the matching recipient list and ready envelope
// content. Handlers are given pointers to the last two, so the setup has to outlive them.
struct PresetSetup {
  RIRE_Dictionary* encrypt = nullptr;
  CQV_TypedArray<RIRE_Recipient*> recipients;
  CQV_ByteString preset;

  PresetSetup(int32_t version, bool withFilter) {
    encrypt = RIRE_Dictionary::Create();
    encrypt->SetName("Filter", "Adobe.PubSec");
    encrypt->SetInteger("V", version);
    RIRE_Array* list = RIRE_Array::Create();
    list->Append(RIRE_String::Create("recipient one"));
    // Below version 4 the recipients stand in the encrypt dictionary itself; from 4 on they belong
    // to a crypt filter that StmF and StrF refer to by name. withFilter therefore has no effect
    // for version 2.
    if (version < 4) {
      encrypt->SetInteger("Length", 128);
      encrypt->SetAt("Recipients", list);
    } else {
      encrypt->SetName("StmF", "DefaultCryptFilter");
      encrypt->SetName("StrF", "DefaultCryptFilter");
      RIRE_Dictionary* filters = RIRE_Dictionary::Create();
      RIRE_Dictionary* filter = RIRE_Dictionary::Create();
      filter->SetName("CFM", "AESV2");
      filter->SetInteger("Length", 128);
      filter->SetAt("Recipients", list);
      // Without the entry, StmF and StrF name a filter that CF does not contain. The unused filter
      // then has no owner and is released here, together with the list stored in it.
      if (withFilter)
        filters->SetAt("DefaultCryptFilter", filter);
      else
        RIRE_Object::Release(filter);
      encrypt->SetAt("CF", filters);
    }
    RIRE_Recipient* recipient = new RIRE_Recipient;
    recipient->m_Text = "recipient one";
    recipients.Add(recipient);
    // 24 bytes: a seed of 20 and the permissions in big-endian order, where FFFFF0C4 is -3900.
    preset = CQV_ByteString("01234567890123456789\xFF\xFF\xF0\xC4");
  }
  ~PresetSetup() {
    // The array holds plain pointers and does not delete what they point to, so this comes before
    // its own destructor.
    for (int32_t i = 0; i < recipients.GetSize(); ++i) delete recipients.GetAt(i);
    RIRE_Object::Release(encrypt);
  }
};

}  // namespace

TEST(PubKeyHandlerRules, PresetContentGivesSeedAndPermissionsWithoutDecrypting) {
  // The two versions cover both places where recipients can stand.
  for (int32_t version : {2, 4}) {
    PresetSetup setup(version, true);
    RIRE_PubKeySecurityHandler handler;
    handler.SetRecipientSource(&setup.recipients, &setup.preset);
    // No parser is passed: the dictionary, the recipients and the preset content are enough.
    ASSERT_TRUE(handler.Initialize(nullptr, setup.encrypt)) << version;
    EXPECT_EQ(handler.GetPermissionFlags(), -3900);
    EXPECT_TRUE(handler.EncryptsMetadata());
    EXPECT_FALSE(handler.IsOwnerAccess());
  }
}

TEST(PubKeyHandlerRules, RefusesMalformedSetups) {
  {  // missing default crypt filter
    PresetSetup setup(4, false);
    RIRE_PubKeySecurityHandler handler;
    handler.SetRecipientSource(&setup.recipients, &setup.preset);
    EXPECT_FALSE(handler.Initialize(nullptr, setup.encrypt));
  }
  {  // Recipients of another type
    PresetSetup setup(2, true);
    // Replaces the valid list made by the constructor with a name, which is neither a string nor
    // an array.
    setup.encrypt->SetName("Recipients", "NotAString");
    RIRE_PubKeySecurityHandler handler;
    handler.SetRecipientSource(&setup.recipients, &setup.preset);
    EXPECT_FALSE(handler.Initialize(nullptr, setup.encrypt));
  }
  {  // empty recipient list
    PresetSetup setup(2, true);
    CQV_TypedArray<RIRE_Recipient*> none;
    RIRE_PubKeySecurityHandler handler;
    // The preset content is good, so the refusal is due to the empty list alone.
    handler.SetRecipientSource(&none, &setup.preset);
    EXPECT_FALSE(handler.Initialize(nullptr, setup.encrypt));
  }
  {  // preset content too short for seed and permissions
    PresetSetup setup(2, true);
    // Five bytes instead of the 24 needed. The flags must stay at -1 and not take on part of the
    // short content.
    setup.preset = CQV_ByteString("short");
    RIRE_PubKeySecurityHandler handler;
    handler.SetRecipientSource(&setup.recipients, &setup.preset);
    EXPECT_FALSE(handler.Initialize(nullptr, setup.encrypt));
    EXPECT_EQ(handler.GetPermissionFlags(), -1);
  }
}

TEST(PubKeyHandlerRules, EnvelopeLengthPrefixMustFitTheData) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool fits;
  };
  // Header and claimed content together may not exceed the data: 30 02 05 00 needs 2 + 2 = 4 bytes
  // and has them. In the case with four FF bytes the sum is 6 + 4294967295, which would wrap to 5
  // in 32 bits and seem to fit into 6.
  const Case cases[] = {
      {{0x30, 0x02, 0x05, 0x00}, true},
      {{0x30, 0x02, 0x05, 0x00, 0x00, 0x00}, true},  // trailing padding is allowed
      {{0x30, 0x03, 0x05, 0x00}, false},
      {{0x30, 0x81, 0x01, 0x00}, true},
      {{0x30, 0x82, 0x01}, false},                    // length bytes cut off
      {{0x30, 0x82, 0xFF, 0xFF, 0x00}, false},        // claims 65535 bytes
      {{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, false},  // no wrap-around
      {{0x30, 0x85, 0, 0, 0, 0, 1}, false},
      {{0x30, 0x80, 0x00, 0x00}, true},  // indefinite length: left to the decoder
      {{0x31, 0x00}, false},
      {{0x30}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        RIRE_PubKeySecurityHandler::EnvelopeLengthFits(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
        c.fits)
        << testing::PrintToString(c.bytes);
}

namespace {

// The envelopes that reached the decryptor, in order, so that a test can tell which ones were
// dropped before. It is global because the hook is a plain function without a context; clear it
// before use.
std::vector<std::string> g_Offered;

// Answers by the envelope's last byte: 'S' gives 5 bytes of content, 'G' a whole seed.
bool FakeStoreDecryptor(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength) {
  g_Offered.emplace_back(reinterpret_cast<const char*>(data), length);
  // Needs at least one byte of data, and room for 24 bytes in out.
  const char last = static_cast<char>(data[length - 1]);
  if (last == 'S') {
    std::memcpy(out, "short", 5);
    outLength = 5;
    return true;
  }
  if (last == 'G') {
    // A seed of 20 letters, then the permissions FFFFFFFC, which are -4.
    std::memcpy(out, "abcdefghijklmnopqrst\xFF\xFF\xFF\xFC", 24);
    outLength = 24;
    return true;
  }
  return false;
}

}  // namespace

TEST(PubKeyHandlerRules, EnvelopesAreCheckedBeforeAndAfterDecryption) {
  PresetSetup setup(2, true);
  // Removes the constructor's recipient to make room for the envelopes below. The objects are
  // deleted before the array forgets them; the new ones are freed by the setup's destructor.
  for (int32_t i = 0; i < setup.recipients.GetSize(); ++i) delete setup.recipients.GetAt(i);
  setup.recipients.RemoveAll();
  // A length prefix past the data, an envelope with too little content, then a good one.
  for (const char* text : {"\x30\x7F"
                           "G",
                           "\x30\x01S", "\x30\x01G", "\x30\x01X"}) {
    RIRE_Recipient* recipient = new RIRE_Recipient;
    recipient->m_Text = CQV_ByteString(text);
    setup.recipients.Add(recipient);
  }
  const EnvelopeStoreDecryptor saved = CryptoHookTable.systemStore;
  CryptoHookTable.systemStore = &FakeStoreDecryptor;
  g_Offered.clear();
  // Without preset content the handler has to go through the envelopes and call the hook.
  CQV_ByteString noPreset;
  RIRE_PubKeySecurityHandler handler;
  handler.SetRecipientSource(&setup.recipients, &noPreset);
  const bool opened = handler.Initialize(nullptr, setup.encrypt);
  // Put back before the first ASSERT, which would leave the function on failure and keep the fake
  // decryptor in place for later tests.
  CryptoHookTable.systemStore = saved;
  ASSERT_TRUE(opened);
  // The first envelope claims 127 bytes but has one, so it is never offered. The second is offered
  // but yields only 5 bytes, the third opens, and the fourth is not tried any more.
  EXPECT_EQ(g_Offered, (std::vector<std::string>{"\x30\x01S", "\x30\x01G"}));
  EXPECT_EQ(handler.GetPermissionFlags(), -4);
}

TEST(PubKeyHandlerRules, EmbeddedFileFilterNeedsItsCryptFilterEntry) {
  for (bool withEntry : {true, false}) {
    PresetSetup setup(4, true);
    // EFF names the crypt filter for embedded files. Only the first round adds an entry of that
    // name to CF.
    setup.encrypt->SetName("EFF", "EmbeddedFiles");
    if (withEntry) {
      RIRE_Dictionary* filter = RIRE_Dictionary::Create();
      filter->SetName("CFM", "AESV2");
      filter->SetName("AuthEvent", "DocOpen");
      RIRE_Array* list = RIRE_Array::Create();
      list->Append(RIRE_String::Create("recipient one"));
      filter->SetAt("Recipients", list);
      // GetDict gives the dictionary stored in the setup and not a copy, so the handler sees the
      // added filter.
      setup.encrypt->GetDict("CF")->SetAt("EmbeddedFiles", filter);
    }
    RIRE_PubKeySecurityHandler handler;
    handler.SetRecipientSource(&setup.recipients, &setup.preset);
    // A missing entry does not keep the document from opening. It shows only when embedded files
    // are authorized or a crypto handler for them is requested.
    ASSERT_TRUE(handler.Initialize(nullptr, setup.encrypt));
    EXPECT_EQ(handler.AuthorizeEmbeddedFiles(CQV_ByteStringView()), withEntry);
    EXPECT_EQ(handler.CreateFilterCryptoHandler(CQV_ByteStringView()) != nullptr, withEntry);
  }
}
