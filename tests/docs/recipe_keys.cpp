// The recipe reader's table of keys as JSON, and what the reader says of
// recipe files, for the test that holds the recipe's schema, its page and
// the fuzzer's dictionary to the reader (recipe_schema_test.py).
//
//   recipe_keys            the table: {"top": [KEY...], "layer": [KEY...],
//                          "area": [KEY...]}, each KEY an object of the
//                          table's fields (a table's own fields as KEYs),
//                          an infinite bound as null
//   recipe_keys FILE...    {"FILE": [PROBLEM...], ...}: the problems the
//                          reader finds in each recipe without reading its
//                          masks, [] for none
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/recipe.h"

using velstra2::cli::RecipeKey;

namespace {

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[400];  // without an exponent: a whole number reads as one
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}

const char* kindName(RecipeKey::Kind kind) {
    switch (kind) {
        case RecipeKey::Kind::Whole: return "whole";
        case RecipeKey::Kind::Number: return "number";
        case RecipeKey::Kind::Range: return "range";
        case RecipeKey::Kind::Turn: return "turn";
        case RecipeKey::Kind::RangeOrNumber: return "range-or-number";
        case RecipeKey::Kind::Point: return "point";
        case RecipeKey::Kind::Choice: return "choice";
        case RecipeKey::Kind::Name: return "name";
        case RecipeKey::Kind::Path: return "path";
        case RecipeKey::Kind::Tables: return "tables";
        case RecipeKey::Kind::Areas: return "areas";
        case RecipeKey::Kind::Text: return "text";
        case RecipeKey::Kind::Distances: return "distances";
        case RecipeKey::Kind::Names: return "names";
        case RecipeKey::Kind::Flag: return "flag";
        case RecipeKey::Kind::Table: return "table";
    }
    return "";
}

std::string keyObject(const RecipeKey& k) {
    std::vector<std::string> choices, fields;
    for (const std::string& c : k.choices) choices.push_back(quoted(c));
    for (const RecipeKey& f : k.fields) fields.push_back(keyObject(f));
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string("{\"name\": ") + quoted(k.name) + ", \"kind\": \"" + kindName(k.kind) +
           "\", \"required\": " + flag(k.required) + ", \"min\": " + number(k.min) + ", \"max\": " + number(k.max) +
           ", \"aboveMin\": " + flag(k.aboveMin) + ", \"openEnds\": " + flag(k.openEnds) +
           ", \"strict\": " + flag(k.strict) + ", \"withinDiagonal\": " + flag(k.withinDiagonal) +
           ", \"choices\": " + list(choices) + ", \"needs\": " + quoted(k.needs) + ", \"unit\": " + quoted(k.unit) +
           ", \"summary\": " + quoted(k.summary) + ", \"fields\": " + list(fields) + "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::vector<std::string> top, layer, area;
        for (const RecipeKey& k : velstra2::cli::recipeKeyTable())
            (k.where == RecipeKey::Where::Layer ? layer : k.where == RecipeKey::Where::Area ? area : top)
                .push_back(keyObject(k));
        std::printf("{\"top\": %s,\n \"layer\": %s,\n \"area\": %s}\n", list(top).c_str(), list(layer).c_str(),
                    list(area).c_str());
        return 0;
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> problems;
        try {
            velstra2::cli::readRecipe(argv[i]);
        } catch (const velstra2::cli::RecipeError& e) {
            for (const std::string& p : e.problems()) problems.push_back(quoted(p));
        }
        files.push_back(quoted(argv[i]) + ": " + list(problems));
    }
    std::string out = "{";
    for (std::size_t i = 0; i < files.size(); ++i) out += (i ? ",\n " : "") + files[i];
    std::printf("%s}\n", out.c_str());
    return 0;
}
