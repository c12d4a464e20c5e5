// The one place that includes the platform's headers. Everything the module, the tests and the
// tools need from Win32, COM and DirectShow comes through here; what the toolchain's headers lack
// is declared below by hand.
#pragma once

#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE  // dshow.h pulls in strsafe.h, which would poison sprintf and friends
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

// windows.h first: the others build on what it declares.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <dshow.h>
#include <mmreg.h>
// clang-format on

// Graph filters of the platform that the toolchain's import libraries do not name.
// {C1F400A0-3F08-11d3-9F0B-006008039E37}
inline constexpr GUID kClsidSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
// {C1F400A4-3F08-11d3-9F0B-006008039E37}
inline constexpr GUID kClsidNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
