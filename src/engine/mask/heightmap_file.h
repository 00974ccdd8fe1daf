// Opening a heightmap: its form told by its first bytes, its reader made,
// its size checked; from a source, or from a file by its name.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/mask/byte_source.h"
#include "engine/mask/height_rows.h"

namespace velstra2 {

// The heights of a PNG, TIFF or ESRI ASCII grid heightmap, its form told
// by its first bytes alone, never by a file's name: the PNG signature
// (openPngHeights, over `range`, without which a PNG is refused; the other
// forms hold their heights and leave it aside), a TIFF or BigTIFF header,
// either byte order (the TIFF reader), or text whose first word is one of
// an ASCII grid's header keys (openAsciiGrid). Refuses any other file,
// saying what picture it is where its first bytes tell, and a heightmap
// that checkHeightmapSize refuses. Throws HeightmapError with the reason
// (without a closing full stop), here and from the reader's readRow and
// finish. The source must outlive the reader.
std::unique_ptr<HeightRowReader> openHeightmapRows(RandomAccessSource& source, const std::optional<HeightRange>& range);

// The heights of the file, through the opener above: every refusal, when
// the file is opened and from readRow and finish, is a HeightmapError
// naming the file, "Cannot read heightmap "NAME": REASON.".
std::unique_ptr<HeightRowReader> openHeightmapRows(const std::string& path, const std::optional<HeightRange>& range);

}  // namespace velstra2
