// The network adapters of the Windows stand-in: IP Helper's adapter list and the entries that
// Windows keeps for every adapter under the network adapter class keys of the registry.
//
// Linux answers both from sysfs: the folder named by KTW_SYSFS_ROOT (default /sys), so a test
// can describe another machine. Each entry of class/net is an adapter, listed in the order of
// its ifindex; the loopback adapter is left out, as Windows leaves it out of this list.
//   adapter name      the interface name (eth0)
//   address           the bytes of its "address" file (at most MAX_ADAPTER_ADDRESS_LENGTH; none
//                     for an adapter without a hardware address, such as a tunnel)
//   type              MIB_IF_TYPE_ETHERNET for an Ethernet link, IF_TYPE_IEEE80211 when the
//                     adapter has a "wireless" folder, MIB_IF_TYPE_PPP, MIB_IF_TYPE_OTHER
// An adapter with a "device" link sits on a bus and counts as physical hardware; an adapter
// without one (bridge, veth, tun, dummy, ifb and other software adapters) is virtual.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"  // ERROR_BUFFER_OVERFLOW

constexpr DWORD MAX_ADAPTER_NAME_LENGTH = 256;
constexpr DWORD MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr DWORD MAX_ADAPTER_ADDRESS_LENGTH = 8;
constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr UINT MIB_IF_TYPE_PPP = 23;
constexpr UINT IF_TYPE_IEEE80211 = 71;
constexpr DWORD ERROR_NO_DATA = 232;

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
};

// Fills the caller's block with the adapter records, chained through Next. ERROR_BUFFER_OVERFLOW
// with the size needed in *size when the block is null or too small; ERROR_NO_DATA when the
// machine has no adapter; ERROR_INVALID_PARAMETER for a null size.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size);

// The characteristics bits of an adapter's class entry.
constexpr DWORD NCF_VIRTUAL = 0x1;
constexpr DWORD NCF_PHYSICAL = 0x4;

// The "PnpInstanceID" of the adapter's "Connection" entry under the network adapter class
// (HKLM System\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}):
// "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx&REV_xx\<slot>" for a device on the PCI bus (a virtio
// device counts as the PCI function that carries it), "<BUS>\<device>" for one on another bus,
// "ROOT\NET\<adapter>" for a virtual adapter. False when no such adapter exists.
bool KtwAdapterPnpInstanceId(const char* adapterName, std::string& id);

// The numbered entry `index` of the adapter class (HKLM
// SYSTEM\CurrentControlSet\Control\Class\{4D36E972-E325-11CE-BFC1-08002BE10318}\0000, 0001 ...),
// one per adapter of GetAdaptersInfo's list in its order: "NetCfgInstanceId" is the adapter name,
// "Characteristics" NCF_PHYSICAL for physical and NCF_VIRTUAL for virtual adapters. False past
// the last entry.
bool KtwAdapterClassEntry(DWORD index, std::string& netCfgInstanceId, DWORD& characteristics);
