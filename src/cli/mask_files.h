// The masks a run of the batch tool reads: each opened afresh for every read
// of its rows, and refused when it changed between the reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/write/run_job.h"

namespace velstra2::cli {

class MaskFiles {
public:
    explicit MaskFiles(std::vector<std::string> paths);

    const std::vector<std::string>& paths() const { return paths_; }
    // Openers of the masks' rows: the first opening of a mask notes its
    // size and time of change; a later one refuses the mask (MaskFileError)
    // when either differs, since its counts would not be the rows read.
    std::vector<MaskOpener> openers();
    // The landmass's heightmap, read as the masks are: its opener notes and
    // holds it to its size and time of change the same way
    // (HeightmapError).
    void addHeightmap(std::string path, std::optional<HeightRange> range);
    HeightmapOpener heightmapOpener();
    // "" when every mask (and the heightmap) is still as it was first
    // opened; otherwise the message that says which changed.
    std::string changed() const;

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stampOf(const std::string& path) const;
    std::string changedText(std::size_t m) const;

    std::vector<std::string> paths_;
    std::vector<std::optional<Stamp>> first_;
    std::string heightmap_;
    std::optional<HeightRange> range_;
    std::optional<Stamp> heightmapFirst_;
};

}  // namespace velstra2::cli
