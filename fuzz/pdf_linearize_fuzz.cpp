// Linearizes a document opened from arbitrary bytes (preparation by page, renumbering, the
// hint tables and the final pass at the reserved offsets), then reads the result back.
#include "core/pdf/writer/linearization.h"
#include "fuzz/document_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RIRE_Parser parser;
  if (!OpenFuzzDocument(parser, data, size)) return 0;
  CQV_MemoryStream* output = CreateMemoryStream(1);
  if (!output) return 0;
  int32_t saved = 0;
  {
    RIRE_StandardLinearization linearization(parser.GetDocument());
    if (linearization.Prepare(1) == 1) saved = linearization.Create(static_cast<IQV_FileWrite*>(output), 0);
  }
  if (saved == 1) ReopenFuzzOutput(output);
  output->Release();
  return 0;
}
