// Files encrypted by qpdf at every revision open with the right user or owner password, refuse a
// wrong one, and every string and stream the handlers decrypt equals what qpdf decrypts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/standard_security_handler.h"
#include "core/runtime/binary_buffer.h"
#include "tests/core/pdf/document/security_test_support.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

using StringMap = std::map<std::string, std::string>;

// Every string inside object, by its path; decrypted with handler when one is given.
void CollectStrings(const RIRE_Object* object, const std::string& path, RIRE_CryptoHandler* handler,
                    uint32_t objNum, uint32_t genNum, StringMap& out) {
  // Also covers text that could not be parsed: StringsOfObjectText then passes null and gets an
  // empty map.
  if (!object) return;
  switch (object->GetType()) {
    case kPDFObjString: {
      // Decryption changes this local string in place; the parsed object keeps its encrypted
      // content.
      CQV_ByteString text = static_cast<const RIRE_String*>(object)->GetContent();
      if (handler) {
        EXPECT_TRUE(handler->DecryptString(objNum, genNum, text)) << path;
      }
      // The length is passed explicitly because decrypted text may hold zero bytes. The
      // annotation's NM value starts with one and would otherwise come out empty.
      out[path] = std::string(text.c_str(), static_cast<size_t>(text.GetLength()));
      break;
    }
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      // The index becomes part of the path, so the two strings in the annotation's T array are
      // kept as /T/0 and /T/1.
      for (int32_t i = 0; i < array->GetCount(); ++i)
        CollectStrings(array->GetItem(i), path + "/" + std::to_string(i), handler, objNum, genNum, out);
      break;
    }
    case kPDFObjDictionary:
    case kPDFObjStream: {
      // A stream's strings sit in its dictionary. Its data is compared separately by the test.
      const RIRE_Dictionary* dict = object->GetType() == kPDFObjStream
                                        ? static_cast<const RIRE_Stream*>(object)->GetDict()
                                        : static_cast<const RIRE_Dictionary*>(object);
      if (!dict) return;
      void* position = dict->GetFirstPosition();
      // GetNextEntry moves position on and leaves it null after the last entry.
      while (position) {
        CQV_ByteString key;
        RIRE_Object* value = dict->GetNextEntry(position, key);
        CollectStrings(value, path + "/" + key.c_str(), handler, objNum, genNum, out);
      }
      break;
    }
    // References are not followed. Each string is therefore counted once, under the object that
    // holds it, and the loop between a page and its Parent cannot cause endless recursion.
    default:
      break;
  }
}

// The strings of an object as qpdf prints it decrypted.
StringMap StringsOfObjectText(const std::string& text) {
  StringMap out;
  TestMemoryFile file(text);
  RIRE_SyntaxParser syntax;
  // An empty map equals only that of an object without strings, so a failure here shows up in the
  // comparison for the others.
  if (!syntax.InitParser(file.Get(), 0, nullptr)) return out;
  RIRE_Object* object = syntax.ReadObject(nullptr, 0, 0, nullptr, false);
  // The text is already decrypted, so no handler is passed and the zero object numbers are never
  // used.
  CollectStrings(object, "", nullptr, 0, 0, out);
  RIRE_Object::Release(object);
  return out;
}

// Runs the whole stream through as one step. DecryptEnd must follow and also writes to output,
// because with AES the padding of the last block can be removed only once the end of the data is
// known.
std::string DecryptStreamData(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum,
                              const std::string& raw) {
  CQV_BinaryBuffer output;
  output.EstimateSize(static_cast<int32_t>(handler->DecryptedSize(static_cast<uint32_t>(raw.size()))), 0);
  void* context = handler->DecryptBegin(objNum, genNum);
  EXPECT_NE(context, nullptr);
  EXPECT_TRUE(handler->DecryptStep(context, reinterpret_cast<const uint8_t*>(raw.data()),
                                   static_cast<uint32_t>(raw.size()), output));
  EXPECT_TRUE(handler->DecryptEnd(context, output));
  return std::string(reinterpret_cast<const char*>(output.GetBuffer()),
                     static_cast<size_t>(output.GetSize()));
}

