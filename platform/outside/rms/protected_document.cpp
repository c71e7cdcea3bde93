#include "platform/outside/rms/protected_document.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/outside/converter/pdf_update.h"
#include "platform/outside/stand_in_crypto.h"
#include "platform/outside/stand_in_system.h"

namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kPayloadName[] = "Protected content.pdf";
constexpr char kProtection[] = "MicrosoftIRMServices";

bool ReadAll(const std::string& path, std::string& bytes) {
  std::ifstream in(KtwStandInPath(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A key file that cannot be read, or an empty one, gives no key: nothing is ever sealed under a
// key of the stand-in's own.
bool DeriveKey(const std::string& keyFile, unsigned char key[32]) {
  std::string material;
  if (keyFile.empty() || !ReadAll(keyFile, material) || material.empty()) return false;
  return KtwStandInSha256(material.data(), material.size(), key);
}

// What the seal authenticates besides the content: issuer and template, each length-prefixed.
std::string BoundData(const RmsSeal& seal) {
  return std::to_string(seal.issuer.size()) + ":" + seal.issuer + std::to_string(seal.templateName.size()) +
         ":" + seal.templateName;
}

// nonce | ciphertext | tag
bool Seal(const std::string& content, const RmsSeal& seal, std::string& sealed, std::string& why) {
  unsigned char key[32];
  if (!DeriveKey(seal.keyFile, key)) {
    why = "no key file for the protection";
    return false;
  }
  unsigned char nonce[kNonceSize];
  if (!KtwStandInRandom(nonce, sizeof nonce)) {
    why = "no random nonce";
    return false;
  }
  std::string cipher;
  unsigned char tag[kTagSize];
  const bool ok = KtwStandInAesGcmSeal(key, nonce, BoundData(seal), content, cipher, tag);
  KtwStandInCleanse(key, sizeof key);
  if (!ok) why = "the content could not be sealed";
  sealed.assign(reinterpret_cast<const char*>(nonce), sizeof nonce);
  sealed += cipher;
  sealed.append(reinterpret_cast<const char*>(tag), sizeof tag);
  return ok;
}

bool Unseal(const std::string& sealed, const std::string& keyFile, const RmsSeal& seal, std::string& content,
            std::string& why) {
  unsigned char key[32];
  if (!DeriveKey(keyFile, key)) {
    why = "no key file to open the protection";
    return false;
  }
  if (sealed.size() < kNonceSize + kTagSize) {
    why = "the payload is too short";
    return false;
  }
  const size_t size = sealed.size() - kNonceSize - kTagSize;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const bool ok = KtwStandInAesGcmOpen(key, bytes, BoundData(seal), sealed.substr(kNonceSize, size),
                                       bytes + kNonceSize + size, content);
  KtwStandInCleanse(key, sizeof key);
  if (!ok) {
    content.clear();
    why = "the payload does not open with this key, or was changed";
  }
  return ok;
}

uint32_t ReferencedNumber(const PdfValue* value) {
  return value && value->kind == PdfValue::Reference ? value->number : 0;
}

std::string Reference(uint32_t number) {
  return std::to_string(number) + " 0 R";
}

}  // namespace

bool WriteProtectedDocument(const std::string& wrapperPath, const std::string& contentPath,
                            const std::string& destination, const RmsSeal& seal, std::string& why) {
  std::string content;
  if (!ReadAll(contentPath, content) || content.empty()) {
    why = "the content PDF cannot be read";
    return false;
  }
  PdfFile wrapper;
  PdfObject catalog;
  const uint32_t root =
      ReferencedNumber(wrapper.Open(wrapperPath, why) ? wrapper.Trailer().Find("Root") : nullptr);
  if (!root || !wrapper.Load(root, catalog) || catalog.value.kind != PdfValue::Dictionary) {
    why = "the wrapper PDF cannot be read" + (why.empty() ? "" : ": " + why);
    return false;
  }
  std::string sealed;
  if (!Seal(content, seal, sealed, why)) return false;

  const uint32_t payload = wrapper.NextNumber();
  const uint32_t fileSpec = payload + 1;
  PdfUpdate update(wrapper);
  update.AddStream(
      payload, 0,
      "/Type/EmbeddedFile/Subtype/application#2Fpdf/Params<</Size " + std::to_string(sealed.size()) + ">>",
      sealed);
  update.AddObject(fileSpec, 0,
                   "<</Type/Filespec/F" + PdfLiteral(kPayloadName) + "/UF" + PdfLiteral(kPayloadName) +
                       "/AFRelationship/EncryptedPayload/EP<</Type/EncryptedPayloadDictionary/Subtype/" +
                       kProtection + "/Version 1>>/Desc" + PdfLiteral(BoundData(seal)) + "/EF<</F " +
                       Reference(payload) + ">>>>");
  // The catalogue's own entries stay; a catalogue that names its embedded files already keeps
  // them, and the payload is then reached through AF alone.
  const bool hasNames = catalog.value.Find("Names") != nullptr;
  std::string newRoot = "<<";
  for (const auto& [key, value] : catalog.value.entries)
    if (key != "AF" && key != "Collection") newRoot += PdfName(key) + " " + value.raw + "\n";
  newRoot += "/AF[" + Reference(fileSpec) + "]/Collection<</View/H/D" + PdfLiteral(kPayloadName) + ">>";
  if (!hasNames)
    newRoot +=
        "/Names<</EmbeddedFiles<</Names[" + PdfLiteral(kPayloadName) + " " + Reference(fileSpec) + "]>>>>";
  newRoot += ">>";
  update.AddObject(root, wrapper.Generation(root), newRoot);

  std::string trailer =
      "/Root " + std::to_string(root) + " " + std::to_string(wrapper.Generation(root)) + " R";
  for (const char* kept : {"Info", "ID"})
    if (const PdfValue* value = wrapper.Trailer().Find(kept)) trailer += PdfName(kept) + " " + value->raw;
  const std::string temporary = destination + ".rms-" + std::to_string(KtwStandInProcessId());
  if (!update.WriteTo(temporary, trailer, why) || !KtwStandInReplace(temporary, destination)) {
    std::error_code ignored;
    std::filesystem::remove(KtwStandInPath(temporary), ignored);
    why = "the protected document could not be written";
    return false;
  }
  return true;
}

bool OpenProtectedDocument(const std::string& path, const std::string& keyFile, std::string& content,
                           RmsSeal& seal, std::string& why) {
  PdfFile file;
  PdfObject catalog, attachment, stream;
  const uint32_t root = ReferencedNumber(file.Open(path, why) ? file.Trailer().Find("Root") : nullptr);
  if (!root || !file.Load(root, catalog) || catalog.value.kind != PdfValue::Dictionary) {
    why = "not a readable PDF" + (why.empty() ? "" : ": " + why);
    return false;
  }
  const PdfValue* files = catalog.value.Find("AF");
  if (files && files->kind == PdfValue::Array) {
    for (const PdfValue& item : files->items) {
      if (!file.Resolve(item, attachment) || attachment.value.kind != PdfValue::Dictionary) continue;
      const PdfValue* relation = attachment.value.Find("AFRelationship");
      const PdfValue* ep = attachment.value.Find("EP");
      const PdfValue* subtype = ep ? ep->Find("Subtype") : nullptr;
      const PdfValue* ef = attachment.value.Find("EF");
      const PdfValue* data = ef ? ef->Find("F") : nullptr;
      if (!relation || relation->text != "EncryptedPayload" || !subtype || subtype->text != kProtection ||
          !data || !file.Resolve(*data, stream) || !stream.isStream)
        continue;
      const PdfValue* desc = attachment.value.Find("Desc");
      const std::string bound = desc ? desc->text : std::string();
      // issuer and template back from their length-prefixed form
      size_t at = 0;
      auto take = [&](std::string& out) {
        const size_t colon = bound.find(':', at);
        if (colon == std::string::npos) return false;
        const size_t length = std::strtoul(bound.substr(at, colon - at).c_str(), nullptr, 10);
        if (colon + 1 + length > bound.size()) return false;
        out = bound.substr(colon + 1, length);
        at = colon + 1 + length;
        return true;
      };
      if (!take(seal.issuer) || !take(seal.templateName)) {
        why = "the payload does not say what protects it";
        return false;
      }
      return Unseal(stream.data, keyFile, seal, content, why);
    }
  }
  why = "the PDF carries no protected content";
  return false;
}
