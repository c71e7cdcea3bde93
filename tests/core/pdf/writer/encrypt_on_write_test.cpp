/*
 * Saves documents through RIRE_Creator and checks that encrypted output still opens with its
 * passwords and holds the same objects as before. Each test makes its source with a Python script,
 * in some cases passes it through qpdf to encrypt it, parses it, and then either sets up new
 * encryption, keeps the source's own, or copies identity entries into the encryption dictionary.
 * The saved files are read back by qpdf and, depending on the test, by pdftotext or RIRE_Parser,
 * so a mistake shared by our writer and reader does not go unnoticed. A password has to be set on
 * a parser before the file is opened, and encryption on a creator before Create runs.
 */
#include <gtest/gtest.h>

#include <string>

#include <sys/wait.h>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/encrypt_on_write.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

// A failing script is only recorded here and the path is returned all the same, so the calling
// test goes on and stops at its first ASSERT on that file.
std::string MakeSource(const std::string& dir) {
  const std::string path = dir + "/source.pdf";
  int status = 0;
  const std::string output =
      RunCapture(Python() + " '" + kTestDir + "linearization_make.py' '" + path + "' 3", status);
  EXPECT_EQ(status, 0) << output;
  return path;
}

// The objects of a file as qpdf sees them, decrypted and uncompressed, without identifiers.
std::string QdfObjects(const std::string& path, const std::string& password, const std::string& out) {
  // The fixed identifier, the QDF form and the absence of object streams take away differences
  // that come from qpdf itself, so two results can be compared as plain text.
  int status = 0;
  std::string command = "qpdf --qdf --static-id --object-streams=disable --decrypt";
  if (!password.empty()) command += " --password=" + password;
  RunCapture(command + " '" + path + "' '" + out + "'", status);
  // The first identifier of a file saved with new keys is its own, so the line is dropped.
  std::string text = ReadFileBytes(out);
  const size_t at = text.find("/ID [");
  // The count is the distance to the line feed, which itself stays: with the match at 10 and the
  // line feed at 50, 40 characters go. Were there no line feed, the count would reach past the end
  // and erase would stop there.
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

}  // namespace

// Uses a plain save as the yardstick, not the source, so that encryption is the one difference
// between the files compared. Each revision is then opened with both the user and the owner
// password.
TEST(EncryptOnWrite, NewStandardEncryptionDecryptsToThePlainSave) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  const std::string source = MakeSource(dir);
  const std::string plain = dir + "/plain.pdf";
  {
    // The parser is declared before the creator that works on its document, so it is destroyed
    // after it. The block ends both before qpdf reads the file.
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
    RIRE_Creator creator(parser.GetDocument());
    ASSERT_EQ(creator.Create(reinterpret_cast<const WCHAR*>(WidePath(plain).c_str())), 1);
  }
  const std::string expected = QdfObjects(plain, "", dir + "/plain.qdf");
  // Without this check, two empty texts would compare equal and the test would pass having
  // compared nothing.
  ASSERT_FALSE(expected.empty());
  for (int32_t revision : {3, 4, 6}) {
    SCOPED_TRACE(revision);
    const std::string target = dir + "/enc" + std::to_string(revision) + ".pdf";
    {
      RIRE_Parser parser;
      // The source is parsed again for each revision, so no pass starts from a document that an
      // earlier save has worked on.
      ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
      RIRE_Creator creator(parser.GetDocument());
      ASSERT_TRUE(SetStandardEncryption(&creator, revision, "user", "owner", -4));
      ASSERT_EQ(creator.Create(reinterpret_cast<const WCHAR*>(WidePath(target).c_str())), 1);
    }
    int status = 0;
    const std::string check = RunCapture("qpdf --check --password=user '" + target + "'", status);
    EXPECT_EQ(status, 0) << check;
    // Makes sure the file carries the revision asked for; a writer that fell back to another one
    // could still produce a file that decrypts correctly.
    EXPECT_NE(check.find("R = " + std::to_string(revision)), std::string::npos) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    // The owner password is used here because the check above went through the user password, so
    // both ways to the key are covered.
    EXPECT_EQ(QdfObjects(target, "owner", dir + "/dec.qdf"), expected);
    // Our own reader opens it with the user password and refuses a wrong one.
    RIRE_Parser reader;
    reader.SetPassword("user");
    EXPECT_EQ(OpenWithParser(reader, target), kParseSuccess);
    RIRE_Parser refused;
    refused.SetPassword("wrong");
    EXPECT_EQ(OpenWithParser(refused, target), kParsePasswordError);
  }
}

// No encryption is set on the creator here: a default save of an encrypted source has to stay
// encrypted and readable under the password the source had.
TEST(EncryptOnWrite, EncryptedSourceKeepsOpeningWithItsPassword) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  const std::string source = MakeSource(dir);
  const std::string encrypted = dir + "/encrypted.pdf";
  int status = 0;
  RunCapture("qpdf --encrypt secret owner 128 --use-aes=y -- '" + source + "' '" + encrypted + "'", status);
  ASSERT_EQ(status, 0);
  const std::string target = dir + "/resaved.pdf";
  {
    RIRE_Parser parser;
    // The password must be known before parsing starts, or opening the encrypted file would not
    // succeed.
    parser.SetPassword("secret");
    ASSERT_EQ(OpenWithParser(parser, encrypted), kParseSuccess);
    RIRE_Creator creator(parser.GetDocument());
    ASSERT_EQ(creator.Create(reinterpret_cast<const WCHAR*>(WidePath(target).c_str())), 1);
  }
  const std::string check = RunCapture("qpdf --check --password=secret '" + target + "'", status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  RIRE_Parser reader;
  reader.SetPassword("secret");
  EXPECT_EQ(OpenWithParser(reader, target), kParseSuccess);
}