// An opened file with its encryption entries. encryptDict and id are borrowed from the parser's
// objects and are valid only as long as parser lives.
struct EncryptedFile {
  std::string path;
  std::unique_ptr<TestDocParser> parser;
  RIRE_Dictionary* encryptDict = nullptr;
  uint32_t encryptNum = 0;
  RIRE_Array* id = nullptr;
};

bool OpenEncrypted(const std::string& path, EncryptedFile& file) {
  file.path = path;
  file.parser.reset(new TestDocParser());
  if (!file.parser->Open(ReadWholeFile(path))) return false;
  RIRE_Dictionary* trailer = file.parser->GetTrailer();
  if (!trailer) return false;
  RIRE_Object* encrypt = trailer->GetItem("Encrypt");
  // Only an indirect Encrypt dictionary is accepted, because its object number is needed later to
  // leave that object out of the comparison.
  if (!encrypt || encrypt->GetType() != kPDFObjReference) return false;
  file.encryptNum = static_cast<RIRE_Reference*>(encrypt)->GetTargetNumber();
  RIRE_Object* object = file.parser->Holder()->GetObjectByNumber(file.encryptNum);
  file.encryptDict = object ? object->GetDict() : nullptr;
  file.id = trailer->GetArray("ID");
  return file.encryptDict != nullptr;
}

// One password and what it should do. owner is looked at only when opens is true.
struct PasswordCase {
  std::string password;
  bool opens;
  bool owner;
};

struct QpdfCase {
  const char* name;
  std::vector<std::string> encryptArgs;  // after "qpdf", before the input file
  int revision;
  std::string userPassword;  // opens for the qpdf oracle
  std::vector<PasswordCase> passwords;
  bool metadataInClear;
};

// GoogleTest finds this function by its name and argument type and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const QpdfCase& c, std::ostream* out) {
  *out << c.name;
}

class StandardSecurityQpdf : public ::testing::TestWithParam<QpdfCase> {};

