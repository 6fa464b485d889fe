// Shared by the NAND hardware layer's source files only.
#pragma once

namespace nand_hw_detail {
inline constexpr const char* kFile = "..\\NANDAPI";
} // namespace nand_hw_detail
