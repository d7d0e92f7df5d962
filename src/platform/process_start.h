#pragma once
// Starting another program that lives on after this one ends (the update installer).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale::platform {

// Starts `program` with `arguments` (each passed as one argument, in order) as a process of its
// own that this one does not wait for: no console window, none of this process's handles or
// descriptors, its own session. On Linux a program file its owner cannot run is first made
// runnable for the owner. Returns the error text when it could not be started.
std::optional<std::string> start_detached_process(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments);

}  // namespace corvale::platform
