// Post-processing of the converted PDF with the add-in's own PDF engine: the cloud identity is
// read back into the driver's buffer, the file is linearized for fast web view, its logical
// structure (tags) is stripped, and the printer plug-in runs its step when one is installed.
// Each step reads the file at the record's output path and replaces it only with a complete
// result, so a failed step leaves the previous step's file. A step that runs out of memory (or
// meets page content past the bounds of content_marks.h) fails with a message in the trace log;
// nothing here ends the process.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "core/runtime/byte_string.h"
#include "platform/outside/converter_interface.h"
#include "platform/win32/types.h"

// Page number (1-based over the conversion) to the UTF-8 names of the redaction marks on it.
using MarkedAreaMap = std::map<uint32_t, std::set<CQV_ByteString>>;

// Settings bits read here.
constexpr uint32_t kSettingsPdfA = 0x10u;             // bit 4: no plug-in step
constexpr uint32_t kSettingsPluginMode4 = 0x80u;      // bit 7
constexpr uint32_t kSettingsSkipPlugin = 0x200u;      // bit 9
constexpr uint32_t kSettingsPluginMode3 = 0x400000u;  // bit 22
constexpr uint32_t kSettingsTransient = 0x1000000u;   // bit 24
constexpr uint32_t kSettingsLinearize = 0x4000000u;   // bit 26
constexpr uint32_t kSettingsKeepTags = 0x20000000u;   // bit 29

// Units in each half of the driver's identity buffer: document id first, version id 300
// units (600 bytes) further, each with its terminator.
constexpr size_t kIdentityHalfUnits = 300;

// The steps in order: identity read-back (identityBuffer given), with postProcess the redaction
// by colour (redact given, bit 24 clear) and the tag stripping (bit 29 clear), linearization
// (bit 26), with postProcess the plug-in step (bits 4 and 9 clear). Best effort, and nothing is
// shown: a file a step cannot parse is left as it is. False when a step could not write its
// result (a full disk) or the redaction failed: the file at the output path is then not what
// the settings ask for (possibly unredacted) and must not be delivered.
bool PostProcessPdf(ConvertSettings* settings, bool redact, bool postProcess,
                    const MarkedAreaMap* markedAreas, int32_t redactionOption, int32_t reserved1,
                    ConvertEntryList* reserved2, WCHAR* identityBuffer);

// Redaction by colour (redact given, bit 24 clear), tag stripping (bit 29 clear) and the
// printer plug-in step (bits 4 and 9 clear); null record: nothing. A failed redaction stops
// the steps after it.
void ApplyRedactionAndTags(ConvertSettings* settings, bool redact, const MarkedAreaMap* markedAreas,
                           int32_t redactionOption);

// Redacts the marks of that colour (0x00BBGGRR) of source, chosen by the marked areas unless
// redactionOption is set (every mark), and writes the result to destination as a complete new
// file. True only when every mark was redacted and the result written; otherwise destination
// is left as it was.
bool RedactPDFByColor(const WCHAR* source, const WCHAR* destination, uint32_t color,
                      const MarkedAreaMap* markedAreas, int32_t redactionOption);

// Rewrites the file at path linearized; true when the file was replaced.
bool LinearizePdf(const WCHAR* path);

// Writes source without its structure tree and its "Artifact"/"P" content marks to
// destination; true when written. False, with nothing written, when a page's content or the
// document's is larger than content_marks.h allows.
bool RemoveTags(const WCHAR* source, const WCHAR* destination);

// Reads the document's cloud identity into the two halves of identityBuffer (values that do
// not fit a half are dropped); true when the file was parsed.
bool ReadIdentityBack(const WCHAR* path, WCHAR* identityBuffer);

// Starts the PDF engine once per process (later calls answer at once); true when it runs.
bool InitPdfEngine();
// Stops the engine when InitPdfEngine started it; called once when the add-in's module is
// unloaded.
void ReleasePdfEngine();
