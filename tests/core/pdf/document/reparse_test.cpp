// Re-parsing a newer version of a file under a live document: file-held streams are pointed at
// their data in the new file, keep the identity of their Resources dictionary, and are dropped
// when the new file frees them.
#include "core/pdf/document/reparse.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

std::string Build(const std::string& formData) {
  std::string out = "%PDF-1.4\n";
  std::string table;
  auto add = [&](const std::string& body) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    table += entry;
    out += body;
  };
  add("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  add("2 0 obj\n<< /Type /Pages /Kids [6 0 R] /Count 1 >>\nendobj\n");
  add("3 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 4 0 R >> >> "
      "/Length " +
      std::to_string(formData.size()) + " >>\nstream\n" + formData + "\nendstream\nendobj\n");
  add("4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
  add("5 0 obj\n<< /Length 3 >>\nstream\nold\nendstream\nendobj\n");
  add("6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /XObject << /X 3 0 R >> >> "
      ">>\n"
      "endobj\n");
  const size_t xref = out.size();
  out += "xref\n0 7\n0000000000 65535 f \n" + table + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Decoded(RIRE_Stream* stream) {
  RIRE_StreamLoader loader;
  loader.Load(stream, 0);
  return std::string(reinterpret_cast<const char*>(loader.GetData()), loader.GetSize());
}

TEST(Reparse, StreamsReadTheNewFileAndKeepTheirResourcesDictionary) {
  const std::string dir = MakeTempDir();
  const std::string first = dir + "/first.pdf";
  const std::string second = dir + "/second.pdf";
  std::ofstream(first, std::ios::binary) << Build("0 0 m 5 5 l S");

  // A second reader writes the newer version: new form data, a new resource, stream 5 freed.
  {
    RIRE_Parser writer;
    ASSERT_EQ(OpenWithParser(writer, first), kParseSuccess);
    RIRE_Document* document = writer.GetDocument();
    RIRE_Stream* form = static_cast<RIRE_Stream*>(document->GetObjectByNumber(3));
    const std::string data = "1 1 m 9 9 l S";
    uint8_t* copy = static_cast<uint8_t*>(CoreMemAlloc(data.size()));
    std::memcpy(copy, data.data(), data.size());
    form->SetMemoryData(copy, data.size(), 0, 1);
    form->GetDict()->GetDict("Resources")->SetName("ProcSet", "PDF");
    RIRE_Creator creator(document);
    ASSERT_EQ(creator.Create(WidePath(second).c_str(), 0), 1);
  }
  std::string newer = ReadFileBytes(second);
  // Free object 5 in the newer file: its table entry becomes free.
  const size_t table = newer.rfind("xref\r\n0 7\r\n");
  ASSERT_NE(table, std::string::npos);
  const size_t entry5 = table + 11 + 5 * 20;
  newer.replace(entry5, 20, "0000000000 00000 f\r\n");
  std::ofstream(second, std::ios::binary) << newer;

  RIRE_Parser live;
  ASSERT_EQ(OpenWithParser(live, first), kParseSuccess);
  live.m_Syntax.m_bKeepStreamsInFile = 1;
  RIRE_Document* document = live.GetDocument();
  RIRE_Stream* form = static_cast<RIRE_Stream*>(document->GetObjectByNumber(3));
  RIRE_Stream* dropped = static_cast<RIRE_Stream*>(document->GetObjectByNumber(5));
  ASSERT_TRUE(form && dropped);
  ASSERT_FALSE(form->IsMemoryHeld());
  RIRE_Dictionary* resources = form->GetDict()->GetDict("Resources");
  EXPECT_EQ(Decoded(form), "0 0 m 5 5 l S");

  ASSERT_EQ(live.StartParse(reinterpret_cast<const WCHAR*>(WidePath(second).c_str()), true), kParseSuccess);
  // The re-parse re-bound every file-held stream of the live document.
  EXPECT_EQ(Decoded(form), "1 1 m 9 9 l S");
  EXPECT_EQ(form->GetDict()->GetDict("Resources"), resources);
  EXPECT_TRUE(resources->GetString("ProcSet").Equal("PDF"));
  EXPECT_NE(resources->GetDict("Font"), nullptr);

  // The stream that the new file frees is gone from the holder.
  EXPECT_EQ(document->GetObjectByNumber(5), nullptr);
  std::system(("rm -rf " + dir).c_str());
}

// A heap that fails one chosen allocation (or none) and counts them, installed in the engine's
// memory manager for the scope.
struct FailingHeap {
  static inline CQV_HeapFunctions* s_pReal = nullptr;
  static inline long s_Count = 0;
  static inline long s_FailAt = -1;
  static bool Fails() { return s_Count++ == s_FailAt; }
  static void* Alloc(CQV_HeapFunctions*, uint64_t size, uint32_t flags) {
    return Fails() ? nullptr : s_pReal->Alloc(s_pReal, size, flags);
  }
  static void* AllocDebug(CQV_HeapFunctions*, uint64_t size, uint32_t flags, const char* file, int32_t line) {
    return Fails() ? nullptr : s_pReal->AllocDebug(s_pReal, size, flags, file, line);
  }
  static void* Realloc(CQV_HeapFunctions*, void* pointer, uint64_t size, uint32_t flags) {
    return Fails() ? nullptr : s_pReal->Realloc(s_pReal, pointer, size, flags);
  }
  static void* ReallocDebug(CQV_HeapFunctions*, void* pointer, uint64_t size, uint32_t flags,
                            const char* file, int32_t line) {
    return Fails() ? nullptr : s_pReal->ReallocDebug(s_pReal, pointer, size, flags, file, line);
  }
  static void Free(CQV_HeapFunctions*, void* pointer, uint32_t flags) {
    s_pReal->Free(s_pReal, pointer, flags);
  }

  explicit FailingHeap(long failAt) {
    s_pReal = CoreMemGetManager()->heapFunctions;
    s_Count = 0;
    s_FailAt = failAt;
    CoreMemGetManager()->heapFunctions = &m_Table;
  }
  ~FailingHeap() { CoreMemGetManager()->heapFunctions = s_pReal; }
  CQV_HeapFunctions m_Table = {Alloc,   AllocDebug, Realloc, ReallocDebug, nullptr,
                               nullptr, Free,       nullptr, nullptr,      nullptr};
};

// Running out of memory at any allocation of the merge loses no memory (the leak checker of the
// sanitized build holds it to that) and never the identity of the Resources dictionary.
TEST(Reparse, MergeFreesWhatItAllocatedWhenMemoryRunsOut) {
  long allocations = -1;
  for (long failAt = -1; failAt < allocations || allocations < 0; ++failAt) {
    RIRE_Dictionary* target = RIRE_Dictionary::Create();
    RIRE_Dictionary* resources = RIRE_Dictionary::Create();
    resources->SetName("Font", "F1");
    target->SetAt("Resources", resources);
    target->SetInteger("Length", 3);
    target->SetName("Filter", "FlateDecode");
    target->SetInteger("Old", 1);
    RIRE_Dictionary* source = RIRE_Dictionary::Create();
    RIRE_Dictionary* newResources = RIRE_Dictionary::Create();
    newResources->SetName("ProcSet", "PDF");
    source->SetAt("Resources", newResources);
    source->SetInteger("Length", 5);
    source->SetName("Type", "XObject");
    source->SetInteger("New", 2);
    {
      FailingHeap heap(failAt);
      RIRE_StreamReloader::MergeReloadedStreamDict(nullptr, target, source);
      if (failAt < 0) allocations = FailingHeap::s_Count;
    }
    EXPECT_EQ(target->GetDict("Resources"), resources) << failAt;
    if (failAt < 0) {
      ASSERT_GT(allocations, 0);
      EXPECT_EQ(target->GetCount(), 4);
      EXPECT_EQ(target->GetInteger("Length"), 5);
      EXPECT_EQ(target->GetInteger("New"), 2);
      EXPECT_FALSE(target->HasKey("Filter"));
      EXPECT_TRUE(resources->GetString("ProcSet").Equal("PDF"));
      EXPECT_FALSE(resources->HasKey("Font"));
    }
    RIRE_Object::Release(source);
    RIRE_Object::Release(target);
  }
}

}  // namespace
