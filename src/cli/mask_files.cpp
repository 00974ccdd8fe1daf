/*
 * Hands out openers that read a run's masks and heightmap afresh, and throw when a file's size or
 * write time differs from the stamp noted at its first opening. The openers fill first_ and
 * heightmapFirst_ through the captured this, so the MaskFiles object must outlive them and stay at
 * its address. changed() compares the same stamps once more, so it belongs after the reading: a
 * file not opened yet has no stamp and is passed over.
 */
#include "mask_files.h"

#include <system_error>

#include "engine/mask/heightmap_file.h"
#include "engine/mask/mask_file.h"
#include "engine/platform.h"

namespace velstra2::cli {

MaskFiles::MaskFiles(std::vector<std::string> paths) : paths_(std::move(paths)), first_(paths_.size()) {}

std::optional<MaskFiles::Stamp> MaskFiles::stampOf(const std::string& path) const {
    namespace fs = std::filesystem;
    // Two error codes, so that a success of the second query cannot hide a failure of the first.
    std::error_code size, time;
    const fs::path file = platform::filePath(path);
    Stamp s{fs::file_size(file, size), fs::last_write_time(file, time)};
    if (size || time) return std::nullopt;
    return s;
}

std::string MaskFiles::changedText(std::size_t m) const {
    return "Cannot read mask \"" + paths_[m] +
           "\" again: it changed while the lists were made from it, so they would not be what it asks for. "
           "Run the command again once the mask is saved.";
}

std::vector<MaskOpener> MaskFiles::openers() {
    std::vector<MaskOpener> out;
    for (std::size_t m = 0; m < paths_.size(); ++m)
        out.push_back([this, m] {
            std::unique_ptr<MaskRowReader> reader = openMaskRows(paths_[m]);
            const std::optional<Stamp> now = stampOf(paths_[m]);
            if (!first_[m]) {
                // A file that gave no stamp is held to a zero Stamp, which still marks it as
                // opened; a second nullopt then compares unequal and is refused.
                first_[m] = now ? now : Stamp{};
            } else if (now != first_[m]) {
                throw MaskFileError(changedText(m));
            }
            return reader;
        });
    return out;
}

void MaskFiles::addHeightmap(std::string path, std::optional<HeightRange> range) {
    heightmap_ = std::move(path);
    range_ = range;
}

HeightmapOpener MaskFiles::heightmapOpener() {
    if (heightmap_.empty()) return {};
    return [this] {
        std::unique_ptr<HeightRowReader> reader = openHeightmapRows(heightmap_, range_);
        const std::optional<Stamp> now = stampOf(heightmap_);
        if (!heightmapFirst_) {
            heightmapFirst_ = now ? now : Stamp{};
        } else if (now != heightmapFirst_) {
            throw HeightmapError("Cannot read heightmap \"" + heightmap_ +
                                 "\" again: it changed while the lists were made over it, so they would not be "
                                 "what it holds. Run the command again once the heightmap is saved.");
        }
        return reader;
    };
}

std::string MaskFiles::changed() const {
    // Masks are checked in the order of paths_ and before the heightmap, and the first change
    // found is the one reported.
    for (std::size_t m = 0; m < paths_.size(); ++m)
        if (first_[m] && stampOf(paths_[m]) != first_[m])
            return "The mask \"" + paths_[m] +
                   "\" changed while the lists were written from it: they may not be what it asks for now. "
                   "Run the command again once the mask is saved.";
    if (heightmapFirst_ && stampOf(heightmap_) != heightmapFirst_)
        return "The heightmap \"" + heightmap_ +
               "\" changed while the lists were written over it: they may not be what it holds now. "
               "Run the command again once the heightmap is saved.";
    return "";
}

}  // namespace velstra2::cli
