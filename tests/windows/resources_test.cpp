// The resources linked into velstra2.exe, read back by Windows itself (the
// test runs on the target system): the application manifest, byte for byte
// the one in the sources, and the application icon as the first icon group,
// the one Explorer, the Start menu and the taskbar show.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "packaging_files.h"

using packaging_test::le;
using packaging_test::readFile;

namespace {

std::string resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module, found));
}

BOOL CALLBACK firstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
    *reinterpret_cast<std::wstring*>(out) = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
    return FALSE;
}

class LinkedResources : public testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExA(VELSTRA2_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "cannot open " << VELSTRA2_EXE << " (error " << GetLastError() << ")";
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

}  // namespace

TEST_F(LinkedResources, TheManifestIsTheSourceManifest) {
    const std::string manifest = resourceBytes(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty()) << "no manifest resource with id 1";
    EXPECT_EQ(manifest, readFile(packaging_test::packagingDir + "/windows/velstra2.manifest"));
    // Only the one manifest: the toolkit's own is left out.
    EXPECT_TRUE(resourceBytes(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24)).empty());
}

TEST_F(LinkedResources, TheFirstIconGroupIsTheApplicationIcon) {
    std::wstring first;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), firstName, reinterpret_cast<LONG_PTR>(&first));
    EXPECT_TRUE(first == L"AAAA") << "the first icon group is not the application icon";

    const std::string group = resourceBytes(module, L"AAAA", MAKEINTRESOURCEW(14));
    ASSERT_GE(group.size(), 20u);
    ASSERT_EQ(le(group, 4, 2), 1u) << "one image expected";
    const std::string image = resourceBytes(module, MAKEINTRESOURCEW(le(group, 18, 2)), MAKEINTRESOURCEW(3));
    const std::string ico = readFile(packaging_test::packagingDir + "/windows/velstra2.ico");
    EXPECT_EQ(image, ico.substr(le(ico, 18, 4), le(ico, 14, 4)));

    // Windows makes a 64 x 64 icon of it.
    HICON icon = static_cast<HICON>(LoadImageW(module, L"AAAA", IMAGE_ICON, 64, 64, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 64);
    EXPECT_EQ(bitmap.bmHeight, 64);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}
