// The window program's Windows resources, as compiled by windres into a .res
// file: the application manifest (type 24, id 1) with its identity and its
// dependency on version 6 of the common controls, and the application icon.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <vector>

#include "packaging_files.h"

using namespace packaging_test;

namespace {

// Resource type numbers as Windows defines them.
constexpr std::uint32_t kIcon = 3, kGroupIcon = 14, kManifest = 24;

struct Resource {
  std::optional<std::uint32_t> typeId, nameId;  // empty when named by a string
  std::string data;
};

// Reads a type or name field: 0xFFFF and a number, or a UTF-16 string.
std::optional<std::uint32_t> readId(const std::string& res, std::size_t& at) {
  // Either way `at` ends just behind the field, where the next one starts. An unterminated string
  // ends in the out_of_range that le throws, not in an endless loop.
  if (le(res, at, 2) == 0xFFFF) {
    const std::uint32_t id = le(res, at + 2, 2);
    at += 4;
    return id;
  }
  while (le(res, at, 2) != 0) at += 2;
  at += 2;
  return std::nullopt;
}

// Each entry starts with its data size and header size, then the type and the name. The rest of
// the header is not read: the header size alone tells where the data starts.
std::vector<Resource> readResources(const std::string& res) {
  std::vector<Resource> resources;
  std::size_t at = 0;
  while (at + 8 <= res.size()) {
    const std::uint32_t dataSize = le(res, at, 4), headerSize = le(res, at + 4, 4);
    std::size_t field = at + 8;
    Resource r;
    r.typeId = readId(res, field);
    r.nameId = readId(res, field);
    // substr would silently shorten data that runs past the end, so the sizes are checked first.
    if (at + headerSize + dataSize > res.size()) throw std::out_of_range("resource past the end of the file");
    r.data = res.substr(at + headerSize, dataSize);
    // A .res file opens with an empty entry that only marks the format; entries without data are
    // left out.
    if (dataSize != 0) resources.push_back(std::move(r));
    // Entries start at multiples of four: a 32-byte header with 5 bytes of data ends at 37, and
    // the next entry is at 40.
    at = (at + headerSize + dataSize + 3) & ~std::size_t(3);
  }
  return resources;
}

// Without a name the first resource of the type is returned. The pointer leads into `resources`,
// so it holds only while that vector is unchanged.
const Resource* find(const std::vector<Resource>& resources, std::uint32_t type,
                     std::optional<std::uint32_t> name = std::nullopt) {
  for (const Resource& r : resources)
    if (r.typeId == type && (!name || r.nameId == name)) return &r;
  return nullptr;
}

// The attributes of the first element `tag` found in `xml` from `from` on.
std::map<std::string, std::string> attributes(const std::string& xml, const std::string& tag,
                                              std::size_t from = 0) {
  std::map<std::string, std::string> result;
  const std::size_t start = xml.find("<" + tag, from);
  if (start == std::string::npos) return result;
  const std::string element = xml.substr(start, xml.find('>', start) - start);
  // Matches names made of letters with double-quoted values: type="win32" gives the key type and
  // the value win32.
  static const std::regex attribute(R"re(([A-Za-z]+)\s*=\s*"([^"]*)")re");
  for (std::sregex_iterator it(element.begin(), element.end(), attribute), end; it != end; ++it)
    result[(*it)[1]] = (*it)[2];
  return result;
}

class CompiledResources : public testing::Test {
 protected:
  void SetUp() override { resources = readResources(readFile(RESOURCES_FILE)); }
  std::vector<Resource> resources;
};

}  // namespace

TEST_F(CompiledResources, ManifestCarriesTheIdentityAndTheCommonControlsDependency) {
  const Resource* manifest = find(resources, kManifest, 1);
  ASSERT_NE(manifest, nullptr) << "no manifest resource with id 1";
  const std::string& xml = manifest->data;

  const std::size_t dependency = xml.find("<dependentAssembly");
  ASSERT_NE(dependency, std::string::npos);
  // The text is cut before the dependency, so a missing identity of the program cannot be mistaken
  // for that of the common controls. The whole map is compared, so an extra attribute fails too.
  const auto identity = attributes(xml.substr(0, dependency), "assemblyIdentity");
  EXPECT_EQ(identity, (std::map<std::string, std::string>{
                          {"name", "velstra2"},
                          {"version", "1.0.0.0"},
                          {"processorArchitecture", "amd64"},
                          {"type", "win32"}}));
  EXPECT_NE(xml.find("<description>velstra2</description>"), std::string::npos);

  // Not const, because operator[] adds an empty string for a missing attribute, which then fails
  // its comparison.
  auto controls = attributes(xml, "assemblyIdentity", dependency);
  EXPECT_EQ(controls["name"], "Microsoft.Windows.Common-Controls");
  EXPECT_EQ(controls["version"], "6.0.0.0");
  EXPECT_EQ(controls["type"], "win32");
  EXPECT_EQ(controls["publicKeyToken"], "6595b64144ccf1df");
}

TEST_F(CompiledResources, IconGroupHoldsTheIcoFilesOne64By64Image) {
  const Resource* group = find(resources, kGroupIcon);
  ASSERT_NE(group, nullptr) << "no icon group";
  const std::string& dir = group->data;
  ASSERT_EQ(le(dir, 2, 2), 1u) << "icon group type";
  ASSERT_EQ(le(dir, 4, 2), 1u) << "one image expected";
  EXPECT_EQ(le(dir, 6, 1), 64u);
  EXPECT_EQ(le(dir, 7, 1), 64u);
  EXPECT_EQ(le(dir, 12, 2), 8u) << "bits per pixel";

  // The group matches the .ico directory up to byte 18, where it has the two-byte id of an icon
  // resource instead of the four-byte file offset.
  const Resource* image = find(resources, kIcon, le(dir, 18, 2));
  ASSERT_NE(image, nullptr) << "the group names a missing icon image";
  const std::string ico = readFile(packagingDir + "/windows/velstra2.ico");
  // In the .ico, the image's size is at byte 14 and its offset at byte 18; the resource must hold
  // exactly those bytes.
  EXPECT_EQ(image->data, ico.substr(le(ico, 18, 4), le(ico, 14, 4)));
}
