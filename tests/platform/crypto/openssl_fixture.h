// Throw-away keys, certificates and envelopes made by the openssl command, in a private folder
// per test. The certificate store folder (KTW_CERT_STORE_DIR) is <folder>/store.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Owns one temporary folder and points the process's environment at it. The variables are
// process-wide, so the fixture created last decides which store is used; tests should not hold two
// at once.
class OpenSSLFixture {
 public:
  OpenSSLFixture() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ktw-crypt-test-XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
    std::filesystem::create_directories(Store());
    // The final 1 overwrites the value left by an earlier test in the same process.
    setenv("KTW_CERT_STORE_DIR", Store().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (path_ + "/profile").c_str(), 1);
  }
  ~OpenSSLFixture() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would delete the folder while the other object still uses it.
  OpenSSLFixture(const OpenSSLFixture&) = delete;
  OpenSSLFixture& operator=(const OpenSSLFixture&) = delete;

  static bool Available() { return std::system("openssl version > /dev/null 2>&1") == 0; }
  static constexpr const char* kMissing = "the openssl command is missing: apt-get install openssl";

  const std::string& Path() const { return path_; }
  std::string Store() const { return path_ + "/store"; }
  std::string Cert(const std::string& name) const { return path_ + "/" + name + ".cert.pem"; }
  std::string Key(const std::string& name) const { return path_ + "/" + name + ".key.pem"; }

  bool Run(const std::string& command) const {
    // The shell changes into the folder first, so commands can use bare names such as plain.bin.
    // Output is discarded; only exit status 0 counts as success.
    return std::system(("cd '" + path_ + "' && " + command + " > /dev/null 2>&1").c_str()) == 0;
  }

  // A 2048-bit RSA key and its self-signed certificate, outside the store.
  bool MakeIdentity(const std::string& name) const {
    // -nodes leaves the key unencrypted, so openssl asks for no passphrase. The name becomes both
    // the subject and, as the certificate is self-signed, the issuer.
    return Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " +
               Key(name) + " -out " + Cert(name));
  }
  // Copies the certificate, and with withKey its private key, into the store folder.
  bool Install(const std::string& name, bool withKey) const {
    std::error_code error;
    std::filesystem::copy_file(Cert(name), Store() + "/" + name + ".cert.pem",
                               std::filesystem::copy_options::overwrite_existing, error);
    // Has to be checked before the key is copied, since the second copy reuses the same error
    // variable and would clear a first failure.
    if (error) return false;
    if (withKey)
      std::filesystem::copy_file(Key(name), Store() + "/" + name + ".key.pem",
                                 std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }
  // DER enveloped data of plaintext for the recipients, in the order given.
  bool Envelope(const std::string& plaintext, const std::vector<std::string>& recipients,
                std::vector<uint8_t>& envelope) const {
    // plain.bin and env.der keep their names, so a further call replaces them.
    if (!Write(path_ + "/plain.bin", plaintext)) return false;
    std::string command = "openssl cms -encrypt -binary -aes256 -outform DER -in plain.bin -out env.der";
    for (const std::string& name : recipients) command += " -recip " + Cert(name);
    if (!Run(command)) return false;
    std::string bytes;
    if (!Read(path_ + "/env.der", bytes)) return false;
    envelope.assign(bytes.begin(), bytes.end());
    return true;
  }
  // PKCS#12 file of an identity under a password.
  bool Pkcs12(const std::string& name, const std::string& password, std::string& bytes) const {
    const std::string file = path_ + "/" + name + ".p12";
    // The single quotes pass the password's bytes to openssl unchanged, so it must not contain a
    // single quote itself.
    return Run("openssl pkcs12 -export -inkey " + Key(name) + " -in " + Cert(name) + " -out " + file +
               " -passout 'pass:" + password + "'") &&
           Read(file, bytes);
  }

  static bool Write(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }
  static bool Read(const std::string& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened leaves bytes as it was; an empty file succeeds and empties it.
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }

 private:
  std::string path_;
};
