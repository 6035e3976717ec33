#pragma once

// What a Windows host gives a plug-in's editor: a top-level window of its own to sit in, and
// its own message loop on its main thread. And what the loader reads back: the pixels that
// the window shows, through GDI, as a picture for a person to look at too.

#include "LoaderChecks.h"

#include <windows.h>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace loader
{
// 0xRRGGBB, row by row from the top.
using Pixels = std::vector<std::uint32_t>;

// A borderless top-level window at the top left of the screen, whose client area is the
// given size; destroyed with the object. It draws nothing of its own.
class HostWindow
{
public:
    HostWindow(int widthIn, int heightIn)
        : width(widthIn)
        , height(heightIn)
    {
        static const wchar_t* const windowClass = []
        {
            WNDCLASSW description{};
            description.lpfnWndProc = DefWindowProcW;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = L"QuillomaticLoaderWindow";
            expectTrue(RegisterClassW(&description) != 0, "the loader's window class");
            return description.lpszClassName;
        }();
        // The pointer far from the editor: no control shows a hover.
        SetCursorPos(width + 200, height + 200);
        window =
            CreateWindowExW(0, windowClass, L"Quillomatic loader", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                            0, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        expectTrue(window != nullptr, "the loader's window (error " + std::to_string(GetLastError()) + ")");
    }

    ~HostWindow()
    {
        if (window != nullptr)
            DestroyWindow(window);
    }

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle() const { return window; }

    const int width, height;

private:
    HWND window = nullptr;
};

// The loader's main loop for a while, as a host's: every message of the thread's windows.
inline void pumpMessages(int milliseconds)
{
    const auto end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const auto now = GetTickCount64();
        if (now >= end)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

// The pixels of a region of a window as it shows them, child windows included: a copy from
// the window's DC into a DIB section. Empty where GDI refuses.
//
// The window and its children are made to repaint first, as when it is exposed. JUCE 7's
// windows repaint what changed at the display's next vertical blank, which they wait for
// through DXGI, and Wine 8's DXGI never reports one: under Wine they repaint only when told.
inline Pixels windowPixels(HWND window, int x, int y, int width, int height)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;

    Pixels pixels;
    HDC source = GetDC(window);
    HDC copy = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(copy, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (source != nullptr && copy != nullptr && bitmap != nullptr)
    {
        const auto previous = SelectObject(copy, bitmap);
        if (BitBlt(copy, 0, 0, width, height, source, x, y, SRCCOPY))
        {
            GdiFlush();
            pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            std::memcpy(pixels.data(), bits, pixels.size() * sizeof(pixels[0]));
            for (auto& pixel : pixels)
                pixel &= 0xffffffu;
        }
        SelectObject(copy, previous);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    if (copy != nullptr)
        DeleteDC(copy);
    if (source != nullptr)
        ReleaseDC(window, source);
    expectTrue(!pixels.empty(), "the window's pixels through GDI");
    return pixels;
}

// The whole window as a PNG file.
inline void savePicture(const HostWindow& window, const std::string& path)
{
    auto pixels = windowPixels(window.handle(), 0, 0, window.width, window.height);
    if (pixels.empty())
        return;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(window.width);
    image.height = static_cast<png_uint_32>(window.height);
    image.format = PNG_FORMAT_BGRA; // the DIB's byte order; the alpha is made opaque below
    for (auto& pixel : pixels)
        pixel |= 0xff000000u;
    png_alloc_size_t size = 0;
    if (!expectTrue(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) != 0,
                    "the picture's PNG size"))
        return;
    std::vector<char> bytes(size);
    if (expectTrue(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) != 0,
                   "the picture as PNG"))
        writeFile(path, bytes);
}
} // namespace loader
