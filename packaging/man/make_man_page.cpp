// Writes a manual page (man(7) macros) from a program's --help text, so the
// page and --help say the same. The help text is read as blocks separated by
// blank lines:
//   "Usage:" and its lines                 -> SYNOPSIS, one paragraph a form
//   "Heading:" alone, then "  TERM  text"  -> section HEADING, one .TP a term
//   "Heading: text" (one to three words)   -> section HEADING
//   any other block                        -> a DESCRIPTION paragraph
// An extra file adds roff text to sections: "[SECTION]" on a line of its own,
// then the text; a section the help has not made is added after the others.
//
// make_man_page HELP EXTRA OUTPUT NAME SECTION VERSION DATE SUMMARY
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct Section {
    std::string name;
    std::string body;
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::size_t indentOf(const std::string& line) {
    const std::size_t at = line.find_first_not_of(' ');
    return at == std::string::npos ? line.size() : at;
}

std::string trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Text as roff sees it literally: backslashes and minus signs escaped, and a
// line that would start with a control character made plain text.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A command-line form in man-page type: options, commands and literal values
// bold, placeholders (MASK, NAME:D, NAME=R) italic, brackets, bars, commas and the
// dots of a repeatable form roman.
std::string formatted(const std::string& form) {
    static const std::string separators = " []()|,";
    std::string out;
    std::size_t i = 0;
    while (i < form.size()) {
        if (separators.find(form[i]) != std::string::npos) {
            out += form[i++];
            continue;
        }
        const std::size_t end = std::min(form.find_first_of(separators, i), form.size());
        const std::string word = form.substr(i, end - i);
        if (std::regex_match(word, std::regex("\\.+"))) {
            out += "\\&" + word;  // "..." after a form that may be repeated
        } else {
            const bool placeholder = std::regex_match(word, std::regex("[A-Z][A-Z0-9:=]*"));
            out += (placeholder ? "\\fI" : "\\fB") + escaped(word) + "\\fR";
        }
        i = end;
    }
    return out;
}

// Lines of text, each escaped, joined by newlines.
std::string paragraph(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) out += escaped(trim(line)) + "\n";
    return out;
}

// "Usage:" then the forms, each starting two spaces in and going on in more
// deeply indented lines.
std::string synopsis(const Lines& block) {
    std::vector<std::string> forms;
    for (std::size_t i = 1; i < block.size(); ++i) {
        if (forms.empty() || indentOf(block[i]) <= 2) forms.push_back(trim(block[i]));
        else forms.back() += " " + trim(block[i]);
    }
    std::string out = ".nh\n.ad l\n";
    for (const std::string& form : forms) {
        const std::size_t space = form.find(' ');
        out += ".PP\n.B " + escaped(form.substr(0, space)) + "\n";
        if (space != std::string::npos) out += formatted(trim(form.substr(space))) + "\n";
    }
    return out + ".ad\n.hy\n";
}

// "Heading:" then entries: a term two spaces in, its text from a column of
// the block's own (where its continued lines start), or after two spaces.
std::string entries(const Lines& block) {
    std::size_t column = 0;
    for (std::size_t i = 1; i < block.size(); ++i)
        if (indentOf(block[i]) > 2 && (column == 0 || indentOf(block[i]) < column)) column = indentOf(block[i]);
    std::string out;
    for (std::size_t i = 1; i < block.size(); ++i) {
        const std::string& line = block[i];
        if (indentOf(line) > 2) {
            out += escaped(trim(line)) + "\n";
            continue;
        }
        std::size_t split = std::string::npos;
        if (column > 0 && line.size() > column && line[column - 1] == ' ') split = column;
        else if (const std::size_t gap = line.find("  ", 2); gap != std::string::npos) split = gap;
        const std::string term = trim(line.substr(0, split));
        out += ".TP\n" + formatted(term) + "\n";
        if (split != std::string::npos && !trim(line.substr(split)).empty())
            out += escaped(trim(line.substr(split))) + "\n";
    }
    return out;
}

class Page {
public:
    std::string& section(const std::string& name) {
        for (Section& s : sections_)
            if (s.name == name) return s.body;
        sections_.push_back({name, ""});
        return sections_.back().body;
    }
    std::string text() const {
        std::string out;
        for (const Section& s : sections_) out += ".SH \"" + escaped(s.name) + "\"\n" + s.body;
        return out;
    }

private:
    std::vector<Section> sections_;
};

std::vector<Lines> blocks(std::istream& in) {
    std::vector<Lines> result;
    Lines current;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) {
            if (!current.empty()) result.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    if (!current.empty()) result.push_back(current);
    return result;
}

void addHelp(Page& page, std::istream& help) {
    static const std::regex heading("([A-Z][a-z]+)( [a-z]+){0,2}:");
    static const std::regex headed("(([A-Z][a-z]+)( [a-z]+){0,2}): (.*)");
    page.section("SYNOPSIS");
    page.section("DESCRIPTION");
    for (const Lines& block : blocks(help)) {
        std::smatch match;
        if (block[0] == "Usage:") {
            page.section("SYNOPSIS") += synopsis(block);
        } else if (std::regex_match(block[0], heading)) {
            page.section(upper(block[0].substr(0, block[0].size() - 1))) += entries(block);
        } else if (std::regex_match(block[0], match, headed)) {
            Lines rest = block;
            rest[0] = match[4];
            page.section(upper(match[1])) += paragraph(rest);
        } else {
            page.section("DESCRIPTION") += ".PP\n" + paragraph(block);
        }
    }
}

void addExtra(Page& page, std::istream& extra) {
    static const std::regex header(R"(\[([A-Z][A-Z ]*)\])");
    std::string* body = nullptr;
    std::string line;
    std::smatch match;
    while (std::getline(extra, line)) {
        if (std::regex_match(line, match, header)) body = &page.section(match[1]);
        else if (body) *body += line + "\n";
        else if (!trim(line).empty()) throw std::runtime_error("text before the first [SECTION]: " + line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::cerr << "usage: make_man_page HELP EXTRA OUTPUT NAME SECTION VERSION DATE SUMMARY\n";
        return 2;
    }
    const std::string name = argv[4], section = argv[5], version = argv[6], date = argv[7], summary = argv[8];
    std::ifstream help(argv[1]), extra(argv[2]);
    if (!help || !extra) {
        std::cerr << "make_man_page: cannot read " << (help ? argv[2] : argv[1]) << "\n";
        return 1;
    }
    try {
        Page page;
        page.section("NAME") = escaped(name) + " \\- " + escaped(summary) + "\n";
        addHelp(page, help);
        addExtra(page, extra);
        std::ofstream out(argv[3], std::ios::binary);
        out << ".TH \"" << escaped(upper(name)) << "\" \"" << section << "\" \"" << escaped(date) << "\" \""
            << escaped(name + " " + version) << "\" \"User Commands\"\n"
            << page.text();
        out.close();
        if (!out) {
            std::cerr << "make_man_page: cannot write " << argv[3] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_man_page: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
