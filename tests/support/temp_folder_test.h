// A test fixture with a fresh scratch folder for each test.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace velstra2::test {

// `dir` is empty when the test starts and removed with what the test left in
// it when the test ends; its name is the prefix, the test's name and the
// process id.
class TempFolderTest : public ::testing::Test {
protected:
    explicit TempFolderTest(const std::string& prefix)
        : folder_(prefix + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          dir(folder_.path()) {}

private:
    TempFolder folder_;

protected:
    const std::filesystem::path dir;
};

}  // namespace velstra2::test
