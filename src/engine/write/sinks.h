// Where the placing passes hand the lines of a list: the interfaces a list's
// destination (a file, a test's buffer) implements.
#pragma once

#include <cstdint>
#include <string_view>

namespace velstra2 {

struct Placement;

// Receives where each object a pass keeps lands, as the single-precision
// numbers it was placed with, with its index in its list (before anything
// was left out; of a clumped list, its number, see place/clustered.h);
// called on any of the pass's threads, in any order.
class PlacementSink {
public:
    virtual ~PlacementSink() = default;
    virtual void placed(std::int64_t index, const Placement& at) = 0;
};

// Receives the finished lines of a list one at a time. put returns false when
// the line could not be written; the pass then stops.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual bool put(std::string_view line) = 0;
};

// Receives a list in blocks of whole lines, in order. putBlock returns false
// when the block could not be written; the pass then stops.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual bool putBlock(std::string_view lines, std::int64_t count) = 0;
};

}  // namespace velstra2
