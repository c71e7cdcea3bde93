// The bridge to the outside converter library: loads "ConvertToPDF_x64.dll" from the install
// folder's Plugins\Rivider\x64 once per process, creates its converter object, tells it the PDF
// printer, converts with the settings record and chains the post-processing of the result.
// Failure codes of the converter become the add-in's messages.
#pragma once

#include <cstdint>

#include "platform/outside/converter_interface.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"
#include "services/convert/post_process.h"

// The product's PDF printer.
constexpr const WCHAR kPdfPrinterName[] = u"Varne Reader PDF Printer";

// Settings bit 27: no converter error messages.
constexpr uint32_t kSettingsSilent = 0x08000000u;

// The converter library's file, under the install folder of the add-in's product.
constexpr const WCHAR kConverterRelativePath[] = u"\\Plugins\\Rivider\\x64\\ConvertToPDF_x64.dll";

// 0 with the (cached) object and module, or -1 (library or CreateQVPDFConvertor missing), -3
// (the export gave null), or the non-zero answer of the converter's set-printer; on a failure
// nothing is cached and whatever was created or loaded is released again.
int32_t InitConvertDll(IQVPDFConvertor** convertor, HMODULE* module);
// Destroys the object and frees the library when both are held; clears both.
void ReleaseConvertDll();

// 1 with the PDF printer's name copied into the buffer (at least 25 units) when that printer
// is installed; 0 otherwise or for a null buffer.
int IsPdfPrinterInstalled(WCHAR* nameBuffer);

// 0 on success or a failure code (-3 when the converter is missing); unless the record's
// silent bit is set, the failure's message is shown first. The text is not used.
int32_t ConvertWithConverter(ConvertSettings* settings, const ConvertProgress& progress, const WCHAR* text);

// ConvertWithConverter, then on success PostProcessPdf with the remaining arguments; 0 on
// success, else the conversion's code. The PDF is made in a new file beside the record's output
// path (ReserveFileBeside) and renamed over it only once converted and post-processed, so a file
// already there stays as it was when anything fails, and a link there is replaced, never written
// through. A post-processing step that could not write its result (a full disk) fails the run
// with -118 and its message (string 853) rather than deliver a file the settings did not ask
// for. The record's output path is the delivered file afterwards (".ppdf" when the printer
// plug-in protected it), the path it had before on failure.
int32_t ConvertAndPostProcess(ConvertSettings* settings, const ConvertProgress& progress, const WCHAR* text,
                              bool redact, bool postProcess, const MarkedAreaMap* markedAreas,
                              int32_t redactionOption, int32_t reserved, ConvertEntryList* headings,
                              WCHAR* identityBuffer);

// Shows the message for a converter failure code (owner null: the active window) and returns
// the code unchanged; -119 shows nothing.
int32_t ShowConvertError(int32_t code, HWND owner);
