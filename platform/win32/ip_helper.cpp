#include "platform/win32/ip_helper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/handle.h"

namespace {

namespace fs = std::filesystem;

constexpr int kArpEther = 1;
constexpr int kArpPpp = 512;
constexpr int kArpLoopback = 772;

struct SysAdapter {
  std::string name;
  long index = 0;
  int linkType = 0;
  std::vector<BYTE> address;
  bool wireless = false;
  fs::path device;  // empty for a virtual adapter
};

fs::path SysRoot() {
  const char* root = std::getenv("KTW_SYSFS_ROOT");
  return root && *root ? fs::path(root) : fs::path("/sys");
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// "02:fc:00:00:00:01" as bytes; an address that does not read as hexadecimal pairs is none.
std::vector<BYTE> ParseAddress(const std::string& text) {
  std::vector<BYTE> bytes;
  size_t at = 0;
  while (at + 2 <= text.size()) {
    if (!std::isxdigit(static_cast<unsigned char>(text[at])) ||
        !std::isxdigit(static_cast<unsigned char>(text[at + 1])))
      return {};
    bytes.push_back(static_cast<BYTE>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16)));
    at += 2;
    if (at == text.size()) return bytes;
    if (text[at] != ':') return {};
    ++at;
  }
  return {};
}

std::vector<SysAdapter> ReadAdapters() {
  std::vector<SysAdapter> adapters;
  std::error_code error;
  fs::path net = SysRoot() / "class" / "net";
  for (fs::directory_iterator it(net, error), end; !error && it != end; it.increment(error)) {
    SysAdapter adapter;
    adapter.name = it->path().filename().string();
    const fs::path folder = it->path();
    adapter.linkType = std::atoi(FirstLine(folder / "type").c_str());
    if (adapter.linkType == kArpLoopback) continue;
    adapter.index = std::atol(FirstLine(folder / "ifindex").c_str());
    adapter.address = ParseAddress(FirstLine(folder / "address"));
    std::error_code ignored;
    adapter.wireless = fs::is_directory(folder / "wireless", ignored);
    fs::path device = fs::canonical(folder / "device", ignored);
    if (!ignored && fs::is_directory(device, ignored)) adapter.device = device;
    adapters.push_back(adapter);
  }
  std::stable_sort(adapters.begin(), adapters.end(), [](const SysAdapter& a, const SysAdapter& b) {
    return a.index != b.index ? a.index < b.index : a.name < b.name;
  });
  return adapters;
}

std::string BusOf(const fs::path& device) {
  std::error_code ignored;
  return fs::canonical(device / "subsystem", ignored).filename().string();
}

// "0x8086" -> "8086", upper case and cut or padded to the digits Windows writes.
std::string HexField(const fs::path& file, size_t digits) {
  std::string text = FirstLine(file);
  if (text.rfind("0x", 0) == 0) text.erase(0, 2);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text.size() > digits) text.erase(0, text.size() - digits);
  return std::string(digits - text.size(), '0') + text;
}

std::string PnpInstanceIdOf(const SysAdapter& adapter) {
  if (adapter.device.empty()) return "ROOT\\NET\\" + adapter.name;
  fs::path device = adapter.device;
  std::string bus = BusOf(device);
  if (bus == "virtio" && BusOf(device.parent_path()) == "pci") {
    device = device.parent_path();
    bus = "pci";
  }
  if (bus == "pci") {
    return "PCI\\VEN_" + HexField(device / "vendor", 4) + "&DEV_" + HexField(device / "device", 4) +
           "&SUBSYS_" + HexField(device / "subsystem_device", 4) + HexField(device / "subsystem_vendor", 4) +
           "&REV_" + HexField(device / "revision", 2) + "\\" + device.filename().string();
  }
  std::string upper = bus.empty() ? std::string("UNKNOWN") : bus;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper + "\\" + device.filename().string();
}

void CopyText(char* field, size_t size, const std::string& text) {
  size_t count = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), count);
  field[count] = 0;
}

}  // namespace

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<SysAdapter> adapters = ReadAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  const ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (!adapterInfo || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < adapters.size(); ++i) {
    const SysAdapter& from = adapters[i];
    IP_ADAPTER_INFO& to = adapterInfo[i];
    std::memset(&to, 0, sizeof to);
    to.Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
    to.ComboIndex = static_cast<DWORD>(from.index);
    to.Index = static_cast<DWORD>(from.index);
    CopyText(to.AdapterName, sizeof to.AdapterName, from.name);
    CopyText(to.Description, sizeof to.Description, from.name);
    to.AddressLength = static_cast<UINT>(std::min<size_t>(from.address.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    if (to.AddressLength) std::memcpy(to.Address, from.address.data(), to.AddressLength);
    to.Type = from.wireless                ? IF_TYPE_IEEE80211
              : from.linkType == kArpEther ? MIB_IF_TYPE_ETHERNET
              : from.linkType == kArpPpp   ? MIB_IF_TYPE_PPP
                                           : MIB_IF_TYPE_OTHER;
  }
  return ERROR_SUCCESS;
}

bool KtwAdapterPnpInstanceId(const char* adapterName, std::string& id) {
  id.clear();
  if (!adapterName) return false;
  for (const SysAdapter& adapter : ReadAdapters()) {
    if (adapter.name != adapterName) continue;
    id = PnpInstanceIdOf(adapter);
    return true;
  }
  return false;
}

bool KtwAdapterClassEntry(DWORD index, std::string& netCfgInstanceId, DWORD& characteristics) {
  std::vector<SysAdapter> adapters = ReadAdapters();
  if (index >= adapters.size()) return false;
  netCfgInstanceId = adapters[index].name;
  characteristics = adapters[index].device.empty() ? NCF_VIRTUAL : NCF_PHYSICAL;
  return true;
}
