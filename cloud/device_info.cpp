#include "cloud/device_info.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/glue_log.h"
#include "core/crypto/aes.h"
#include "core/crypto/rsa.h"
#include "core/runtime/base64.h"
#include "core/runtime/memory_manager.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/system_info.h"
#include "platform/win32/thread_api.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"
#include "services/util/registry_table.h"

namespace OstrelPDF {

const char kDefaultDeviceCipherIV[17] = "Ostrel#Local#IV1";

namespace {

// The default of the ServicePublicKey setting, a build setting (by default the public half of the
// stand-in service's key pair, made into the build folder).
constexpr const char kDefaultServicePublicKey[] = KTW_DEFAULT_SERVICE_PUBLIC_KEY;

// The setting's text; false when the value is absent or empty.
bool ReadCloudSetting(const WCHAR* name, CQV_WideString& value) {
  const std::u16string key = GetProductMachineKey(AddinAppType) + RegistryTable::kOstrelPDFSubKey;
  return RegReadString(HKEY_LOCAL_MACHINE, key.c_str(), name, value) && !value.IsEmpty();
}

bool IsSeparator(WCHAR unit) {
  return unit == u'\\' || unit == u'/';
}

bool IsBase64Char(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

void DeviceKey(const CQV_ByteStringView& keyText, uint8_t key[32]) {
  for (int i = 0; i < 32; ++i) key[i] = i < keyText.GetLength() ? keyText[i] : 0;
}

}  // namespace

CQV_ByteString Base64Encode(const CQV_ByteStringView& bytes) {
  if (bytes.IsEmpty()) return CQV_ByteString();
  const int32_t size = CQV_Base64Encoder::EncodeBytes(bytes.GetPtr(), bytes.GetLength(), nullptr);
  CQV_ByteString text;
  char* buffer = text.GetBuffer(size);
  if (!buffer) return CQV_ByteString();
  CQV_Base64Encoder::EncodeBytes(bytes.GetPtr(), bytes.GetLength(), buffer);
  text.ReleaseBuffer(size);
  return text;
}

CQV_ByteString Base64Decode(const CQV_ByteStringView& text) {
  // The decoder trusts its input, so text from a file is checked here first.
  int32_t length = text.GetLength();
  while (length > 0 && text[length - 1] == '=') --length;
  if (text.GetLength() % 4 != 0 || text.GetLength() - length > 2) return CQV_ByteString();
  for (int32_t i = 0; i < length; ++i)
    if (!IsBase64Char(text[i])) return CQV_ByteString();
  CQV_ByteString bytes;
  CQV_Base64Decoder('=').Decode(text, bytes);
  return bytes;
}

bool FolderExists(const CQV_WideString& path) {
  CQV_WideString folder = path;
  while (folder.GetLength() > 1 && IsSeparator(folder[folder.GetLength() - 1]))
    folder = folder.Left(folder.GetLength() - 1);
  if (folder.IsEmpty() || folder.GetLength() > kMaxServicePath) return false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const CQV_WideString& path) {
  if (path.IsEmpty() || path.GetLength() > kMaxServicePath) return false;
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolderChain(const CQV_WideString& path) {
  if (FolderExists(path)) return true;
  if (path.IsEmpty() || path.GetLength() > kMaxServicePath) return false;
  for (int32_t i = 1; i < path.GetLength(); ++i) {
    if (!IsSeparator(path[i])) continue;
    const CQV_WideString part = path.Left(i);
    if (!FolderExists(part)) CreateDirectoryW(part.c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
  return FolderExists(path);
}

CQV_WideString ServiceFolderFile(const CQV_WideString& productName, const CQV_WideString& fileName) {
  WCHAR appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return CQV_WideString();
  CQV_WideString folder(appData);
  folder += u"\\Varne Software";
  folder += productName.Equal(u"Varne CorvanePDF") ? u"\\Varne CorvanePDF" : u"\\Varne Reader";
  if (!FolderExists(folder) && !CreateFolderChain(folder)) return CQV_WideString();
  folder += u"\\OstrelPDF";
  if (!FolderExists(folder) && !CreateFolderChain(folder)) return CQV_WideString();
  folder += u"\\";
  folder += fileName;
  return folder;
}

CQV_WideString ComputerNameText() {
  WCHAR name[MAX_COMPUTERNAME_LENGTH * 4 + 1] = {};
  DWORD size = sizeof(name) / sizeof(name[0]);
  if (!GetComputerNameW(name, &size)) return CQV_WideString(u"PC");
  CQV_WideString text(name, static_cast<int32_t>(size));
  text += u" - PC";
  return text;
}

CQV_WideString FirstBiosManufacturer(const std::u16string* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!values[i].empty()) return CQV_WideString(values[i].c_str(), static_cast<int32_t>(values[i].size()));
  return CQV_WideString();
}

CQV_WideString BiosManufacturer() {
  std::vector<std::u16string> values;
  if (!KtwQueryBiosManufacturers(values)) return CQV_WideString();
  return FirstBiosManufacturer(values.data(), values.size());
}

CQV_ByteString AdapterAddressesText() {
  static const char kHex[] = "0123456789ABCDEF";
  CQV_ByteString text;
  for (const std::vector<BYTE>& address : KtwAdapterHardwareAddresses()) {
    if (!text.IsEmpty()) text += '|';
    for (size_t i = 0; i < address.size(); ++i) {
      if (i) text += '-';
      text += kHex[address[i] >> 4];
      text += kHex[address[i] & 15];
    }
  }
  return text;
}

CQV_WideString WindowsVersionNameFor(DWORD platformId, DWORD major, DWORD minor, BYTE productType,
                                     int serverR2) {
  if (platformId != VER_PLATFORM_WIN32_NT) return CQV_WideString();
  const bool workstation = productType == VER_NT_WORKSTATION;
  if (major < 5) return CQV_WideString(u"WindowNT");
  if (major == 5) {
    if (minor == 0) return CQV_WideString(u"Windows 2000");
    if (minor == 1) return CQV_WideString(u"Windows XP");
    if (minor == 2) return CQV_WideString(serverR2 ? u"Windows Server 2003 R2" : u"Windows Server 2003");
    return CQV_WideString();
  }
  if (major == 6) {
    if (minor == 0) return CQV_WideString(workstation ? u"Windows Vista" : u"Windows Server 2008");
    if (minor == 1) return CQV_WideString(workstation ? u"Windows 7" : u"Windows Server 2008 R2");
    if (minor == 2) return CQV_WideString(workstation ? u"Windows 8" : u"Windows Server 2012");
    if (minor == 3 && workstation) return CQV_WideString(u"Windows 8.1");
    return CQV_WideString();
  }
  if (major == 10) return CQV_WideString(u"Windows 10");
  return CQV_WideString();
}

CQV_WideString WindowsVersionName() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return CQV_WideString();
  return WindowsVersionNameFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.wProductType,
                               GetSystemMetrics(SM_SERVERR2));
}

CQV_ByteString DeviceInfoText() {
  CQV_ByteString text("deviceName:");
  text += ComputerNameText().UTF8Encode();
  text += ";deviceModel:";
  text += BiosManufacturer().UTF8Encode();
  text += ";mac:";
  text += AdapterAddressesText();
  text += ";os:";
  text += WindowsVersionName().UTF8Encode();
  text += ";";
  return text;
}

CQV_ByteString EncryptForDevice(const CQV_ByteStringView& data, const CQV_ByteStringView& keyText) {
  uint8_t key[32];
  DeviceKey(keyText, key);
  const int32_t length = data.GetLength() < 0 ? 0 : data.GetLength();
  const int32_t padded = (length / 16 + 1) * 16;
  std::vector<uint8_t> block(static_cast<size_t>(padded), 0);
  if (length) CoreMemCopy(block.data(), data.GetPtr(), static_cast<size_t>(length));
  uint8_t iv[16];
  if (!GetDeviceCipherIV(iv)) return CQV_ByteString();
  AESContext context;
  if (!AES_SetKey(&context, 16, key, 32)) return CQV_ByteString();
  AES_SetIV(&context, iv);
  AES_EncryptCBC(&context, block.data(), block.data(), padded);
  return Base64Encode(CQV_ByteStringView(block.data(), padded));
}

CQV_ByteString DecryptForDevice(const CQV_ByteStringView& base64Text, const CQV_ByteStringView& keyText) {
  CQV_ByteString bytes = Base64Decode(base64Text);
  const int32_t length = bytes.GetLength();
  if (length == 0 || length % 16 != 0) return CQV_ByteString();
  uint8_t iv[16];
  if (!GetDeviceCipherIV(iv)) return CQV_ByteString();
  uint8_t key[32];
  DeviceKey(keyText, key);
  AESContext context;
  if (!AES_SetKey(&context, 16, key, 32)) return CQV_ByteString();
  AES_SetIV(&context, iv);
  CQV_ByteString plain;
  uint8_t* out = reinterpret_cast<uint8_t*>(plain.GetBuffer(length));
  if (!out) return CQV_ByteString();
  AES_DecryptCBC(&context, out, bytes.GetPtr(), length);
  plain.ReleaseBuffer(length);
  return plain;
}

CQV_ByteString GetServicePublicKey() {
  CQV_WideString value;
  if (!ReadCloudSetting(RegistryTable::kServicePublicKey, value))
    return CQV_ByteString(kDefaultServicePublicKey);
  return value.UTF8Encode();
}

bool GetDeviceCipherIV(uint8_t iv[16]) {
  CQV_WideString value;
  if (!ReadCloudSetting(RegistryTable::kDeviceCipherIV, value)) {
    CoreMemCopy(iv, kDefaultDeviceCipherIV, 16);
    return true;
  }
  bool ascii = value.GetLength() == 16;
  for (int32_t i = 0; ascii && i < 16; ++i) ascii = value[i] < 0x80;
  if (!ascii) {
    GlueLog(u"GetDeviceCipherIV() the setting DeviceCipherIV is not 16 ASCII characters");
    return false;
  }
  for (int32_t i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(value[i]);
  return true;
}

bool VerifyServiceSignature(const CQV_ByteStringView& message, const CQV_ByteStringView& signatureBase64) {
  const CQV_ByteString key = Base64Decode(GetServicePublicKey().AsView());
  const CQV_ByteString signature = Base64Decode(signatureBase64);
  if (key.IsEmpty() || signature.IsEmpty()) return false;
  return RSAVerify(message, signature.AsView(), key.AsView());
}

bool GenerateDeviceKeyPair(const CQV_ByteStringView& seed, CQV_ByteString& publicKeyBase64,
                           CQV_ByteString& privateKeyBase64) {
  CQV_ByteString publicKey, privateKey;
  if (!RSAGenerateKeyPair(1024, seed, publicKey, privateKey)) {
    publicKeyBase64.Empty();
    privateKeyBase64.Empty();
    return false;
  }
  publicKeyBase64 = Base64Encode(publicKey.AsView());
  privateKeyBase64 = Base64Encode(privateKey.AsView());
  return true;
}

CQV_ByteString EncryptWithPublicKey(const CQV_ByteStringView& text,
                                    const CQV_ByteStringView& publicKeyBase64) {
  const CQV_ByteString key = Base64Decode(publicKeyBase64);
  CQV_ByteString output;
  if (key.IsEmpty() || !RSAEncrypt(text, key.AsView(), output)) return CQV_ByteString();
  return Base64Encode(output.AsView());
}

CQV_ByteString DecryptWithPrivateKey(const CQV_ByteStringView& base64Text,
                                     const CQV_ByteStringView& privateKeyBase64) {
  const CQV_ByteString key = Base64Decode(privateKeyBase64);
  const CQV_ByteString data = Base64Decode(base64Text);
  CQV_ByteString output;
  if (key.IsEmpty() || data.IsEmpty() || !RSADecrypt(data.AsView(), key.AsView(), output))
    return CQV_ByteString();
  return output;
}

CQV_ByteString EncodeValue32(const uint8_t value[32]) {
  return Base64Encode(CQV_ByteStringView(value, 32));
}

bool DecodeValue32(const CQV_ByteStringView& base64Text, uint8_t value[32]) {
  const CQV_ByteString bytes = Base64Decode(base64Text);
  if (bytes.GetLength() != 32) return false;
  CoreMemCopy(value, bytes.GetPtr(), 32);
  return true;
}

void FillRandomBytes(uint8_t* buffer, size_t count) {
  for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(std::rand() & 0xFF);
}

DWORD WaitThreadExitCode(HANDLE thread, DWORD timeoutMs) {
  if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0) return static_cast<DWORD>(-1);
  DWORD code = 0;
  if (!GetExitCodeThread(thread, &code)) return 0;
  return code;
}

CQV_ByteString JoinWithAt(const CQV_ByteStringView& first, const CQV_ByteStringView& second) {
  CQV_ByteString text(first);
  text += '@';
  text += second;
  return text;
}

}  // namespace OstrelPDF
