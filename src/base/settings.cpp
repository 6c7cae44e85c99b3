/*
 * Reads, writes and deletes string values in one key under HKEY_CURRENT_USER. Each call opens the
 * key anew and holds it in a RegistryKey for that call. Only writing creates the key; reading and
 * deleting return 0 when it is absent.
 */
#include "base/settings.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "base/win_handles.h"

const char kSettingsKey[] = "Software\\Orvell Software\\V7Udizaduv\\";

namespace {

RegistryKey OpenSettingsKey() {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY selects the 64-bit registry view even from a 32-bit build.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return RegistryKey();
  return RegistryKey(key);
}

}  // namespace

int ReadSetting(const std::string& name, std::string& value, std::size_t maxLength) {
  RegistryKey key = OpenSettingsKey();
  if (!key) return 0;
  // One byte more than maxLength, so a text of exactly maxLength characters plus its NUL fits.
  std::vector<char> buffer(maxLength + 1, '\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  DWORD type = 0;
  // A value that does not fit the buffer is treated as absent.
  if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // A stored string may lack its NUL, so strnlen is bounded by the bytes returned: five bytes
    // "abcde" without a NUL read as "abcde".
    const std::string text(buffer.data(), strnlen(buffer.data(), size));
    if (!text.empty() && text.size() <= maxLength) value = text;
  }
  // 1 means only that the key opened; value may still be unchanged.
  return 1;
}

int WriteSetting(const std::string& name, const std::string& text) {
  RegistryKey key = OpenSettingsKey();
  if (!key) {
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &created, nullptr) != ERROR_SUCCESS)
      return 0;
    key.reset(created);
  }
  // The stored length leaves out the terminating NUL.
  if (RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                     static_cast<DWORD>(text.size())) != ERROR_SUCCESS)
    return -1;
  return 1;
}

int DeleteSetting(const std::string& name) {
  RegistryKey key = OpenSettingsKey();
  if (!key) return 0;
  RegDeleteValueA(key.get(), name.c_str());
  return 1;
}
