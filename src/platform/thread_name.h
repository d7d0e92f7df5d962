#pragma once
#include <string>

namespace corvale::platform {

// Names the calling thread for debuggers and thread dumps (best effort; long names are cut).
void set_current_thread_name(const std::string& name);

}  // namespace corvale::platform
