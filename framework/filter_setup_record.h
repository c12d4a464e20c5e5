#pragma once

#include "platform/platform.h"

// What self-registration hands to the platform's filter mapper for one filter class. The pin
// array is the platform's REGFILTERPINS layout, so it goes to IFilterMapper2 unchanged.
struct FilterSetupRecord {
  const CLSID* classId;
  const WCHAR* displayName;
  DWORD merit;
  UINT pinRecordCount;
  const REGFILTERPINS* pinRecords;
};
