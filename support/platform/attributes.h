// The attribute word of a directory entry, with the bits that Win32 gives it.
#pragma once

#include <cstdint>

namespace eolkit {

inline constexpr std::uint32_t attribute_read_only = 0x01;
inline constexpr std::uint32_t attribute_hidden = 0x02;
inline constexpr std::uint32_t attribute_system = 0x04;
inline constexpr std::uint32_t attribute_volume_label = 0x08;
inline constexpr std::uint32_t attribute_directory = 0x10;
inline constexpr std::uint32_t attribute_archive = 0x20;

} // namespace eolkit
