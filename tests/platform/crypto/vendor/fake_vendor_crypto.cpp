// Stands in for a certificate vendor's crypto library in the envelope tests. Its answer is set
// by KTW_FAKE_VENDOR: "fail" refuses, "long" hands back 25 bytes, anything else the 24 bytes
// "vendor-seed-0123456789ab".
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int DecodeRSAP7EnvelopedData(const uint8_t* data,
                                                                               uint32_t length,
                                                                               uint8_t** result,
                                                                               uint32_t* resultLength) {
  const char* mode = std::getenv("KTW_FAKE_VENDOR");
  if (!data || length == 0 || (mode && std::strcmp(mode, "fail") == 0)) return 1;
  const char* text =
      mode && std::strcmp(mode, "long") == 0 ? "vendor-seed-0123456789abc" : "vendor-seed-0123456789ab";
  *resultLength = static_cast<uint32_t>(std::strlen(text));
  *result = static_cast<uint8_t*>(std::malloc(*resultLength));
  std::memcpy(*result, text, *resultLength);
  return 0;
}

extern "C" __attribute__((visibility("default"))) void CryptoFree(void* buffer) {
  std::free(buffer);
}
