#include "core/pdf/document/xmp_metadata.h"

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/xml_element.h"

const char16_t kXMPNamespaceMeta[] = u"adobe:ns:meta/";
const char16_t kXMPNamespaceRDF[] = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char16_t kXMPNamespaceBasic[] = u"http://ns.adobe.com/xap/1.0/";
const char16_t kXMPNamespacePDFAId[] = u"http://www.aiim.org/pdfa/ns/id/";
const char16_t kXMPNamespacePDFAExtension[] = u"http://www.aiim.org/pdfa/ns/extension/";
const char16_t kXMPNamespacePDFASchema[] = u"http://www.aiim.org/pdfa/ns/schema#";
const char16_t kXMPNamespacePDFAProperty[] = u"http://www.aiim.org/pdfa/ns/property#";

namespace {

bool TagIs(const CXML_Element* element, const char* tag) {
  return CQV_ByteString(element->GetTagView()) == tag;
}

}  // namespace

RIRE_XMPMetadata::~RIRE_XMPMetadata() {
  delete m_pRoot;
}

int32_t RIRE_XMPMetadata::LoadDoc(RIRE_Document* document, int32_t keepWhitespace) {
  m_pDocument = document;
  RIRE_Dictionary* root = document ? document->GetCatalog() : nullptr;
  RIRE_Stream* stream = root ? root->GetStream("Metadata") : nullptr;
  if (!stream) return 0;
  return LoadStream(stream, keepWhitespace);
}

int32_t RIRE_XMPMetadata::LoadStream(RIRE_Stream* stream, int32_t keepWhitespace) {
  delete m_pRoot;
  m_pRoot = nullptr;
  m_pRDF = nullptr;
  if (!stream) return 0;
  RIRE_StreamLoader loader;
  if (!loader.Load(stream) || loader.GetSize() == 0) return 0;
  m_pRoot = CXML_Element::Parse(loader.GetData(), static_cast<size_t>(loader.GetSize()), keepWhitespace != 0);
  if (!m_pRoot) return 0;
  if (TagIs(m_pRoot, "RDF")) {
    m_pRDF = m_pRoot;
  } else {
    for (int32_t i = 0; i < m_pRoot->ChildCount(); ++i) {
      CXML_Element* child = m_pRoot->GetChildElement(i);
      if (child && TagIs(child, "RDF")) {
        m_pRDF = child;
        break;
      }
    }
  }
  return 1;
}

bool RIRE_XMPMetadata::WriteXMPPacket(const CXML_Element* root, RIRE_Stream* stream) {
  if (!root || !stream) return false;
  CQV_ByteString packet("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
  packet += root->Serialize(true);
  packet += "\n<?xpacket end=\"w\"?>";
  return stream->SetMemoryData(const_cast<uint8_t*>(packet.GetPtr()),
                               static_cast<uint64_t>(packet.GetLength()), 0, 0) != 0;
}
