// The last guard of the typed arrays: an index outside the array ends the process with a
// message on the standard error stream, so that a broken caller is stopped before it can read
// or write memory that is not the array's.
#pragma once

#include <cstdint>

// Reasons understood by ReportArrayError.
enum CQV_ArrayErrorReason : int32_t {
  kArrayErrorInvalidSize = 0,
  kArrayErrorMemory = 1,
  kArrayErrorInvalidIndex = 2,
};

// Writes the text for the reason (and, for an invalid index, the index) to standard error and
// aborts. The array argument is accepted for the callers' convenience and not used.
[[noreturn]] void ReportArrayError(const void* array, int32_t reason, int32_t index);