// Encrypts the plain file with qpdf, tries each password on a new handler, then compares every
// object with qpdf's own decryption. The password pass comes first and also proves that all
// accepted passwords yield one file key, so the comparison needs only the user password.
TEST_P(StandardSecurityQpdf, AuthenticatesAndDecryptsLikeQpdf) {
  REQUIRE_QPDF();
  const QpdfCase& c = GetParam();
  TestScratchFolder folder;
  WriteWholeFile(folder.File("plain.pdf"), MakePlainTestPDF());
  // qpdf expects its options first, then the input file, then the output file.
  std::vector<std::string> argv = {"qpdf"};
  argv.insert(argv.end(), c.encryptArgs.begin(), c.encryptArgs.end());
  argv.push_back(folder.File("plain.pdf"));
  argv.push_back(folder.File("enc.pdf"));
  ASSERT_EQ(RunProgram(argv), 0) << "qpdf could not encrypt";

  EncryptedFile file;
  ASSERT_TRUE(OpenEncrypted(folder.File("enc.pdf"), file));
  // Makes sure the options really produced the revision this case is meant to cover.
  ASSERT_EQ(file.encryptDict->GetInteger("R"), c.revision);

  std::vector<uint8_t> fileKey;
  for (const PasswordCase& p : c.passwords) {
    SCOPED_TRACE("password \"" + p.password + "\"");
    // Parser and handler are new for each password, so nothing from an accepted one can help the
    // next.
    TestSecurityParser parser;
    parser.m_pID = file.id;
    parser.m_Password = CQV_ByteString(p.password.c_str(), static_cast<int32_t>(p.password.size()));
    RIRE_StandardSecurityHandler handler;
    ASSERT_EQ(handler.Initialize(&parser, file.encryptDict), p.opens);
    if (!p.opens) continue;
    EXPECT_EQ(handler.IsOwnerAccess(), p.owner);
    EXPECT_TRUE(handler.AuthorizeEmbeddedFiles(CQV_ByteStringView()));
    EXPECT_EQ(handler.EncryptsMetadata(), !c.metadataInClear);
    // TestSecurityParser starts at 14. Revisions 5 and 6 have to raise it to 17, while 2 to 4
    // leave it as it was.
    EXPECT_EQ(parser.m_FileVersion, c.revision >= 5 ? 17u : 14u);
    const uint8_t* key = nullptr;
    int32_t cipher = 0;
    int32_t keyLength = 0;
    // key belongs to a handler that ends with this pass, so the bytes are copied before they are
    // compared across passwords.
    ASSERT_TRUE(handler.GetDefaultCryptInfo(cipher, key, keyLength));
    // Owner and user passwords lead to the same file key.
    std::vector<uint8_t> thisKey(key, key + keyLength);
    // The first accepted password sets the key that the later ones must reproduce.
    if (fileKey.empty())
      fileKey = thisKey;
    else
      EXPECT_EQ(thisKey, fileKey);
  }
  // Catches a case whose password list opened nothing and so compared nothing.
  ASSERT_FALSE(fileKey.empty());

  TestSecurityParser parser;
  parser.m_pID = file.id;
  parser.m_Password = CQV_ByteString(c.userPassword.c_str(), static_cast<int32_t>(c.userPassword.size()));
  RIRE_StandardSecurityHandler handler;
  ASSERT_TRUE(handler.Initialize(&parser, file.encryptDict));
  // The crypto handler is initialised from handler and declared after it, so it is also destroyed
  // first.
  std::unique_ptr<RIRE_CryptoHandler> crypto(handler.CreateCryptoHandler());
  ASSERT_TRUE(crypto->Initialize(file.encryptDict, &handler));

  const std::string qpdfPassword = "--password=" + c.userPassword;
  int strings = 0;
  int streams = 0;
  for (uint32_t objNum = 1; objNum <= file.parser->GetLastObjectNumber(); ++objNum) {
    // The Encrypt dictionary's own strings are never encrypted, so decrypting them would garble
    // them. Free entries and objects kept inside object streams are passed over too.
    if (objNum == file.encryptNum || file.parser->GetObjectType(objNum) != kXRefAtOffset) continue;
    SCOPED_TRACE("object " + std::to_string(objNum));
    RIRE_Object* object = file.parser->Holder()->GetObjectByNumber(objNum);
    ASSERT_NE(object, nullptr);
    // With RC4 and AES-128 the object and generation numbers are mixed into each object's key, so
    // both must be the real ones.
    const uint32_t genNum = file.parser->GetObjectGenNum(objNum);

    const std::string shown = folder.File("shown");
    ASSERT_EQ(RunProgram({"qpdf", qpdfPassword, "--show-object=" + std::to_string(objNum), file.path}, shown),
              0);
    StringMap ours;
    CollectStrings(object, "", crypto.get(), objNum, genNum, ours);
    // Comparing whole maps also catches a string that is missing, extra or found under another
    // path.
    EXPECT_EQ(ours, StringsOfObjectText(ReadWholeFile(shown)));
    strings += static_cast<int>(ours.size());

    if (object->GetType() != kPDFObjStream) continue;
    const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
    std::string raw(stream->GetRawSize(), '\0');
    ASSERT_TRUE(stream->ReadRaw(0, reinterpret_cast<uint8_t*>(raw.data()), raw.size()));
    // Metadata left in the clear is stored as plain bytes, and decrypting it would destroy it.
    const bool clear = !handler.EncryptsMetadata() && stream->GetDict()->GetString("Type") == "Metadata";
    const std::string ourData = clear ? raw : DecryptStreamData(crypto.get(), objNum, genNum, raw);
    const std::string data = folder.File("data");
    // This option prints the data decrypted but with its filters still applied. That matches
    // ourData, which is decrypted without being decompressed.
    ASSERT_EQ(RunProgram({"qpdf", qpdfPassword, "--show-object=" + std::to_string(objNum),
                          "--raw-stream-data", file.path},
                         data),
              0);
    EXPECT_EQ(ourData, ReadWholeFile(data));
    ++streams;
  }
  // The plain file has 6 strings (two in the Info, four in the annotation) and 2 streams.
  EXPECT_EQ(strings, 6);
  // The two counts keep the loop from passing by having skipped the objects it should compare.
  EXPECT_EQ(streams, 2);
}

