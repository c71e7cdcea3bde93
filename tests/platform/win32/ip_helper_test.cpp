// The adapter list and the adapter class entries, answered from a sysfs tree made by the test.
#include "platform/win32/ip_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_sysfs.h"

namespace {

// Fetches the list by the two-call pattern: a null buffer yields the size needed, and a second
// call fills a block of that size. In between, a size one byte short must fail and be corrected to
// the full size. The Next links point into the block; returning the vector keeps its storage, so
// they stay valid for the caller.
std::vector<IP_ADAPTER_INFO> Adapters() {
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  std::vector<IP_ADAPTER_INFO> block(size / sizeof(IP_ADAPTER_INFO));
  ULONG small = size - 1;
  EXPECT_EQ(GetAdaptersInfo(block.data(), &small), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, size);
  EXPECT_EQ(GetAdaptersInfo(block.data(), &size), ERROR_SUCCESS);
  return block;
}

TEST(IpHelper, AdaptersComeInIndexOrderWithoutLoopbackAndSayWhetherTheyAreHardware) {
  CFakeSysfs sysfs;
  // The subsystem part of the expected id puts the device before the vendor: 0x2247 and 0x17aa
  // become SUBSYS_224717AA.
  auto pci = sysfs.Device("pci0000:00/0000:00:19.0", "pci",
                          {{"vendor", "0x8086"},
                           {"device", "0x15bc"},
                           {"subsystem_vendor", "0x17aa"},
                           {"subsystem_device", "0x2247"},
                           {"revision", "0x10"}});
  auto carrier = sysfs.Device("pci0000:00/0000:00:03.0", "pci",
                              {{"vendor", "0x1af4"},
                               {"device", "0x1000"},
                               {"subsystem_vendor", "0x1af4"},
                               {"subsystem_device", "0x0001"},
                               {"revision", "0x00"}});
  // The virtio device lies below a PCI device and has no PCI ids of its own, so ens3 is expected
  // to report those of its carrier.
  auto virtio = sysfs.Device("pci0000:00/0000:00:03.0/virtio2", "virtio");
  auto usb = sysfs.Device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb");
  sysfs.Adapter("lo", 1, "00:00:00:00:00:00", {}, 772);
  // The adapters are added in the index order 5, 2, 3, 4, 6, so the expected list can match only
  // if it is sorted by index.
  sysfs.Adapter("wlan0", 5, "aa:bb:cc:dd:ee:05", usb);
  sysfs.Adapter("eth0", 2, "aa:bb:cc:dd:ee:02", pci);
  // Without a device behind it an adapter counts as virtual and gets a ROOT\NET id made from its
  // name.
  sysfs.Adapter("br0", 3, "aa:bb:cc:dd:ee:03", {});
  sysfs.Adapter("ens3", 4, "02:fc:00:00:00:01", virtio);
  sysfs.Adapter("tun0", 6, "", {}, 65534);

  std::vector<IP_ADAPTER_INFO> list = Adapters();
  struct Expected {
    const char* name;
    UINT length;
    BYTE last;
    const char* pnp;
    DWORD characteristics;
  } expected[] = {
      {"eth0", 6, 0x02, "PCI\\VEN_8086&DEV_15BC&SUBSYS_224717AA&REV_10\\0000:00:19.0", NCF_PHYSICAL},
      {"br0", 6, 0x03, "ROOT\\NET\\br0", NCF_VIRTUAL},
      {"ens3", 6, 0x01, "PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4&REV_00\\0000:00:03.0", NCF_PHYSICAL},
      {"wlan0", 6, 0x05, "USB\\1-2:1.0", NCF_PHYSICAL},
      {"tun0", 0, 0, "ROOT\\NET\\tun0", NCF_VIRTUAL},
  };
  ASSERT_EQ(list.size(), std::size(expected));
  const IP_ADAPTER_INFO* at = list.data();
  // The walk follows the Next links while i numbers the class entries, so both sources must list
  // the adapters in the same order.
  for (DWORD i = 0; i < std::size(expected); ++i, at = at->Next) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->AdapterName, e.name);
    EXPECT_EQ(at->AddressLength, e.length);
    // tun0 has no address; with length 0 the index below would wrap around.
    if (e.length) {
      EXPECT_EQ(at->Address[e.length - 1], e.last);
    }
    std::string pnp;
    EXPECT_TRUE(KtwAdapterPnpInstanceId(e.name, pnp));
    EXPECT_EQ(pnp, e.pnp);
    std::string name;
    DWORD characteristics = 0;
    ASSERT_TRUE(KtwAdapterClassEntry(i, name, characteristics));
    EXPECT_EQ(name, e.name);
    EXPECT_EQ(characteristics, e.characteristics);
  }
  EXPECT_EQ(at, nullptr);
  std::string none;
  DWORD characteristics = 0;
  EXPECT_FALSE(KtwAdapterClassEntry(std::size(expected), none, characteristics));
  // The loopback adapter exists but is hidden here as well, just like a name that is not there at
  // all.
  EXPECT_FALSE(KtwAdapterPnpInstanceId("lo", none));
  EXPECT_FALSE(KtwAdapterPnpInstanceId("eth9", none));
}

TEST(IpHelper, MachineWithoutAdaptersHasNoData) {
  CFakeSysfs sysfs;
  sysfs.Adapter("lo", 1, "00:00:00:00:00:00", {}, 772);
  ULONG size = 0;
  // With loopback alone there is nothing to size, so the measuring call reports no data instead of
  // a buffer that is too small.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
