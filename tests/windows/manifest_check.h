// Checks of an application manifest against the program that carries it:
// well-formed XML, an identity whose processor is the one named by the
// program's PE header, the common-controls dependency of a window program,
// and no DPI awareness declared.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace manifest_check {

struct Element {
    std::string name;  // as written, with its prefix if any
    std::map<std::string, std::string> attributes;
    std::vector<Element> children;
    std::string text;

    // The name without its namespace prefix.
    std::string localName() const;
    // The attribute's value; empty when it is not given.
    std::string attribute(const std::string& key) const;
};

// Parses a whole XML document (entities and character references decoded);
// throws std::runtime_error naming the first fault and its byte offset.
Element parseXml(const std::string& document);

// The Machine field of a PE file's COFF header; throws std::runtime_error
// when the bytes are not a PE file.
std::uint16_t peMachine(const std::string& file);

// The manifest's name for a PE machine ("x86", "amd64", "arm64"); empty for
// any other machine.
std::string architectureOf(std::uint16_t machine);

// Everything wrong with `manifest` for a program built for `machine`, one
// text per fault; empty when it fits.
std::vector<std::string> manifestProblems(const std::string& manifest, std::uint16_t machine,
                                          bool windowProgram);

}  // namespace manifest_check
