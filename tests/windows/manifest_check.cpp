/*
 * Checks a Windows application manifest against the kind of program it is meant for and returns a
 * sentence for each problem found. manifestProblems first has the text parsed into a tree of
 * Elements; the parser moves a single position through the string and throws at the first error.
 * The tree is then searched by local names, and its identity is compared with the architecture
 * that architectureOf gives for a machine number, such as peMachine reads from a program's
 * headers. An empty list means that no check failed.
 */
#include "manifest_check.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace manifest_check {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted in names without a
// closer look.
bool nameStart(char c) { return isLetter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80; }
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The caller must have ruled out surrogates and codes above 0x10FFFF, as decode does. For example,
// 0xE9 takes the two-byte branch and becomes C3 A9.
void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A recursive-descent reader of the XML a manifest uses: the declaration,
// elements with attributes, text, comments, CDATA sections and processing
// instructions. A document type declaration is refused.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    Element document() {
        if (startsWith("\xEF\xBB\xBF")) at_ = 3;
        // The blank after "<?xml" tells the declaration from an instruction such as
        // "<?xml-stylesheet", which misc reads instead.
        if (startsWith("<?xml") && at_ + 5 < s_.size() && isSpace(s_[at_ + 5])) declaration();
        misc();
        // misc has already passed any comments, so "<!" here is a document type declaration or
        // other markup that cannot be the root.
        if (!startsWith("<") || startsWith("<!")) fail("no root element");
        Element root = element();
        misc();
        if (at_ != s_.size()) fail("content after the root element");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // The position is where reading stands, not always where the fault lies: for a bad
        // reference it is behind the closing quote of an attribute value, but at the start of a
        // run of text.
        throw std::runtime_error(what + " at byte " + std::to_string(at_));
    }
    bool startsWith(std::string_view text) const { return s_.compare(at_, text.size(), text) == 0; }
    void expect(std::string_view text) {
        if (!startsWith(text)) fail("expected \"" + std::string(text) + "\"");
        at_ += text.size();
    }
    void spaces() {
        while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
    }
    std::string name() {
        const std::size_t start = at_;
        if (at_ >= s_.size() || !nameStart(s_[at_])) fail("expected a name");
        while (at_ < s_.size() && nameChar(s_[at_])) ++at_;
        return s_.substr(start, at_ - start);
    }
    // What comes before `end`, which is passed too.
    std::string until(std::string_view end, const char* what) {
        // On failure the position stays at the start of the unterminated part, so the message
        // points there.
        const std::size_t found = s_.find(end, at_);
        if (found == std::string::npos) fail(std::string("unterminated ") + what);
        std::string content = s_.substr(at_, found - at_);
        at_ = found + end.size();
        return content;
    }

    void declaration() {
        at_ += 5;
        // Further attributes, such as encoding, are parsed and then ignored; the text is read as
        // UTF-8 whatever they say.
        const auto attributes = attributeList();
        expect("?>");
        if (attributes.count("version") == 0) fail("XML declaration without a version");
    }
    // Comments, processing instructions and blanks outside the root element.
    void misc() {
        for (;;) {
            spaces();
            if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<?")) {
                processingInstruction();
            } else {
                return;
            }
        }
    }
    void comment() {
        at_ += 4;
        const std::string body = until("-->", "comment");
        // A body ending in "-" means the comment closed with "--->", which XML forbids just like
        // "--" further in.
        if (body.find("--") != std::string::npos || (!body.empty() && body.back() == '-'))
            fail("\"--\" inside a comment");
    }
    void processingInstruction() {
        at_ += 2;
        // Catches a second declaration, and also one that follows a blank or comment and so was
        // not taken by document().
        if (lower(name()) == "xml") fail("XML declaration after the start of the document");
        until("?>", "processing instruction");
    }

    // Stops in front of ">", "/" or "?" without consuming it, so each caller checks for the ending
    // it needs.
    std::map<std::string, std::string> attributeList() {
        std::map<std::string, std::string> result;
        for (;;) {
            const std::size_t before = at_;
            spaces();
            if (at_ >= s_.size()) fail("unterminated tag");
            if (s_[at_] == '>' || s_[at_] == '/' || s_[at_] == '?') return result;
            // Tested only after the tag's end has been ruled out: <a> needs no blank, while
            // a="1"b="2" is refused at b.
            if (at_ == before) fail("no space before an attribute");
            const std::string key = name();
            spaces();
            expect("=");
            spaces();
            if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) fail("attribute value without quotes");
            const char quote[] = {s_[at_++], '\0'};
            const std::string raw = until(quote, "attribute value");
            // Checked before decoding, so a value may still contain "<" written as &lt;.
            if (raw.find('<') != std::string::npos) fail("\"<\" in an attribute value");
            if (!result.emplace(key, decode(raw)).second) fail("attribute " + key + " given twice");
        }
    }

    // Calls itself for each child. Text from all runs between the children is joined into one
    // string, so its place among them is not kept.
    Element element() {
        expect("<");
        Element e;
        e.name = name();
        e.attributes = attributeList();
        if (startsWith("/>")) {
            at_ += 2;
            return e;
        }
        expect(">");
        for (;;) {
            if (at_ >= s_.size()) fail("element <" + e.name + "> not closed");
            if (startsWith("</")) {
                at_ += 2;
                // Names are compared with their prefixes, so <a:x> cannot be closed by </x>.
                if (name() != e.name) fail("end tag does not match <" + e.name + ">");
                spaces();
                expect(">");
                return e;
            }
            // The longer openings must be tested first: "<!--" and "<![CDATA[" also start with
            // "<!", and all of these start with "<".
            if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<![CDATA[")) {
                at_ += 9;
                // CDATA content is added undecoded, so "&amp;" in it stays five characters.
                e.text += until("]]>", "CDATA section");
            } else if (startsWith("<!")) {
                fail("markup declaration inside an element");
            } else if (startsWith("<?")) {
                processingInstruction();
            } else if (startsWith("<")) {
                e.children.push_back(element());
            } else {
                std::size_t end = s_.find('<', at_);
                // Text running to the end of the document is still taken; the next round then
                // reports the element as not closed.
                if (end == std::string::npos) end = s_.size();
                const std::string raw = s_.substr(at_, end - at_);
                if (raw.find("]]>") != std::string::npos) fail("\"]]>\" in text");
                e.text += decode(raw);
                at_ = end;
            }
        }
    }

    // Replaces the five predefined entities and character references.
    std::string decode(const std::string& raw) const {
        // One pass from left to right, and the output is not scanned again: "&amp;lt;" becomes
        // "&lt;", not "<".
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const std::size_t end = raw.find(';', i);
            if (end == std::string::npos) fail("\"&\" without a reference");
            const std::string reference = raw.substr(i + 1, end - i - 1);
            static const std::map<std::string, char> named{
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            if (auto found = named.find(reference); found != named.end()) {
                out += found->second;
            } else if (reference.size() > 1 && reference[0] == '#') {
                // Only a small x marks hexadecimal. "&#X41;" is read as decimal and refused
                // because X is not a digit.
                const bool hex = reference[1] == 'x';
                const std::string digits = reference.substr(hex ? 2 : 1);
                // Eight digits at most keep the value within 32 bits even in hexadecimal, so stoul
                // cannot overflow where unsigned long is that small.
                if (digits.empty() || digits.size() > 8 ||
                    digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                    fail("malformed character reference &" + reference + ";");
                const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
                // Zero, surrogates and anything above the last Unicode code point name no
                // character; this also keeps appendUtf8 within four bytes.
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    fail("character reference &" + reference + "; to no character");
                appendUtf8(out, code);
            } else {
                fail("unknown entity &" + reference + ";");
            }
            // Moves to the ";", which the loop's own step then passes.
            i = end;
        }
        return out;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int size) {
    if (at + size > bytes.size()) throw std::runtime_error("not a PE file: it ends inside its headers");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

template <typename Visit>
void forEachElement(const Element& e, const Visit& visit) {
    visit(e);
    for (const Element& child : e.children) forEachElement(child, visit);
}

// Looks at direct children only and ignores prefixes. The pointers lead into the parent, which
// must outlive them unchanged.
std::vector<const Element*> childrenNamed(const Element& parent, const std::string& localName) {
    std::vector<const Element*> found;
    for (const Element& child : parent.children)
        if (child.localName() == localName) found.push_back(&child);
    return found;
}

// `architecture` must be lower case already, as architectureOf gives it. The token and processor
// are compared without regard to case, the other values exactly.
bool isCommonControls(const Element& identity, const std::string& architecture) {
    const std::string processor = lower(identity.attribute("processorArchitecture"));
    return identity.attribute("name") == "Microsoft.Windows.Common-Controls" &&
           identity.attribute("version") == "6.0.0.0" && identity.attribute("type") == "win32" &&
           lower(identity.attribute("publicKeyToken")) == "6595b64144ccf1df" &&
           (processor == "*" || processor == architecture);
}

}  // namespace

std::string Element::localName() const {
    // "asmv3:application" gives "application"; a name without a colon is returned as it is.
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Element::attribute(const std::string& key) const {
    const auto found = attributes.find(key);
    // A missing attribute and an empty one look the same to the caller.
    return found == attributes.end() ? std::string() : found->second;
}

Element parseXml(const std::string& document) { return Parser(document).document(); }

std::uint16_t peMachine(const std::string& file) {
    if (file.compare(0, 2, "MZ") != 0) throw std::runtime_error("not a PE file: no MZ header");
    // The field at 0x3C holds the offset of the PE signature, and the two-byte machine number
    // follows directly after those four bytes.
    const std::uint32_t pe = littleEndian(file, 0x3C, 4);
    if (littleEndian(file, pe, 4) != 0x00004550) throw std::runtime_error("not a PE file: no PE signature");
    return static_cast<std::uint16_t>(littleEndian(file, pe + 4, 2));
}

std::string architectureOf(std::uint16_t machine) {
    switch (machine) {
        case 0x014C: return "x86";
        case 0x8664: return "amd64";
        case 0xAA64: return "arm64";
        default: return {};
    }
}

std::vector<std::string> manifestProblems(const std::string& manifest, std::uint16_t machine,
                                          bool windowProgram) {
    Element root;
    try {
        root = parseXml(manifest);
    } catch (const std::runtime_error& error) {
        // Without a tree no other check can run, so this is the sole problem returned; the checks
        // below add up instead.
        return {std::string("not well-formed XML: ") + error.what()};
    }
    std::vector<std::string> problems;
    // The namespace must be given as a plain xmlns attribute; a root that declares it through a
    // prefix is reported.
    if (root.localName() != "assembly" || root.attribute("xmlns") != "urn:schemas-microsoft-com:asm.v1" ||
        root.attribute("manifestVersion") != "1.0")
        problems.push_back("the root element is not an assembly of manifest version 1.0");

    const std::string architecture = architectureOf(machine);
    const auto identities = childrenNamed(root, "assemblyIdentity");
    // The architecture is compared only when there is exactly one identity and the machine is
    // known, so identities[0] exists where it is used.
    if (identities.size() != 1) {
        problems.push_back(std::to_string(identities.size()) + " identities (assemblyIdentity) where one belongs");
    } else if (architecture.empty()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", machine);
        problems.push_back(std::string("the PE header's machine ") + hex + " has no manifest architecture");
    } else if (const std::string named = identities[0]->attribute("processorArchitecture");
               lower(named) != architecture) {
        problems.push_back("processorArchitecture \"" + named + "\" does not match the PE header's machine (" +
                           architecture + ")");
    }

    bool commonControls = false;
    for (const Element* dependency : childrenNamed(root, "dependency"))
        for (const Element* dependent : childrenNamed(*dependency, "dependentAssembly"))
            for (const Element* identity : childrenNamed(*dependent, "assemblyIdentity"))
                commonControls = commonControls || isCommonControls(*identity, architecture);
    if (windowProgram && !commonControls)
        problems.push_back("no dependency on version 6.0.0.0 of the common controls");

    // Searches every depth, since these settings are nested below the root, and reports the
    // element whatever value it holds.
    forEachElement(root, [&](const Element& e) {
        if (e.localName() == "dpiAware" || e.localName() == "dpiAwareness")
            problems.push_back("DPI awareness declared (<" + e.name + ">)");
    });
    return problems;
}

}  // namespace manifest_check
