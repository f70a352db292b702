/*
 * Decodes a PNG through WIC: the file is opened by a decoder, checked to be a PNG, and its first
 * frame converted to 24-bit RGB and copied into the Picture. Each step hands its interface to a
 * Com holder, and a failing step puts its HRESULT into the error text. COM is initialised before
 * the first step and released after the last holder is gone.
 */
#include "tests/windows/PngPicture.h"

#include <windows.h>
#include <initguid.h>
#include <wincodec.h>

namespace pelagon::test {
namespace {

template <typename T>
struct Com {
    T* p = nullptr;
    // p stays null when the call that should fill it was never reached or gave nothing.
    ~Com() {
        if (p) p->Release();
    }
};

std::string hex(HRESULT hr) {
    char text[16];
    wsprintfA(text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

bool DecodePng(const std::string& path, Picture& picture, std::string& error) {
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto fail = [&](const char* what, HRESULT hr) {
        error = path + ": " + what + " (" + hex(hr) + ")";
        return false;
    };
    // The work sits in a lambda so that its Com holders release their interfaces before
    // CoUninitialize runs below.
    bool ok = [&] {
        Com<IWICImagingFactory> factory;
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&factory.p));
        if (FAILED(hr)) return fail("no imaging component", hr);
        std::wstring wide(path.begin(), path.end());
        Com<IWICBitmapDecoder> decoder;
        hr = factory.p->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                  &decoder.p);
        if (FAILED(hr)) return fail("not readable as a picture", hr);
        GUID format{};
        // WIC also opens other formats, such as JPEG, so a successful open does not prove a PNG.
        if (FAILED(decoder.p->GetContainerFormat(&format)) || format != GUID_ContainerFormatPng)
            return fail("not a PNG file", E_FAIL);
        Com<IWICBitmapFrameDecode> frame;
        hr = decoder.p->GetFrame(0, &frame.p);
        if (FAILED(hr)) return fail("no image", hr);
        Com<IWICBitmapSource> rgb;
        hr = WICConvertBitmapSource(GUID_WICPixelFormat24bppRGB, frame.p, &rgb.p);
        if (FAILED(hr)) return fail("cannot convert to RGB", hr);
        UINT w = 0, h = 0;
        rgb.p->GetSize(&w, &h);
        picture.width = static_cast<int>(w);
        picture.height = static_cast<int>(h);
        picture.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
        // A stride of w * 3 leaves no padding between rows, which Picture::at relies on: at width
        // 10, row 2 starts at byte 60.
        hr = rgb.p->CopyPixels(nullptr, w * 3, static_cast<UINT>(picture.rgb.size()), picture.rgb.data());
        if (FAILED(hr)) return fail("cannot read the pixels", hr);
        return true;
    }();
    // Only a successful initialisation is balanced, including S_FALSE for a thread that already
    // had COM.
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}

}  // namespace pelagon::test