// In the standard handler's older revisions the file key depends on the first identifier, so
// adding an /ID without deriving the keys again would lock out the right password. The loop runs
// full and incremental saves, each with and without object streams.
TEST(EncryptOnWrite, EncryptedSourceWithoutIdentifierKeepsOpeningAfterEverySave) {
  RequireTool("qpdf", "qpdf");
  RequireTool("pdftotext", "poppler-utils");
  const std::string dir = MakeTempDir();
  const std::string source = dir + "/noid.pdf";
  int status = 0;
  RunCapture(Python() + " '" + kTestDir + "linearization_noid_make.py' '" + source + "' user owner", status);
  ASSERT_EQ(status, 0);
  // A full save writes a new identifier and derives the keys again for it; an update keeps the
  // source's keys and so names no identifier of its own.
  for (uint32_t flags :
       {0u, kCreateObjectStreams, kCreateIncremental, kCreateIncremental | kCreateObjectStreams}) {
    SCOPED_TRACE(flags);
    const std::string target = dir + "/saved" + std::to_string(flags) + ".pdf";
    {
      RIRE_Parser parser;
      parser.SetPassword("user");
      ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
      RIRE_Creator creator(parser.GetDocument());
      ASSERT_EQ(creator.Create(reinterpret_cast<const WCHAR*>(WidePath(target).c_str()), flags), 1);
    }
    // An update keeps the source's own warning about its missing /ID (exit status 3).
    const std::string check = RunCapture("qpdf --check --password=user '" + target + "'", status);
    // RunCapture hands back a wait status, not the exit code, so it has to be unpacked first: on
    // Linux an exit code of 3 arrives as 768.
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) << check;
    EXPECT_EQ(check.find("invalid password"), std::string::npos) << check;
    // Reading text from a page shows that another reader gets real content out of the decrypted
    // streams, beyond a sound file structure.
    const std::string text = RunCapture("pdftotext -upw user '" + target + "' -", status);
    EXPECT_NE(text.find("Secret page 2"), std::string::npos) << text;
    // Both sides are truth values, so this tests two things at once: flags without
    // kCreateIncremental must yield an /ID, and flags with it must not. The whole file is
    // searched, including the source bytes an update keeps.
    EXPECT_EQ(ReadFileBytes(target).find("/ID") != std::string::npos, (flags & kCreateIncremental) == 0);
  }
}

// Runs no save: the identity dictionary is put in the catalog, copied, and then looked up directly
// in the creator's encryption dictionary.
TEST(EncryptOnWrite, IdentityEntriesAreCopiedIntoTheEncryptionDictionary) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  const std::string source = MakeSource(dir);
  const std::string encrypted = dir + "/encrypted.pdf";
  int status = 0;
  // The source is encrypted beforehand because nothing in this test sets up new encryption, yet
  // the copy needs an encryption dictionary to go into.
  RunCapture("qpdf --encrypt u o 128 --use-aes=y -- '" + source + "' '" + encrypted + "'", status);
  ASSERT_EQ(status, 0);
  RIRE_Parser parser;
  parser.SetPassword("u");
  ASSERT_EQ(OpenWithParser(parser, encrypted), kParseSuccess);
  RIRE_Document* document = parser.GetDocument();
  RIRE_Dictionary* identity = RIRE_Dictionary::Create();
  identity->SetName("Type", "OstrelPDF");
  RIRE_Dictionary* doc = RIRE_Dictionary::Create();
  doc->SetString("URI", "https://ids.example/doc/1");
  identity->SetAt("cDocID", doc);
  RIRE_Dictionary* version = RIRE_Dictionary::Create();
  version->SetString("URI", "");
  identity->SetAt("cVersionID", version);
  document->GetCatalog()->SetAt("OstrelPDF", identity);
  RIRE_Creator creator(document);
  EXPECT_EQ(CopyIdentityToEncryptDict(&creator), 1);
  RIRE_Dictionary* copied = creator.m_pEncryptDict->GetDict("OstrelPDF");
  // An ASSERT, since the lines below dereference the pointer.
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetDict("cDocID")->GetString("URI"), CQV_ByteString("https://ids.example/doc/1"));
  // The source entry was given no Type, so the copying must have added it, with the entry's own
  // key as the name.
  EXPECT_TRUE(copied->GetDict("cDocID")->GetString("Type").Equal("cDocID"));
  // Two kinds of absence: cVersionID is in the catalog's dictionary but must not be carried over,
  // while cReviewID was never set.
  EXPECT_EQ(copied->GetDict("cVersionID"), nullptr);
  EXPECT_EQ(copied->GetDict("cReviewID"), nullptr);
}
