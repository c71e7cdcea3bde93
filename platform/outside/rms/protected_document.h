// The stand-in's protected document: the wrapper PDF that readers without the rights client see,
// carrying the complete PDF as an encrypted payload in the form of ISO 32000-2, 7.6.7
// (unencrypted wrapper document): an embedded file whose file specification has the
// AFRelationship EncryptedPayload and an EP dictionary naming the protection, listed in the
// catalogue's AF array and embedded files. The payload is the complete PDF sealed with
// AES-256-GCM under a key derived (SHA-256) from the key file that the stand-in's script names;
// the issuer and template are bound to it as authenticated data.
#pragma once

#include <string>

struct RmsSeal {
  std::string keyFile;  // the stand-in's key material; without one nothing is protected
  std::string issuer;   // UTF-8
  std::string templateName;
};

// Writes the wrapper with the sealed content to destination (through a temporary file beside it,
// so a failure leaves destination as it was). False with the reason otherwise.
bool WriteProtectedDocument(const std::string& wrapperPath, const std::string& contentPath,
                            const std::string& destination, const RmsSeal& seal, std::string& why);

// Opens a protected document again: the complete PDF's bytes, and the issuer and template it was
// protected for. False with the reason when it is none, the key differs or it was changed.
bool OpenProtectedDocument(const std::string& path, const std::string& keyFile, std::string& content,
                           RmsSeal& seal, std::string& why);
