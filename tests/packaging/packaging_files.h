// Small readers shared by the packaging checks: whole files and the
// little-endian fields of Windows file formats.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace packaging_test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads an unsigned little-endian field of `bytes` bytes at `offset`.
inline std::uint32_t le(const std::string& data, std::size_t offset, int bytes) {
  if (offset + bytes > data.size()) throw std::out_of_range("field past the end of the data");
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(data[offset + i]);
  return value;
}

inline std::int32_t le32s(const std::string& data, std::size_t offset) {
  return static_cast<std::int32_t>(le(data, offset, 4));
}

inline const std::string packagingDir = PACKAGING_DIR;

}  // namespace packaging_test
