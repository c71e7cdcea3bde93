// Making a PDF file a document of the cloud service: registering a document or a new version
// (each on a thread of its own), uploading a new document, recording the identifiers in the file
// and reporting its new size; and the rights-management requests and notifications passed to the
// service. Every failure answers 0 or false; nothing is raised.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

class RIRE_Document;

namespace OstrelPDF {

// The registrations start a worker and return its thread handle (the caller closes it), or null.
// The worker's exit code is 1 when the service took the registration, else 0.
HANDLE StartDocumentRegistration(const CQV_WideString& path, const CQV_WideString& docId,
                                 const CQV_WideString* callerText);
HANDLE StartVersionRegistration(const CQV_WideString& path, const CQV_WideString& docId,
                                const CQV_WideString& versionId, int32_t pageCount,
                                const CQV_WideString* parentVersionId);
// The identifiers come from the open document, or (document null) from the file at path.
// Null when the file cannot be opened or carries no identity.
HANDLE RegisterDocument(RIRE_Document* document, const CQV_WideString& path,
                        const CQV_WideString* callerText);
HANDLE RegisterVersion(RIRE_Document* document, const CQV_WideString& path);

// Makes the file at path (or keeps it) a service document with a new version: a document
// without identity (and no docId given) is uploaded as new, a known one gets a version
// registered (waiting up to 5 s). Then the identifiers are written into the file, through a
// unique temporary file beside it that replaces it in one step, and the new size is reported.
// True when all of that succeeded.
bool ConvertToOstrelPDF(const CQV_WideString& path, const CQV_WideString* callerText,
                        const CQV_WideString* docId, const CQV_WideString* parentVersionId);

// Reports the file's size for its version (the given one, else the file's own) to the service.
// 1 when the service took it.
int PostDocumentVersion(const CQV_WideString& path, const CQV_WideString* versionId);
// The request text of PostDocumentVersion: {"cVersionID" : "<id>","docSize" : "<size>"}, both
// values escaped as JSON strings.
CQV_ByteString DocumentVersionText(const CQV_ByteStringView& versionId, uint64_t size);

// Rights for other users of a document; the service's answer (also on refusal, when it gave
// one) goes into answer. 1 when granted.
int AddDrmPermissionToUsers(const char* request, CQV_ByteString& answer);
// 1 when sent; 0 when an argument or the service is missing.
int NotifyByEmail(const char* text, const WCHAR* text1, const WCHAR* text2, const WCHAR* text3,
                  const WCHAR* text4);
// 1 when the service accepted the application's rights information.
int SendDrmInfo(uintptr_t value1, uintptr_t value2);

// Fields of the records, for the tests: the current UTC time "YYYY-MM-DD hh:mm:ss", the file
// name of a path, the file's size (0 when it cannot be opened), the author (the user's name).
CQV_WideString CurrentTimeText();
CQV_WideString DocumentNameOf(const CQV_WideString& path);
uint32_t FileSizeOf(const CQV_WideString& path);
CQV_WideString AuthorText();

}  // namespace OstrelPDF
