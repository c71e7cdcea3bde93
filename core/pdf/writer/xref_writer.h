// The lines of a classic cross-reference table as the writer puts them into a file.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

// An in-use entry: ten digits of offset (more when it does not fit), the generation, "n".
CQV_ByteString FormatInUseXRefEntry(int64_t offset, uint32_t generation);
// A free entry; free entries other than object 0 all point at object 0.
CQV_ByteString FormatFreeXRefEntry();
// "first count" of a subsection.
CQV_ByteString FormatXRefSubsectionHeader(uint32_t first, uint32_t count);
