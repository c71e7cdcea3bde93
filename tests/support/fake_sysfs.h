// A small sysfs tree in a temporary folder, laid out as Linux lays out its network adapters
// (class/net/<name> with a "device" link into devices/ for adapters on a bus), and named in
// KTW_SYSFS_ROOT for the life of the object.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class CFakeSysfs {
 public:
  CFakeSysfs() {
    m_root = std::filesystem::temp_directory_path() / ("ktw_sysfs_" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "class" / "net");
    for (const char* bus : {"pci", "virtio", "usb"})
      std::filesystem::create_directories(m_root / "bus" / bus);
    setenv("KTW_SYSFS_ROOT", m_root.string().c_str(), 1);
  }
  ~CFakeSysfs() {
    unsetenv("KTW_SYSFS_ROOT");
    std::filesystem::remove_all(m_root);
  }

  // A device folder under devices/ (path relative to it, e.g. "pci0000:00/0000:00:03.0") on a bus,
  // with the given identity files (name, text pairs).
  std::filesystem::path Device(const std::string& path, const std::string& bus,
                               std::initializer_list<std::pair<const char*, const char*>> files = {}) {
    std::filesystem::path folder = m_root / "devices" / path;
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(std::filesystem::relative(m_root / "bus" / bus, folder),
                                              folder / "subsystem");
    for (const auto& [name, text] : files) std::ofstream(folder / name) << text << "\n";
    return folder;
  }

  // An adapter; device empty makes it virtual. type is the link type (1 Ethernet, 772 loopback).
  void Adapter(const std::string& name, int index, const std::string& address,
               const std::filesystem::path& device, int type = 1) {
    std::filesystem::path folder = m_root / "class" / "net" / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ifindex") << index << "\n";
    std::ofstream(folder / "type") << type << "\n";
    std::ofstream(folder / "address") << address << "\n";
    if (!device.empty())
      std::filesystem::create_directory_symlink(std::filesystem::relative(device, folder), folder / "device");
  }

  const std::filesystem::path& root() const { return m_root; }

 private:
  std::filesystem::path m_root;
};
