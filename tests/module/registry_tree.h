#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/unique_resource.h"

// Registry reading for the module's tests: what registration left behind, value by value.

inline std::wstring GuidWide(const GUID& guid) {
  WCHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
  RegistryKey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

// Creates root\path (with any missing parents) and gives it a value, as other software might.
inline bool CreateKeyWithValue(HKEY root, const std::wstring& path) {
  RegistryKey key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const DWORD data = 42;
  return RegSetValueExW(key.Get(), L"Added", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                        sizeof(data)) == ERROR_SUCCESS;
}

// A REG_SZ value as stored: its text, provided that the stored size counts the terminator;
// otherwise a text in angle brackets that says what is wrong.
inline std::wstring ReadString(HKEY root, const std::wstring& path, const WCHAR* name) {
  RegistryKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    return L"<no key>";
  }
  DWORD type = 0;
  WCHAR buffer[1024] = {};
  DWORD bytes = sizeof(buffer) - sizeof(WCHAR);
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
      ERROR_SUCCESS) {
    return L"<no value>";
  }
  if (type != REG_SZ) return L"<not REG_SZ>";
  const std::wstring text(buffer);
  if (bytes != (text.size() + 1) * sizeof(WCHAR)) return L"<size without terminator>";
  return text;
}

// Every key and value below root\path, for comparing whole trees.
using RegistryTree = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;

inline void Snapshot(HKEY root, const std::wstring& path, RegistryTree* tree) {
  RegistryKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
  (*tree)[path + L"\\"] = {};
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD nameLength = 256;
    BYTE data[4096];
    DWORD dataBytes = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, &type, data, &dataBytes) !=
        ERROR_SUCCESS) {
      break;
    }
    (*tree)[path + L"\\@" + name] = {type, std::vector<BYTE>(data, data + dataBytes)};
  }
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    Snapshot(root, path + L"\\" + name, tree);
  }
}

inline RegistryTree Snapshot(HKEY root, const std::wstring& path) {
  RegistryTree tree;
  Snapshot(root, path, &tree);
  return tree;
}
