// Paper forms of the product's PDF printer and its default settings record: sizes by form
// number or name, the paper size a DEVMODEW stands for, a default DEVMODEW from a printer
// profile, and the forms the product offers once its paper filter file has hidden some.
//
// Sizes are tenths of a millimetre, as in DEVMODEW; the spooler's thousandths are divided by
// 100, truncating. Nothing here reports an error: unreadable values, missing forms and a
// missing or malformed filter file leave outputs unchanged or fall back to the defaults (A4,
// 2970 x 2100, in metric countries; Letter, 2794 x 2159, elsewhere).
//
// These sit beside the converter bridge rather than with the other utilities because the
// default record is read from the printer profile store, which itself builds on the utilities.
#pragma once

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/printers.h"

class CBL_DataExchange;

// A copy of one spooler form whose name the record owns.
struct FormRecord {
  DWORD Flags = 0;
  std::u16string Name;
  SIZEL Size = {};
  RECTL ImageableArea = {};
};

struct PaperFilterRules {
  // 1: hide built-in forms; 2: hide printer forms; 4: hide every form; 8: hide the named ones.
  uint32_t Flags = 0;
  std::set<std::u16string> HiddenNames;
};

constexpr uint32_t kPaperFilterBuiltIn = 1;
constexpr uint32_t kPaperFilterPrinter = 2;
constexpr uint32_t kPaperFilterAll = 4;
constexpr uint32_t kPaperFilterNamed = 8;

// HKCU "Control Panel\International" iCountry: false for the Americas (1, 2, 50-59, 500-599),
// true for every other code and when the value cannot be read.
bool IsMetricCountry();

// Form number counted from 1; outputs unchanged when the number is 0 or above the count. name,
// when given, has room for 32 units.
void GetFormSizeByIndex(HANDLE printer, int32_t number, int32_t* length, int32_t* width, WCHAR* name);
// The first form whose name equals formName exactly; number is its position from 1 (at most 256).
void GetFormSizeByName(HANDLE printer, const WCHAR* formName, int32_t* length, int32_t* width,
                       int32_t* number);
void GetDevModePaperSize(HANDLE printer, const DEVMODEW* devMode, int32_t* length, int32_t* width);

// Fills the 220 public bytes of the record (the caller leaves room for the 1044 bytes of driver
// data it announces); 1, or 0 for a null handle or record. A null profile gives every default.
int32_t BuildDefaultDevMode(DEVMODEW* devMode, HANDLE printer, CBL_DataExchange* profile, bool forceLetter);

// The process-wide filtered list, loaded on first use (and again after a reload request); null
// when the spooler cannot list the forms. The filter file is VarnePaperFilter.ini in
// "plugins\Rivider" under the appType's install folder.
const std::vector<FormRecord>* GetFilteredForms(HANDLE printer, const int32_t* appType, const bool* reload);

// Form count + 1 (the user-defined paper), -1 without a list; writes the names (64-unit slots),
// the 16-bit paper numbers (1..n, 256) or the sizes (pairs of 32-bit width and length, then 10, 10) for
// DC_PAPERNAMES/DC_MEDIAREADY, DC_PAPERS and DC_PAPERSIZE when output is given.
int32_t GetFormCapabilities(HANDLE printer, WORD capability, void* output, const int32_t* appType);

// Reads line 3 ("<six characters>:<flags>") and, with flag 8, one hidden form name (UTF-8, at
// most 31 bytes) per further line, from the stream's current position; false when line 3 is
// missing, empty, or its first colon is not the seventh character.
bool ReadPaperFilterRules(std::istream& stream, PaperFilterRules& rules);
