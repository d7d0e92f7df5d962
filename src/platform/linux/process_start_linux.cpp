#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process_start.h"

extern char** environ;

namespace corvale::platform {

std::optional<std::string> start_detached_process(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "cannot start " + path + ": " + std::strerror(errno);
    // A downloaded file arrives without the execute bit.
    if ((info.st_mode & S_IXUSR) == 0 && ::chmod(path.c_str(), info.st_mode | S_IXUSR) != 0)
        return "cannot make " + path + " runnable: " + std::strerror(errno);

    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Standard input, output and error stay; every other descriptor is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return "cannot start " + path + ": " + std::strerror(rc);
    // Nobody waits for it; this thread only collects its exit status so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

}  // namespace corvale::platform
