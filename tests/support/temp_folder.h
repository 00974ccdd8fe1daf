// Scratch folders for tests and tools.
#pragma once

#include <filesystem>
#include <string>

namespace velstra2::test {

// This process's id, to keep the scratch files of runs at the same time apart.
int processId();

// A fresh empty folder in the system's temporary folder, named by `name` and
// the process id (a folder of that name is emptied first), removed with
// everything in it when this goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace velstra2::test
