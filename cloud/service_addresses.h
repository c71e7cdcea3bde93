// Service addresses and the identifiers of documents known to the service: a document identifier
// that stays with the document and a version identifier per registered version, both addresses
// under the service's domain ("<domain>/cDocID/{GUID}", "<domain>/cVersionID/{GUID}").
#pragma once

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

class RIRE_Document;

namespace OstrelPDF {

class OstrelPDFSDK;

// QNR_GetWebServiceURL for a service name ("qnr_domain", "qnr_access_homepage",
// "qnr_message_center"); the address goes into out on result 0. Returns the result (-2 when the
// library is unavailable).
int32_t QueryServiceUrl(const char* serviceName, CQV_WideString& out);
CQV_WideString GetServiceDomain();
// The same through the given service object (the service thread asks through the one it holds).
int32_t QueryServiceUrl(OstrelPDFSDK* library, const char* serviceName, CQV_WideString& out);
CQV_WideString GetServiceDomain(OstrelPDFSDK* library);
// "<domain>/<path>" in UTF-8.
CQV_ByteString BuildServiceUrl(const CQV_ByteStringView& path);

CQV_WideString GenerateDocID();
CQV_WideString GenerateVersionID();

// The home page of a document (param) with or without the user's token; empty for an empty param.
CQV_WideString HomePageUrl(const CQV_WideString& param, bool withToken);
// The signed-in user's message centre.
CQV_WideString MessageCenterUrl();

// Reads the identifiers of an open document into the outputs asked for (null: not asked); an
// output is left as it is when the document carries no identity.
void GetZavuvizuvIds(RIRE_Document* document, CQV_ByteString* docId, CQV_ByteString* versionId);
// Writes the given identifiers (null: not given) into an open document.
void SetZavuvizuvIds(RIRE_Document* document, const CQV_WideString* docId, const CQV_WideString* versionId);

// A time-based identifier from the process's identifier generator, with "cDocID.host" of the
// service folder as its state file; empty on failure.
CQV_ByteString NewTimeId();
// The same with the caller's text handed to the generator first; false on failure.
bool NewTimeId(const CQV_ByteStringView& text, CQV_WideString& identifier);
// "<domain>/generateTime/cDocID/" (or cVersionID) followed by a time-based identifier; empty on
// failure.
CQV_WideString NewTimeBasedIdentifier(bool version);

// Puts the arguments into the template's "%s" places in order. The template comes from the
// service and is never used as a format: no other sequence of it is interpreted.
CQV_WideString FillAddressTemplate(const CQV_WideString& addressTemplate, const CQV_WideString* arguments,
                                   int32_t count);

}  // namespace OstrelPDF

// The add-in's reading of the identity of a converted document: both identifiers as UTF-8, left
// as they are when the document has none.
void ReadCloudIds(RIRE_Document* document, CQV_ByteString& docId, CQV_ByteString& versionId);
