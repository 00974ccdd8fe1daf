// The resources linked into velstra2.exe and velstra2-cli.exe, read back by
// Windows itself (the test runs on the target system): each program's
// application manifest, fitting the processor its PE header names; the
// application icon as the first icon group, the one Explorer, the Start menu
// and the taskbar show; and the version information Explorer's Properties
// show, which the installer shows as well.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "manifest_check.h"
#include "packaging_files.h"

using packaging_test::le;
using packaging_test::readFile;

namespace {

// One program under test. Its name is more than a label: the tests also compare it with the
// manifest identity, the manifest description, InternalName and, with ".exe" added,
// OriginalFilename.
struct Program {
    std::string name;  // the file name without ".exe"
    std::string path;
    bool window;
    std::string description;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Program.
// Failure messages then show the program's name instead of a dump of the struct.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// The window program joins the list only when the build defines VELSTRA2_EXE, so a build without
// it still tests the batch tool.
std::vector<Program> programs() {
    std::vector<Program> all{{"velstra2-cli", VELSTRA2_CLI_EXE, false, "Velstra2 batch tool"}};
#ifdef VELSTRA2_EXE
    all.push_back({"velstra2", VELSTRA2_EXE, true, "Velstra2"});
#endif
    return all;
}

// Copies a resource out of the module, so the result stays valid after FreeLibrary. A resource
// that isn't there gives an empty string, which the manifest test also uses to prove that id 2 is
// absent.
std::string resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module, found));
}

// Receives the address of a std::wstring through the enumeration's LONG_PTR. A numbered resource
// has no text behind its name pointer, so it is written as "#" and the number, for example "#101";
// reading it as a string would be an access to an invalid address.
BOOL CALLBACK firstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
    *reinterpret_cast<std::wstring*>(out) = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
    // FALSE ends the enumeration after the first name, so later groups can't overwrite it.
    return FALSE;
}

// Widens char by char with no code page conversion, so it is meant for ASCII text such as the
// query keys and program paths.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Each UTF-16 unit outside ASCII becomes one '?', so an unexpected character still shows up as a
// mismatch in the comparisons.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A file's version information as Windows reads it: the fixed part and the
// texts of its one translation, which must be US English in Unicode (the
// one Explorer shows).
struct VersionInformation {
    VS_FIXEDFILEINFO fixed{};
    std::map<std::string, std::string> texts;
};

// Fills info instead of returning it because the ASSERT macros need a function returning void. A
// failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void readVersionInformation(const std::string& path, VersionInformation& info) {
    const std::wstring file = wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information in " << path << " (error " << GetLastError() << ")";
    // VerQueryValueW returns pointers into this buffer, not copies. What is kept must therefore be
    // copied into info before the function returns.
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    info.fixed = *fixed;

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes, and a translation is a pair of 16-bit words, language then code
    // page. Four bytes are thus exactly one pair, which makes the reads of translation[0] and
    // translation[1] valid.
    ASSERT_EQ(length, 4u) << "one translation expected";
    ASSERT_EQ(translation[0], 0x0409);
    ASSERT_EQ(translation[1], 1200);

    for (const char* key : {"ProductName", "ProductVersion", "FileVersion", "FileDescription", "InternalName",
                            "OriginalFilename", "CompanyName", "LegalCopyright"}) {
        // The block name is the translation in hexadecimal: 0409 is the language and 04B0 is code
        // page 1200, the two values asserted above. Changing the translation means changing both
        // places.
        const std::wstring query = L"\\StringFileInfo\\040904B0\\" + wide(key);
        wchar_t* value = nullptr;
        // For a text, the count is in characters and can include the terminating null, so wcsnlen
        // cuts the value at the first null within that count. A key that isn't found simply gets
        // no entry in texts.
        UINT count = 0;
        if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &count))
            info.texts[key] = narrow(std::wstring(value, wcsnlen(value, count)));
    }
}

