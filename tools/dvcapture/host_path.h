#pragma once

#include <string>

#include "platform/platform.h"

// The path of a file as the host system names it, for the report's readers. Under Wine that is
// the Unix path (Wine's kernel32 exports wine_get_unix_file_name, found at run time); on
// Windows the Windows path is the host's own, and there is no other.
class HostPath {
 public:
  // True when the program runs under Wine, whose host paths differ from the program's.
  static bool Differs();
  // The host path (UTF-8, as the host's file names are) of `path`, absolute or relative to the
  // current directory; "" when the paths do not differ or the path cannot be converted.
  static std::string Of(const std::wstring& path);
};
