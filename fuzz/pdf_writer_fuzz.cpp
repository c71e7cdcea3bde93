// Saves a document opened from arbitrary bytes with each way the add-in saves (a full save, an
// incremental one, one with object streams), after loading everything as a real save does,
// and reads each result back.
#include "core/pdf/writer/pdf_creator.h"
#include "fuzz/document_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kFlags[] = {0, kCreateIncremental, kCreateObjectStreams};
  for (uint32_t flags : kFlags) {
    RIRE_Parser parser;
    if (!OpenFuzzDocument(parser, data, size) || parser.GetLastObjectNumber() > kFuzzLastSaved) return 0;
    LoadFuzzDocument(parser);
    CQV_MemoryStream* output = CreateMemoryStream(1);
    if (!output) return 0;
    int32_t saved = 0;
    {
      RIRE_Creator creator(parser.GetDocument());
      saved = creator.Create(static_cast<IQV_StreamWrite*>(static_cast<IQV_FileWrite*>(output)), flags);
    }
    if (saved == 1) ReopenFuzzOutput(output);
    output->Release();
  }
  return 0;
}
