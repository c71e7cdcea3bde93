// What the cloud tests ask of Windows itself, straight from the SDK. Kept apart from the tests,
// which see only the layer's headers.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

// The threads of this process, from the system's own snapshot: what /proc/self/task tells on
// Linux.
int KtwTestThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD process = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) ++count;
    entry.dwSize = sizeof(entry);
  }
  CloseHandle(snapshot);
  return count;
}

// The private registry the tests give themselves replaces HKEY_LOCAL_MACHINE for the whole
// process, the system's own libraries included: CryptoAPI then finds no provider registered and
// the engine's identifier generator gets no random source. The machine's provider registration
// is opened before the switch and copied into the private tree after it.
void* KtwTestOpenMachineCryptography() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Cryptography", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

bool KtwTestCopyMachineCryptography(void* machineKey) {
  if (!machineKey) return false;
  HKEY copy = nullptr;
  bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Cryptography", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &copy, nullptr) == ERROR_SUCCESS;
  if (ok) {
    ok = RegCopyTreeW(static_cast<HKEY>(machineKey), nullptr, copy) == ERROR_SUCCESS;
    RegCloseKey(copy);
  }
  RegCloseKey(static_cast<HKEY>(machineKey));
  return ok;
}
