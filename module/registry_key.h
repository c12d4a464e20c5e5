#pragma once

#include "platform/platform.h"

// Owns an open registry key and closes it once.
class RegistryKey {
 public:
  RegistryKey() noexcept = default;
  ~RegistryKey() { Reset(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY Get() const noexcept { return key; }
  explicit operator bool() const noexcept { return key != nullptr; }

  // For out-parameters: closes what is held and returns the address to fill.
  HKEY* Put() noexcept {
    Reset();
    return &key;
  }
  void Reset() noexcept {
    if (key != nullptr) RegCloseKey(key);
    key = nullptr;
  }

 private:
  HKEY key = nullptr;
};
