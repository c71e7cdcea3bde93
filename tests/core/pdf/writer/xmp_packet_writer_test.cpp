/*
 * Saves small PDF fixtures through the linearizing writer and judges the XMP metadata in the
 * result with outside tools. SaveWithPacket has a Python script make the source, opens it and
 * writes packet.pdf; Metadata and XmlWellFormed then read that path back through pdfinfo and
 * xmllint. File names inside the directory are fixed, so each save gets a fresh temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/ostrel_info.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/linearization.h"
#include "core/pdf/writer/xmp_packet_writer.h"
#include "core/runtime/file_access.h"
#include "core/runtime/file_stream.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

// Linearizes a fixture made with the given options, with the metadata packet; optionally sets a
// document identifier first. Returns the output path.
std::string SaveWithPacket(const std::string& dir, const std::string& options, bool identity) {
  const std::string source = dir + "/source.pdf";
  int status = 0;
  RunCapture(Python() + " '" + kTestDir + "linearization_make.py' '" + source + "' " + options, status);
  // Checks here are EXPECT because ASSERT returns without a value and compiles only in void
  // functions; after a failure the function simply goes on.
  EXPECT_EQ(status, 0);
  const std::string target = dir + "/packet.pdf";
  RIRE_Parser parser;
  EXPECT_EQ(OpenWithParser(parser, source), kParseSuccess);
  if (identity) {
    RIRE_OstrelInfo info(parser.GetDocument());
    info.SetID(1, "0123456789abcdef");
    info.WriteToDocument(0);
  }
  RIRE_StandardLinearization writer(parser.GetDocument());
  EXPECT_EQ(writer.Prepare(1), 1);
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(writer.Create(static_cast<IQV_FileWrite*>(file), 0), 1);
  file->Release();
  return target;
}

std::string Metadata(const std::string& path) {
  int status = 0;
  return RunCapture("pdfinfo -meta '" + path + "'", status);
}

bool XmlWellFormed(const std::string& path) {
  int status = 0;
  // A pipeline's status is that of its last command, so this is xmllint's verdict and not
  // pdfinfo's.
  RunCapture("pdfinfo -meta '" + path + "' | xmllint --noout -", status);
  return status == 0;
}

}  // namespace

TEST(XmpPacketWriter, FixedTextsHaveTheirSizes) {
  EXPECT_EQ(XMPPacketHeader().GetLength(), 54);
  EXPECT_EQ(XMPPacketPadding().GetLength(), 3072);
  EXPECT_EQ(XMPPacketTrailer().GetLength(), 20);
}

TEST(XmpPacketWriter, MissingPacketIsMadeShortOneWrappedLongOneKept) {
  RequireTool("pdfinfo", "poppler-utils");
  RequireTool("xmllint", "libxml2-utils");
  RequireTool("qpdf", "qpdf");
  const std::string padded = std::string(XMPPacketPadding().c_str()) + XMPPacketTrailer().c_str();
  struct Case {
    const char* options;
    // True where the saved metadata must carry the fixed header, padding and trailer; with
    // metadata=5000 it must come out without them.
    bool wrapped;
  } cases[] = {{"2", true}, {"2 metadata=1000", true}, {"2 metadata=5000", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string dir = MakeTempDir();
    const std::string target = SaveWithPacket(dir, c.options, false);
    const std::string meta = Metadata(target);
    ASSERT_FALSE(meta.empty());
    EXPECT_TRUE(XmlWellFormed(target)) << meta;
    const bool starts = meta.compare(0, 54, XMPPacketHeader().c_str()) == 0;
    // Padding and trailer are sought as one run of 3072 + 20 = 3092 characters, at any position,
    // so text that follows the trailer does no harm.
    const bool ends = meta.size() > padded.size() && meta.find(padded) != std::string::npos;
    EXPECT_EQ(starts, c.wrapped) << meta.substr(0, 80);
    EXPECT_EQ(ends, c.wrapped);
    int status = 0;
    const std::string report = RunCapture("qpdf --check-linearization '" + target + "'", status);
    EXPECT_EQ(status, 0) << report;
  }
  const std::string dir = MakeTempDir();
  const std::string target = SaveWithPacket(dir, "1", false);
  const std::string bytes = ReadFileBytes(target);
  // The raw file bytes are searched, so the stream's keys and the reference to it must both stand
  // outside compressed data.
  EXPECT_NE(bytes.find("/Type/Metadata/Subtype/XML"), std::string::npos);
  EXPECT_NE(bytes.find("/Metadata "), std::string::npos);
}

TEST(XmpPacketWriter, IdentityMetadataIsWellFormedXml) {
  RequireTool("pdfinfo", "poppler-utils");
  RequireTool("xmllint", "libxml2-utils");
  const std::string dir = MakeTempDir();
  const std::string target = SaveWithPacket(dir, "2", true);
  const std::string meta = Metadata(target);
  EXPECT_NE(meta.find("oPDF"), std::string::npos) << meta;
  EXPECT_TRUE(XmlWellFormed(target)) << meta;
}
