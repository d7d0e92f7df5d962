#include <windows.h>

#include "platform/process_start.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

using win32::error_text;
using win32::to_utf8;
using win32::to_wide;

namespace {

// One argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

std::optional<std::string> start_detached_process(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
    const std::wstring exe = program.wstring();
    std::wstring command_line = quote_argument(exe);
    for (const std::string& a : arguments)
        command_line += L" " + quote_argument(to_wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No handle of ours is inherited, no console is made, and it is not in our job of Ctrl+C.
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &info))
        return "cannot start " + to_utf8(exe) + ": " + error_text(GetLastError());
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return std::nullopt;
}

}  // namespace corvale::platform
