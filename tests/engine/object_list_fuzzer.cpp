// libFuzzer target: any bytes read as an object list over memory, to the end
// or to its refusal. Only an ObjectListError may come out, its message
// naming the list and ending in one full stop; every object has a type and
// a finite x and y, its line after the one before. The same bytes read a
// few bytes at a time give the same objects and the same refusal, so no
// line is read otherwise where it crosses the reader's buffer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/mask/object_list.h"

using namespace velstra2;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

struct Outcome {
    std::vector<std::string> types;
    std::vector<double> xs, ys;
    std::vector<std::int64_t> lines;
    std::string refusal;
    bool unended = false;
    bool operator==(const Outcome&) const = default;
};

Outcome readList(const std::uint8_t* data, std::size_t size, std::size_t block) {
    MemorySource source(data, size);
    ObjectListReader reader(source, "fuzz.txt", block);
    Outcome out;
    try {
        ListedObject o;
        while (reader.next(o)) {
            if (o.type.empty()) fail("an empty type");
            if (!std::isfinite(o.x) || !std::isfinite(o.y)) fail("a position that is no finite number");
            if (!out.lines.empty() && o.line <= out.lines.back()) fail("a line read out of order");
            if (!reader.form()) fail("an object of no form");
            out.types.emplace_back(o.type);
            out.xs.push_back(o.x);
            out.ys.push_back(o.y);
            out.lines.push_back(o.line);
        }
        out.unended = reader.lastLineUnended();
        if (out.unended != !reader.notice().empty()) fail("the notice of the last line");
    } catch (const ObjectListError& e) {
        out.refusal = e.what();
        const std::string head = "Cannot read object list \"fuzz.txt\": ";
        if (out.refusal.rfind(head, 0) != 0 || out.refusal.size() <= head.size() + 1 || out.refusal.back() != '.' ||
            out.refusal[out.refusal.size() - 2] == '.')
            fail("refusal text");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome whole = readList(data, size, kObjectListBlock);
    if (!(readList(data, size, 3) == whole)) fail("another outcome read 3 bytes at a time");
    return 0;
}
