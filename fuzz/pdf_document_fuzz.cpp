// Opens arbitrary bytes as a whole document through RIRE_Parser::StartParse (header, security
// set-up, cross-reference with its repair, catalog and page tree), then loads every object,
// decodes every stream and walks the pages.
#include "fuzz/document_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RIRE_Parser parser;
  if (OpenFuzzDocument(parser, data, size)) LoadFuzzDocument(parser);
  return 0;
}
