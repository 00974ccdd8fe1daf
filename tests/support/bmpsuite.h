// The shared BMP corpus and its manifest (an independent decode of every
// file), located beside the checkout.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velstra2::test {

struct CorpusEntry {
    std::string file;  // "g/pal8.bmp"
    char cls = '?';    // 'g' good, 'q' questionable, 'b' bad
    bool pillowOk = false;
    long pillowWidth = 0;
    long pillowHeight = 0;
    std::string pillowSha256;
};

inline std::filesystem::path corpusDir() { return VELSTRA2_BMPSUITE_DIR; }

inline bool corpusPresent() { return std::filesystem::exists(corpusDir() / "manifest.tsv"); }

inline std::string corpusMissingMessage() {
    return "BMP corpus not found at " + corpusDir().string() +
           " (it lies beside the checkout as shared/bmpsuite; configure with -DVELSTRA2_BMPSUITE_DIR=... "
           "to point elsewhere)";
}

// Rows of manifest.tsv by file name; empty when the corpus is absent.
inline std::map<std::string, CorpusEntry> readManifest() {
    std::map<std::string, CorpusEntry> rows;
    std::ifstream in(corpusDir() / "manifest.tsv");
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        if (f.size() < 6) continue;
        CorpusEntry e;
        e.file = f[0];
        e.cls = f[1].empty() ? '?' : f[1][0];
        e.pillowOk = f[2] == "yes";
        e.pillowWidth = e.pillowOk ? std::stol(f[3]) : 0;
        e.pillowHeight = e.pillowOk ? std::stol(f[4]) : 0;
        e.pillowSha256 = f[5];
        rows[e.file] = e;
    }
    return rows;
}

}  // namespace velstra2::test
