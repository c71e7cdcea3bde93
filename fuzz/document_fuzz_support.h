// Shared by the fuzz targets that open whole documents: the bytes are parsed by RIRE_Parser the
// way a user's file is, and the objects the cross-reference names are loaded and their streams
// decoded, so the writers that follow see a document as full as a real save would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_stream.h"
#include "testing/test_doc_parser.h"

// Objects past this number are left unread: enough for every structure a small input can
// build, and a bound on the time one input takes.
constexpr uint32_t kFuzzLastObject = 4095;

// Parses data (borrowed, never written); true when the parser holds a document.
inline bool OpenFuzzDocument(RIRE_Parser& parser, const uint8_t* data, size_t size) {
  EnsureStreamCodecModules();
  CQV_MemoryStream* file = CreateMemoryStream(const_cast<uint8_t*>(data), size, 0);
  if (!file) return false;
  return parser.StartParse(static_cast<IQV_FileRead*>(file), false, true) == kParseSuccess &&
         parser.GetDocument() != nullptr;
}

// Loads every object the tables list (up to kFuzzLastObject), decodes each stream, and walks
// the pages.
inline void LoadFuzzDocument(RIRE_Parser& parser) {
  RIRE_Document* document = parser.GetDocument();
  const uint32_t last =
      parser.GetLastObjectNumber() < kFuzzLastObject ? parser.GetLastObjectNumber() : kFuzzLastObject;
  for (uint32_t n = 1; n <= last; ++n) {
    if (parser.GetObjectType(n) == kXRefFree) continue;
    RIRE_Object* object = document->GetObjectByNumber(n);
    if (object && object->GetType() == kPDFObjStream) {
      RIRE_StreamLoader loader;
      loader.Load(object);
    }
  }
  const int32_t pages = document->GetPageCount();
  for (int32_t i = 0; i < pages && i < 1024; ++i) document->GetPage(i);
}

// The writer target saves no document naming objects past this number: a damaged file can name
// a high one (a member of a broken object stream), and each save then writes and reads back a
// cross-reference of that many entries, linear work that under the fuzzer's instrumentation
// costs an input seconds and finds nothing new.
constexpr uint32_t kFuzzLastSaved = 65535;

// Reads a written result back as a document and loads it, as the next reader of the file would.
inline void ReopenFuzzOutput(CQV_MemoryStream* output) {
  RIRE_Parser again;
  if (OpenFuzzDocument(again, output->GetBuffer(), static_cast<size_t>(output->GetSize())))
    LoadFuzzDocument(again);
}
