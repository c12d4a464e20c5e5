// Partner header for the Velmorant DV PushSource Filter.
//
// A partner component in the same process creates the filter by CLSID_DvPushSourceFilter,
// queries IDvPushSourceControl, sets the media type of the output pin before the graph
// connects it, fetches the push entry with GetPushCallback, and then calls that entry on its
// own thread for every frame:
//
//     PushSampleCallback push; void* context;
//     control->GetPushCallback(&push, &context);
//     LONG taken = push(sample, context);   // 1: accepted (or dropped while busy), 0: refused
//
// Delivery rules: the filter holds one frame; a push that finds the previous frame not yet
// delivered costs about 1 ms and is dropped (it still returns 1). The filter copies the frame
// before the call returns, so the partner keeps its sample. Output times continue across stop
// and run, each sample lasting as long as the pushed one (stop minus start).
//
// Needs only the platform headers.
#pragma once

// windows.h first: dshow.h builds on what it declares.
// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

// {21EEF074-61C2-4481-8552-30AD3EB38BBF}
static const GUID CLSID_DvPushSourceFilter = {
    0x21EEF074, 0x61C2, 0x4481, {0x85, 0x52, 0x30, 0xAD, 0x3E, 0xB3, 0x8B, 0xBF}};

// {3472B24D-9CD6-46D0-A1E5-8B6E1462DBCD}
static const GUID IID_IDvPushSourceControl = {
    0x3472B24D, 0x9CD6, 0x46D0, {0xA1, 0xE5, 0x8B, 0x6E, 0x14, 0x62, 0xDB, 0xCD}};

// Values for IDvPushSourceControl::SetVideoStandard.
enum DvVideoStandard : LONG {
  DvVideoStandardNtsc = 0,  // frame duration 333333 (100-ns units)
  DvVideoStandardPal = 1,   // frame duration 400000
};

// The push entry: a plain function, not a COM method; call it from any thread, while you hold a
// reference on the filter (never after its last release: the context is the filter itself, and
// the code is the module's). Returns 1 when the push succeeded in any form (taken, dropped after
// 1 ms because a frame is pending, or an empty sample), 0 when a free slot refused the sample
// (longer than 262144 bytes, negative length, or no times), E_POINTER for a null sample or
// context. While a frame is pending every push returns 1, an over-long one too. The filter calls
// only GetActualDataLength, GetPointer and GetTime on your sample (GetTime only for a frame it
// takes), none of them on a dropped push, and keeps no reference.
typedef LONG(STDMETHODCALLTYPE* PushSampleCallback)(IMediaSample* sample, void* context);

struct
#if defined(_MSC_VER)
    __declspec(uuid("3472B24D-9CD6-46D0-A1E5-8B6E1462DBCD"))
#endif
        IDvPushSourceControl : public IUnknown {
  // Stores the push entry in *callback and the filter's context in *context. A null context
  // out-parameter gives S_FALSE with the callback stored. No reference is taken for the
  // context: hold the filter for as long as you push.
  virtual HRESULT STDMETHODCALLTYPE GetPushCallback(PushSampleCallback* callback,
                                                    void** context) = 0;
  // Chooses the one type the output pin offers: (Video, dvsd, VideoInfo), (Interleaved, dvsd,
  // DvInfo) or (Audio, PCM, WaveFormatEx); E_FAIL for anything else. Set it before connecting.
  virtual HRESULT STDMETHODCALLTYPE SetOutputMediaType(const AM_MEDIA_TYPE* type) = 0;
  // DvVideoStandardNtsc or DvVideoStandardPal; E_INVALIDARG otherwise.
  virtual HRESULT STDMETHODCALLTYPE SetVideoStandard(LONG standard) = 0;
  // Non-zero delivers frame bytes, 0 delivers zeros of the same size and times. S_FALSE when
  // the value is already set; otherwise the held frame is delivered once more.
  virtual HRESULT STDMETHODCALLTYPE SetOutputEnabled(LONG enabled) = 0;
  // The stored switch value itself (1 for a new filter).
  virtual LONG STDMETHODCALLTYPE GetOutputEnabled() = 0;
};

#if defined(__MINGW32__) && defined(__cplusplus)
// Lets __uuidof(IDvPushSourceControl) work with mingw-w64 as it does with MSVC.
__CRT_UUID_DECL(IDvPushSourceControl, 0x3472B24D, 0x9CD6, 0x46D0, 0xA1, 0xE5, 0x8B, 0x6E, 0x14,
                0x62, 0xDB, 0xCD)
#endif
