/*
 * Builds and clears scratch folders named like scratch-1234, ending in the process id.
 */
#include "temp_folder.h"

#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velstra2::test {

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return ::getpid();
#endif
}

TempFolder::TempFolder(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(processId()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // A throw from a destructor would end the program, so a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace velstra2::test
