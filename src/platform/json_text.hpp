#pragma once
// Reading JSON text that may come from anywhere (a damaged install, a
// script, a fuzzer): nesting is bounded before the parser sees the text, so
// neither the parse nor a later copy of the value can run out of stack, and
// every way the text can fail is one json_text_error.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm {

/// A JSON text that cannot be used. what() is the problem without a
/// position; `offset` is the byte (from 0) where it was found.
struct json_text_error : std::runtime_error {
    json_text_error(size_t at, const std::string& problem) : std::runtime_error(problem), offset(at) {}
    size_t offset;
};

/// Offset of the bracket that opens nesting level `max_depth` + 1 (a
/// top-level object or list is level 1), or npos when the text stays within.
size_t json_nesting_breach(std::string_view text, int max_depth);

/// Parses `text`, refusing nesting deeper than `max_depth` and numbers a
/// double cannot hold (1e400).
nlohmann::json parse_json_text(std::string_view text, int max_depth);

}  // namespace qm