// The texts and numbers every file of the project shows alike: the version
// from the project's (major.minor.patch, then 0) and the holder.
void expectTheProjectsVersionAndHolder(VersionInformation& info) {
    // For version 1.2.3 this reads major 1, minor 2 and patch 3. The high half of the fixed
    // version is then expected to be 0x00010002 and the low half 0x00030000.
    unsigned major = 0, minor = 0, patch = 0;
    char dot1 = 0, dot2 = 0;
    std::istringstream(VELSTRA2_VERSION) >> major >> dot1 >> minor >> dot2 >> patch;
    // With fewer than three parts, a separator stays a null character and this comparison fails
    // before the numbers are used.
    ASSERT_EQ(std::string() + dot1 + dot2, "..") << VELSTRA2_VERSION;
    EXPECT_EQ(info.fixed.dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(info.fixed.dwFileVersionLS, MAKELONG(0, patch));
    EXPECT_EQ(info.fixed.dwProductVersionMS, info.fixed.dwFileVersionMS);
    EXPECT_EQ(info.fixed.dwProductVersionLS, info.fixed.dwFileVersionLS);
    // Looking up a text that was not found inserts an empty string, so a missing entry fails the
    // comparison. This insertion is also why info is not const.
    EXPECT_EQ(info.texts["ProductName"], "Velstra2");
    EXPECT_EQ(info.texts["ProductVersion"], VELSTRA2_VERSION);
    EXPECT_EQ(info.texts["FileVersion"], VELSTRA2_VERSION);
    EXPECT_EQ(info.texts["CompanyName"], "The Velstra2 developers");
    EXPECT_EQ(info.texts["LegalCopyright"], "Copyright (C) 2026 The Velstra2 developers");
}

// Opens the program anew for each test and closes it afterwards; the tests read its resources
// through module.
class LinkedResources : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        // Mapped as data, the program is not run and its DLLs are not loaded, so its resources can
        // be read even when it is built for another processor than the test.
        module = LoadLibraryExA(GetParam().path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "cannot open " << GetParam().path << " (error " << GetLastError() << ")";
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and module is still null then.
        if (module != nullptr) FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

// GoogleTest allows only letters, digits and underscores in these suffixes, so "velstra2-cli"
// can't serve as one. The suffixes must also be unique, which holds while the programs differ in
// window.
std::string programName(const testing::TestParamInfo<Program>& info) {
    return info.param.window ? "window" : "batch_tool";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Programs, LinkedResources, testing::ValuesIn(programs()), programName);

// The checks themselves, on manifests made to fit and made to fail.
TEST(ManifestCheck, ReportsEachFault) {
    // Starts with the XML declaration, which must be the very first thing in a document; the
    // "declaration not first" case breaks this by putting a newline ahead of it.
    const std::string start = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)";
    const auto identity = [](const std::string& architecture) {
        return R"(<assemblyIdentity name="p" version="1.0.0.0" processorArchitecture=")" + architecture +
               R"(" type="win32"/><description>p</description>)";
    };
    const std::string commonControls = R"(<dependency><dependentAssembly><assemblyIdentity type="win32"
 name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*"
 publicKeyToken="6595b64144ccf1df" language="*"/></dependentAssembly></dependency>)";
    std::string version5Controls = commonControls;
    version5Controls.replace(version5Controls.find("6.0.0.0"), 7, "5.0.0.0");
    const std::string dpiAware = R"(<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>
<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware></windowsSettings></application>)";
    // Uses namespace prefixes where dpiAware has none, so the check must recognise the setting
    // whatever its prefix, yet report the name as written.
    const std::string dpiAwareness = R"(<asmv3:application xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