// "use" is a prefix of the user password, so comparing only the typed length would wrongly accept
// it.
const std::vector<PasswordCase> kUserAndOwner = {{"user", true, false},
                                                 {"owner", true, true},
                                                 {"wrong", false, false},
                                                 {"", false, false},
                                                 {"use", false, false}};
// With an empty user password the file opens without one, but that must not give owner access.
const std::vector<PasswordCase> kEmptyUser = {
    {"", true, false}, {"owner", true, true}, {"wrong", false, false}};

// Each argument list ends in "--", which closes qpdf's encryption options so that the file names
// can follow. The force options reach combinations qpdf would not choose by itself: RC4 inside a V
// 4 crypt filter, and revision 5. Where the owner password is empty, the user password is expected
// to give owner access.
INSTANTIATE_TEST_SUITE_P(
    Revisions, StandardSecurityQpdf,
    ::testing::Values(
        QpdfCase{"R2_RC4_40",
                 {"--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--"},
                 2,
                 "user",
                 kUserAndOwner,
                 false},
        QpdfCase{"R2_BothEmpty",
                 {"--allow-weak-crypto", "--encrypt", "", "", "40", "--"},
                 2,
                 "",
                 {{"", true, true}, {"x", false, false}},
                 false},
        QpdfCase{"R3_RC4_128",
                 {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--"},
                 3,
                 "user",
                 kUserAndOwner,
                 false},
        QpdfCase{"R3_EmptyUser",
                 {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"},
                 3,
                 "",
                 kEmptyUser,
                 false},
        // qpdf seals an empty owner password as the user password.
        QpdfCase{"R3_OwnerIsUser",
                 {"--allow-weak-crypto", "--encrypt", "user", "", "128", "--use-aes=n", "--"},
                 3,
                 "user",
                 {{"user", true, true}, {"", false, false}},
                 false},
        QpdfCase{
            "R4_RC4_CryptFilter",
            {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--force-V4", "--"},
            4,
            "user",
            kUserAndOwner,
            false},
        QpdfCase{"R4_AES128",
                 {"--encrypt", "user", "owner", "128", "--use-aes=y", "--"},
                 4,
                 "user",
                 kUserAndOwner,
                 false},
        QpdfCase{"R4_AES128_ClearMetadata",
                 {"--encrypt", "user", "owner", "128", "--use-aes=y", "--cleartext-metadata", "--"},
                 4,
                 "user",
                 kUserAndOwner,
                 true},
        QpdfCase{"R5_AES256",
                 {"--encrypt", "user", "owner", "256", "--force-R5", "--"},
                 5,
                 "user",
                 kUserAndOwner,
                 false},
        QpdfCase{"R6_AES256", {"--encrypt", "user", "owner", "256", "--"}, 6, "user", kUserAndOwner, false},
        QpdfCase{"R6_EmptyUser_ClearMetadata",
                 {"--encrypt", "", "owner", "256", "--cleartext-metadata", "--"},
                 6,
                 "",
                 kEmptyUser,
                 true}),
    [](const ::testing::TestParamInfo<QpdfCase>& info) { return std::string(info.param.name); });

}  // namespace
