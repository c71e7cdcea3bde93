/*
 * Maps a reason code to a fixed text, writes it to standard error, adds the index on a second line
 * for an invalid index, and ends the process without returning.
 */
#include "core/runtime/array_error.h"

#include <cstdio>
#include <cstdlib>

void ReportArrayError(const void* array, int32_t reason, int32_t index) {
  (void)array;
  const char* text = "";
  switch (reason) {
    case kArrayErrorInvalidSize:
      text = "Invalid array size";
      break;
    case kArrayErrorMemory:
      text = "Memory allocation error";
      break;
    case kArrayErrorInvalidIndex:
      text = "Invalid index:";
      break;
    default:
      break;
  }
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  if (reason == kArrayErrorInvalidIndex) std::fprintf(stderr, "%i\n", static_cast<int>(index));
  // Flushed here because abort is not required to write out what a stream still buffers.
  std::fflush(stderr);
  std::abort();
}
