/*
 * Wraps the document's metadata XML in an XMP packet on its way into the file. WriteMetadataPacket
 * parses and reserializes the XML, then either passes the original stream on or builds a temporary
 * one holding header, XML, padding and trailer. While that temporary stream is written, state of
 * the creator and the document is switched over, and it is set again afterwards.
 */
#include "core/pdf/writer/xmp_packet_writer.h"

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/xmp_metadata.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/xml_element.h"

CQV_ByteString XMPPacketHeader() {
  return CQV_ByteString("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
}

CQV_ByteString XMPPacketPadding() {
  CQV_ByteString padding;
  CQV_ByteString line;
  for (int32_t i = 0; i < 100; ++i) line += " ";
  line += "\n";
  // Thirty lines of 101 bytes and a last one of 42 make 3072 bytes of white space, which an editor
  // can use up without moving the rest of the file.
  for (int32_t i = 0; i < 30; ++i) padding += line;
  for (int32_t i = 0; i < 41; ++i) padding += " ";
  padding += "\n";
  return padding;
}

CQV_ByteString XMPPacketTrailer() {
  return CQV_ByteString("\n<?xpacket end=\"w\"?>");
}

CQV_ByteString EmptyXMPText() {
  return CQV_ByteString(
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.2-c001 63.139439, "
      "2010/09/27-13:37:26        \"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
      "</x:xmpmeta>");
}

namespace {

// On failure the data is freed here but dict stays with the caller, which has to release it.
RIRE_Stream* MakePacketStream(const CQV_ByteString& xml, RIRE_Dictionary* dict) {
  CQV_ByteString content = XMPPacketHeader();
  content += xml;
  content += XMPPacketPadding();
  content += XMPPacketTrailer();
  uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(static_cast<size_t>(content.GetLength()), 1));
  if (!data) return nullptr;
  CoreMemCopy(data, content.c_str(), static_cast<size_t>(content.GetLength()));
  dict->SetInteger("Length", content.GetLength());
  RIRE_Stream* stream = RIRE_Stream::Create(data, static_cast<uint64_t>(content.GetLength()), dict);
  if (!stream) CoreMemFree(data);
  return stream;
}

}  // namespace

int32_t WriteMetadataPacket(RIRE_Creator* creator, uint32_t objNum, RIRE_Stream* stream) {
  CQV_ByteString xml;
  bool existing = false;
  if (stream) {
    RIRE_XMPMetadata metadata;
    if (metadata.LoadStream(stream, 1) && metadata.GetRoot()) {
      xml = metadata.GetRoot()->Serialize();
      existing = !xml.IsEmpty();
    }
  }
  if (existing && xml.GetLength() >= kShortPacketLimit) return creator->WriteIndirectObject(objNum, stream);

  RIRE_Dictionary* dict = nullptr;
  if (existing) {
    RIRE_Object* copy = stream->GetDict() ? stream->GetDict()->Clone(1) : nullptr;
    dict = copy && copy->GetType() == kPDFObjDictionary ? static_cast<RIRE_Dictionary*>(copy) : nullptr;
    if (!dict && copy) RIRE_Object::Release(copy);
    if (dict) {
      // The new content is the plain XML text.
      dict->RemoveAt("Filter");
      dict->RemoveAt("DecodeParms");
      dict->RemoveAt("DL");
    }
  } else {
    // Also reached when a stream was given but does not parse or serializes to nothing; an empty
    // packet then takes its place.
    dict = RIRE_Dictionary::Create();
    if (dict) {
      dict->SetName("Type", "Metadata");
      dict->SetName("Subtype", "XML");
    }
    xml = EmptyXMPText();
  }
  if (!dict) return -1;
  RIRE_Stream* packet = MakePacketStream(xml, dict);
  if (!packet) {
    RIRE_Object::Release(dict);
    return -1;
  }
  RIRE_Document* document = creator->m_pDocument;
  const int32_t compressedBefore = document->m_bCompressedMetadata;
  // Both fields must be switched before WriteIndirectObject and set again whatever it returns.
  document->m_bCompressedMetadata = 0;
  RIRE_Stream* saved = creator->m_pMetadataStream;
  creator->m_pMetadataStream = packet;
  const int32_t result = creator->WriteIndirectObject(objNum, packet);
  // The packet is released below, so the creator must not keep pointing to it; with nothing saved
  // it gets the caller's stream.
  creator->m_pMetadataStream = saved ? saved : stream;
  document->m_bCompressedMetadata = compressedBefore;
  RIRE_Object::Release(packet);
  return result;
}
