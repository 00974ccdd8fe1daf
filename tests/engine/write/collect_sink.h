// A sink that keeps a list's blocks, for the tests of the passes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/write/sinks.h"

namespace velstra2::test {

struct Collect final : BlockSink {
    std::string bytes;
    bool putBlock(std::string_view b, std::int64_t) override {
        bytes += b;
        return true;
    }
};

}  // namespace velstra2::test
