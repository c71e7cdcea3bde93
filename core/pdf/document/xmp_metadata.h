// A document's XMP metadata stream parsed into an XML tree, and the writing of a tree back into
// a stream as one XMP packet. Made on the stack of its user; the tree dies with the object.
#pragma once

#include <cstdint>

class CXML_Element;
class RIRE_Document;
class RIRE_Stream;

// Namespace URIs of the XMP and PDF/A schemas the identity uses.
extern const char16_t kXMPNamespaceMeta[];
extern const char16_t kXMPNamespaceRDF[];
extern const char16_t kXMPNamespaceBasic[];
extern const char16_t kXMPNamespacePDFAId[];
extern const char16_t kXMPNamespacePDFAExtension[];
extern const char16_t kXMPNamespacePDFASchema[];
extern const char16_t kXMPNamespacePDFAProperty[];

class RIRE_XMPMetadata {
 public:
  RIRE_XMPMetadata() = default;
  ~RIRE_XMPMetadata();
  RIRE_XMPMetadata(const RIRE_XMPMetadata&) = delete;
  RIRE_XMPMetadata& operator=(const RIRE_XMPMetadata&) = delete;

  // Parses the catalogue's Metadata stream; 0 when there is none or it holds no element.
  int32_t LoadDoc(RIRE_Document* document, int32_t keepWhitespace);
  int32_t LoadStream(RIRE_Stream* stream, int32_t keepWhitespace);

  CXML_Element* GetRoot() const { return m_pRoot; }
  CXML_Element* GetRDF() const { return m_pRDF; }

  // The tree as one packet (header, tree, trailer) set as the stream's uncompressed data.
  static bool WriteXMPPacket(const CXML_Element* root, RIRE_Stream* stream);

  RIRE_Document* m_pDocument = nullptr;  // not owned
  CXML_Element* m_pRoot = nullptr;       // owned
  CXML_Element* m_pRDF = nullptr;        // inside the tree
};
