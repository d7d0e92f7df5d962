#pragma once
// UTF-8 <-> UTF-16 conversion and system error texts for the Win32 implementations.

#include <windows.h>

#include <string>

namespace corvale::platform::win32 {

inline std::wstring to_wide(const std::string& text) {
    if (text.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              size);
    }
    return out;
}

inline std::string to_utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              size, nullptr, nullptr);
    }
    return out;
}

// The system's own description of a GetLastError() code, without the trailing line break.
inline std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    const std::string code_text = "error " + std::to_string(code);
    return text.empty() ? code_text : to_utf8(text) + " (" + code_text + ")";
}

// Looks up `name` in an already loaded or loadable system DLL; null with the error text set
// when the DLL or the function is missing.
template <typename Fn>
Fn find_function(const wchar_t* dll, const char* name, std::string& error) {
    HMODULE module = ::GetModuleHandleW(dll);
    if (module == nullptr)
        module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        error = to_utf8(dll) + ": " + error_text(::GetLastError());
        return nullptr;
    }
    FARPROC proc = ::GetProcAddress(module, name);
    if (proc == nullptr) {
        error = std::string(name) + " in " + to_utf8(dll) + ": " + error_text(::GetLastError());
        return nullptr;
    }
    // Through void(*)(): the one function pointer type GCC accepts as a generic one.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace corvale::platform::win32