<asmv3:windowsSettings><ws2:dpiAwareness xmlns:ws2="http://schemas.microsoft.com/SMI/2016/WindowsSettings">
PerMonitorV2</ws2:dpiAwareness></asmv3:windowsSettings></asmv3:application>)";
    const std::string end = "</assembly>";

    struct Case {
        const char* what;
        std::string manifest;
        std::uint16_t machine;
        bool window;
        const char* fault;  // a part of the one problem expected; empty for none
    };
    // A manifest made to fail must have exactly one fault. The x86 identity case therefore
    // includes the common controls, since a window program without them would add a second
    // problem.
    const Case cases[] = {
        {"64-bit window program", start + identity("amd64") + commonControls + end, 0x8664, true, ""},
        {"32-bit batch tool", start + identity("x86") + end, 0x014C, false, ""},
        {"ARM64, written in capitals", start + identity("ARM64") + end, 0xAA64, false, ""},
        {"x86 identity in a 64-bit program", start + identity("x86") + commonControls + end, 0x8664, true,
         "processorArchitecture \"x86\" does not match the PE header's machine (amd64)"},
        {"amd64 identity in an ARM64 program", start + identity("amd64") + end, 0xAA64, false,
         "does not match the PE header's machine (arm64)"},
        {"machine without a manifest name", start + identity("amd64") + end, 0x01C4, false, "0x01C4"},
        {"no identity", start + end, 0x8664, false, "0 identities"},
        {"window program without common controls", start + identity("amd64") + end, 0x8664, true,
         "common controls"},
        {"common controls of version 5", start + identity("amd64") + version5Controls + end, 0x8664, true,
         "common controls"},
        {"dpiAware", start + identity("amd64") + dpiAware + end, 0x8664, false, "DPI awareness declared (<dpiAware>)"},
        {"dpiAwareness", start + identity("amd64") + dpiAwareness + end, 0x8664, false,
         "DPI awareness declared (<ws2:dpiAwareness>)"},
        {"not an assembly", R"(<assembly manifestVersion="1.0">)" + identity("amd64") + end, 0x8664, false,
         "not an assembly"},
        {"unclosed element", start + identity("amd64"), 0x8664, false, "not well-formed XML: element <assembly> not closed"},
        {"mismatched end tag", start + identity("amd64") + "</assemblyIdentity>", 0x8664, false, "end tag does not match"},
        {"two roots", start + identity("amd64") + end + "<assembly/>", 0x8664, false, "content after the root element"},
        {"attribute given twice", start + R"(<assemblyIdentity name="a" name="b"/>)" + end, 0x8664, false, "given twice"},
        {"unquoted attribute", start + "<assemblyIdentity name=p/>" + end, 0x8664, false, "without quotes"},
        {"bare ampersand", start + identity("amd64") + "<description>a & b</description>" + end, 0x8664, false,
         "not well-formed XML"},
        {"\"--\" in a comment", start + identity("amd64") + "<!-- a -- b -->" + end, 0x8664, false, "inside a comment"},
        {"declaration not first", "\n" + start + identity("amd64") + end, 0x8664, false, "XML declaration after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto problems = manifest_check::manifestProblems(c.manifest, c.machine, c.window);
        if (c.fault[0] == '\0') {
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            // A wrong count ends the whole test, so the cases after it are not run; it also guards
            // the access to problems[0].
            ASSERT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
            EXPECT_NE(problems[0].find(c.fault), std::string::npos) << problems[0];
        }
    }
}

TEST(ManifestCheck, ParsesWhatManifestsUse) {
    // Covers a byte order mark, single quotes, a comment, a processing instruction, a space in the
    // end tag and a newline after the root. In x, &#x41; is A and &#66; is B, giving <AB". The
    // CDATA section joins the text unchanged, giving t<&>.
    const auto root = manifest_check::parseXml(
        "\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><a x='&lt;&#x41;&#66;&quot;'>t<![CDATA[<&>]]>"
        "<b:c/><?pi data?></a >\n");
    EXPECT_EQ(root.name, "a");
    EXPECT_EQ(root.attribute("x"), "<AB\"");
    EXPECT_EQ(root.text, "t<&>");
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].localName(), "c");
}

