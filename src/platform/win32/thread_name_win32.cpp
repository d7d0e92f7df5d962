#include <windows.h>

#include "platform/thread_name.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

void set_current_thread_name(const std::string& name) {
    // Windows 10 1607 and later; on older systems the thread stays unnamed.
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        std::string ignored;
        return win32::find_function<SetThreadDescriptionFn>(L"kernel32.dll", "SetThreadDescription",
                                                            ignored);
    }();
    if (set_description == nullptr)
        return;
    set_description(::GetCurrentThread(), win32::to_wide(name).c_str());
}

}  // namespace corvale::platform
