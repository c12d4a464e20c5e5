// The smallest partner of the Velmorant DV PushSource Filter: create the filter, give its pin
// the DV video type, connect it in a graph, run, and push frames into it from this thread.
//
//   partner_example [PATH\Marrowtine.ax]
//
// With a path, the module is loaded straight from the file (no registration needed); without
// one, the filter is created by its CLSID from the registered module. The frames here are
// blank NTSC-sized buffers; a real partner pushes the DV frames it receives from its device.
#include <cstdio>
#include <string>

// The partner header brings <windows.h> and <dshow.h>; nothing else of the project is needed.
// clang-format off
#include "dv_push_source_control.h"

#include <wrl/client.h>
// clang-format on

using Microsoft::WRL::ComPtr;

namespace {

constexpr LONG kFrameBytes = 120000;           // one NTSC DV frame
constexpr REFERENCE_TIME kFrameTime = 333667;  // 1001/30000 s in 100-ns units
constexpr int kFrames = 30;

// The platform's Null Renderer, which the toolchain's headers do not name.
// {C1F400A4-3F08-11d3-9F0B-006008039E37}
constexpr GUID kClsidNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

HRESULT CreateFilter(const wchar_t* modulePath, ComPtr<IBaseFilter>* filter) {
  if (modulePath == nullptr) {
    return CoCreateInstance(CLSID_DvPushSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IBaseFilter, reinterpret_cast<void**>(filter->GetAddressOf()));
  }
  HMODULE module = LoadLibraryW(modulePath);  // stays loaded until the process ends
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto getClassObject = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (getClassObject == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  ComPtr<IClassFactory> factory;
  HRESULT result = getClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory,
                                  reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(result)) return result;
  return factory->CreateInstance(nullptr, IID_IBaseFilter,
                                 reinterpret_cast<void**>(filter->GetAddressOf()));
}

HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>* found) {
  ComPtr<IEnumPins> pins;
  HRESULT result = filter->EnumPins(pins.GetAddressOf());
  if (FAILED(result)) return result;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
      *found = pin;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT Run(const wchar_t* modulePath, int* accepted) {
  // 1. The filter and its control interface.
  ComPtr<IBaseFilter> source;
  HRESULT result = CreateFilter(modulePath, &source);
  if (FAILED(result)) return result;
  ComPtr<IDvPushSourceControl> control;
  result = source->QueryInterface(IID_IDvPushSourceControl,
                                  reinterpret_cast<void**>(control.GetAddressOf()));
  if (FAILED(result)) return result;

  // 2. The type the pin offers: DV video, set before the graph connects the pin.
  VIDEOINFOHEADER info = {};
  info.AvgTimePerFrame = kFrameTime;
  info.dwBitRate = 28771229;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 720;
  info.bmiHeader.biHeight = 480;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
  info.bmiHeader.biSizeImage = kFrameBytes;
  AM_MEDIA_TYPE type = {};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_dvsd;
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = kFrameBytes;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof info;
  type.pbFormat = reinterpret_cast<BYTE*>(&info);
  if (FAILED(result = control->SetOutputMediaType(&type))) return result;
  if (FAILED(result = control->SetVideoStandard(DvVideoStandardNtsc))) return result;

  // 3. The push entry and its context. Hold `control` (a reference on the filter) while pushing.
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  if (FAILED(result = control->GetPushCallback(&push, &context))) return result;

  // 4. A graph: the source, then a renderer that accepts DV video; no clock, so nothing waits.
  ComPtr<IGraphBuilder> graph;
  result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                            reinterpret_cast<void**>(graph.GetAddressOf()));
  if (FAILED(result)) return result;
  ComPtr<IBaseFilter> renderer;
  result = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(renderer.GetAddressOf()));
  if (FAILED(result)) return result;
  if (FAILED(result = graph->AddFilter(source.Get(), L"DV Push Source"))) return result;
  if (FAILED(result = graph->AddFilter(renderer.Get(), L"Null Renderer"))) return result;
  ComPtr<IPin> output, input;
  if (FAILED(result = FirstPin(source.Get(), PINDIR_OUTPUT, &output))) return result;
  if (FAILED(result = FirstPin(renderer.Get(), PINDIR_INPUT, &input))) return result;
  if (FAILED(result = graph->Connect(output.Get(), input.Get()))) return result;
  ComPtr<IMediaFilter> graphFilter;
  if (SUCCEEDED(graph.As(&graphFilter))) graphFilter->SetSyncSource(nullptr);
  ComPtr<IMediaControl> media;
  if (FAILED(result = graph.As(&media))) return result;
  if (FAILED(result = media->Run())) return result;

  // 5. Samples of our own, here from the platform's memory allocator, one frame each with its
  //    stream times. The filter copies the frame before the push returns.
  ComPtr<IMemAllocator> allocator;
  result = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator.GetAddressOf()));
  if (FAILED(result)) return result;
  ALLOCATOR_PROPERTIES wanted = {1, kFrameBytes, 1, 0}, granted = {};
  if (FAILED(result = allocator->SetProperties(&wanted, &granted))) return result;
  if (FAILED(result = allocator->Commit())) return result;
  for (int i = 0; i < kFrames; ++i) {
    ComPtr<IMediaSample> sample;
    if (FAILED(result = allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0))) break;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    ZeroMemory(data, kFrameBytes);  // your DV frame goes here
    sample->SetActualDataLength(kFrameBytes);
    REFERENCE_TIME start = i * kFrameTime, stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    if (push(sample.Get(), context) == 1) ++*accepted;  // 1: taken, or dropped while busy
    Sleep(40);  // one frame in flight: give the filter time to deliver before the next push
  }
  allocator->Decommit();
  media->Stop();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring modulePath;
  if (argc > 1) {
    const int length = MultiByteToWideChar(CP_ACP, 0, argv[1], -1, nullptr, 0);
    modulePath.resize(length > 0 ? length - 1 : 0);
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, modulePath.data(), length);
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int accepted = 0;
  const HRESULT result = Run(argc > 1 ? modulePath.c_str() : nullptr, &accepted);
  CoUninitialize();
  std::printf("partner_example: %d of %d frames accepted, result 0x%08lX\n", accepted, kFrames,
              static_cast<unsigned long>(result));
  return SUCCEEDED(result) && accepted == kFrames ? 0 : 1;
}
