#pragma once
// Reading the engine's text files (scenes, model recipes), and pointing at a
// place in one for an error message.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

/// The whole file; `ok` is false (and the text empty) when it cannot be read.
std::string read_text_file(const std::string& path, bool& ok);
/// "line L, column C" of the byte at `offset` (counted from 0).
std::string text_position(std::string_view text, size_t offset);

}  // namespace qm
