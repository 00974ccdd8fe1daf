// A fixture for runs of the batch tool over files written into a scratch
// folder of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "run_tool.h"
#include "temp_folder_test.h"

namespace velstra2::test {

class ToolFolderTest : public TempFolderTest {
protected:
    using TempFolderTest::TempFolderTest;

    // Writes `text` to the file `name` in dir; its path.
    std::string write(const std::string& name, const std::string& text) const {
        writeBytes(dir / name, std::vector<std::uint8_t>(text.begin(), text.end()));
        return (dir / name).string();
    }

    // Every file and folder under dir.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            names.insert(std::filesystem::relative(e.path(), dir).string());
        return names;
    }

    // The tool run in dir, so the recipe's own name starts each message.
    ToolRun inDir(const std::vector<std::string>& args) const {
        return runTool(args, {.workingDir = dir.string()});
    }
};

}  // namespace velstra2::test
