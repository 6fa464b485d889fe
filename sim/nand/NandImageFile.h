// A device's cells on disk: a sparse file of the programmed pages, so devices keep their contents
// between runs (an erased page costs nothing), and the raw dump of every page in block order, main
// then spare, each word high byte first.
#pragma once

#include "nand/NandDevice.h"

#include <string>

namespace nand_file {

// Writes the programmed pages; false when the file cannot be written.
bool SaveSparse(const NandDevice& device, const std::string& path);
// Replaces the device's cells with the file's; false when it cannot be read or does not fit.
bool LoadSparse(NandDevice& device, const std::string& path);
// Writes every page of blocks 0 to the last block holding programmed cells; returns the blocks
// written, or -1 when the file cannot be written.
long DumpRaw(const NandDevice& device, const std::string& path);

} // namespace nand_file
