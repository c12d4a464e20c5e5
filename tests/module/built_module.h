#pragma once

#include <string>

#include "platform/platform.h"

// The Marrowtine.ax built beside these tests, as a Windows path. The build passes its Unix
// path; Wine's drive Z: is the Unix root.
inline std::wstring BuiltModulePath() {
  std::wstring path = L"Z:";
  for (const char* c = MARROWTINE_MODULE_FILE; *c != '\0'; ++c) {
    path += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
  }
  return path;
}
