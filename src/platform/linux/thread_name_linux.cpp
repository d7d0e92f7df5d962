#include <pthread.h>

#include "platform/thread_name.h"

namespace corvale::platform {

void set_current_thread_name(const std::string& name) {
    // The kernel keeps 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace corvale::platform
