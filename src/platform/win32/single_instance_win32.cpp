#include <windows.h>

#include "platform/single_instance.h"

namespace corvale::platform {

SingleInstanceResult acquire_single_instance(const std::filesystem::path&) {
    // A named mutex in the per-logon namespace: one copy per signed-in Windows user.
    ::SetLastError(0);
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Local\\Mossgrove.Corvale.Companion");
    if (mutex == nullptr)
        return {SingleInstanceStatus::not_created, {}};
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return {SingleInstanceStatus::already_running, {}};
    }
    // Never closed: Windows releases it when the process ends.
    return {SingleInstanceStatus::acquired, {}};
}

}  // namespace corvale::platform
