// Small text functions of the add-in's utilities: XML escaping for the ribbon's dynamic menu
// XML, the PDF date text, a reverse character search and a process-wide scratch text.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

// Copies length units of text (a negative length: up to the terminating zero; null: empty) into
// output, writing &quot; &lt; &amp; &gt; and &apos; for the five characters XML reserves.
void XmlEscape(const WCHAR* text, int32_t length, CQV_WideString& output);

// Without the flag the current UTC time as "D:YYYYMMDDHHmmSSZ"; with it the local time followed
// by the offset then in force: "+HH'mm'" ahead of UTC, "-HH'mm'" behind, "ZHH'mm'" (00'00') at UTC.
CQV_ByteString MakePdfDateString(bool withOffset);

// Position (from 0) of the last occurrence of character, or -1.
int32_t ReverseFindChar(const CQV_WideString& text, WCHAR character);

// One wide text for the whole process, empty when first returned, destroyed at exit.
CQV_WideString& GetSharedScratchString();