TEST_P(LinkedResources, TheManifestFitsTheProgram) {
    const Program& program = GetParam();
    const std::string manifest = resourceBytes(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty()) << "no manifest resource with id 1";
    // The machine is read from the file's own bytes, so the manifest is held against the real
    // header and not against a build setting.
    const std::uint16_t machine = manifest_check::peMachine(readFile(program.path));
    const auto problems = manifest_check::manifestProblems(manifest, machine, program.window);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems) << "\n" << manifest;

    const auto root = manifest_check::parseXml(manifest);
    ASSERT_FALSE(root.children.empty());
    // The checks go by position: the identity must be the first child and the description the
    // second, so reordering the manifest fails this test.
    const auto& identity = root.children[0];
    EXPECT_EQ(identity.name, "assemblyIdentity");
    EXPECT_EQ(identity.attribute("name"), program.name);
    EXPECT_EQ(identity.attribute("version"), "1.0.0.0");
    EXPECT_EQ(identity.attribute("type"), "win32");
    ASSERT_GE(root.children.size(), 2u);
    EXPECT_EQ(root.children[1].name, "description");
    EXPECT_EQ(root.children[1].text, program.name);
    // Only the one manifest: the toolkit's own is left out.
    EXPECT_TRUE(resourceBytes(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24)).empty());
}

TEST_P(LinkedResources, TheFirstIconGroupIsTheApplicationIcon) {
    // Stays empty when the program has no icon group, and the comparison then fails.
    std::wstring first;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), firstName, reinterpret_cast<LONG_PTR>(&first));
    EXPECT_TRUE(first == L"AAAA") << "the first icon group is not the application icon";

    const std::string group = resourceBytes(module, L"AAAA", MAKEINTRESOURCEW(14));
    // The group is a 6-byte header and 14 bytes for each image, so one image needs 20 bytes. This
    // keeps the reads at offsets 4 and 18 in range.
    ASSERT_GE(group.size(), 20u);
    ASSERT_EQ(le(group, 4, 2), 1u) << "one image expected";
    // The last two bytes of the group's entry are the id under which the image itself is stored.
    const std::string image = resourceBytes(module, MAKEINTRESOURCEW(le(group, 18, 2)), MAKEINTRESOURCEW(3));
    const std::string ico = readFile(packaging_test::packagingDir + "/windows/velstra2.ico");
    // The .ico file has an entry of 16 bytes after the same 6-byte header, with the image's size
    // at offset 14 and its position at 18. The linked image must equal those bytes exactly.
    EXPECT_EQ(image, ico.substr(le(ico, 18, 4), le(ico, 14, 4)));

    // Windows makes a 64 x 64 icon of it.
    HICON icon = static_cast<HICON>(LoadImageW(module, L"AAAA", IMAGE_ICON, 64, 64, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo creates both bitmaps for the caller, so they are deleted below in addition to
    // the icon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 64);
    EXPECT_EQ(bitmap.bmHeight, 64);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

TEST_P(LinkedResources, TheVersionInformationNamesTheProgramAndItsVersion) {
    const Program& program = GetParam();
    VersionInformation info;
    ASSERT_NO_FATAL_FAILURE(readVersionInformation(program.path, info));
    expectTheProjectsVersionAndHolder(info);
    EXPECT_EQ(info.fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(info.fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // The mask tells which flag bits are valid; none of those, such as debug or prerelease, may be
    // set.
    EXPECT_EQ(info.fixed.dwFileFlags & info.fixed.dwFileFlagsMask, 0u);
    EXPECT_EQ(info.texts["FileDescription"], program.description);
    EXPECT_EQ(info.texts["InternalName"], program.name);
    EXPECT_EQ(info.texts["OriginalFilename"], program.name + ".exe");
}

// The setup file shows the same version (made by cpack, which scripts/windows
// runs before the tests).
TEST(Installer, TheVersionInformationNamesTheProductAndItsVersion) {
    // Without an installer the test is reported as skipped, not failed, so the programs can be
    // tested before packaging.
    if (GetFileAttributesA(VELSTRA2_INSTALLER) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no installer at " << VELSTRA2_INSTALLER << ": make it with cpack first";
    VersionInformation info;
    ASSERT_NO_FATAL_FAILURE(readVersionInformation(VELSTRA2_INSTALLER, info));
    expectTheProjectsVersionAndHolder(info);
    EXPECT_EQ(info.texts["FileDescription"], "Velstra2 setup");
}
