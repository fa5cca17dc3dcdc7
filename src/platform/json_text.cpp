/*
 * Scans the text for brackets nested too deeply before handing it to nlohmann's recursive-free
 * parse, then turns each parse failure into a json_text_error with a byte offset.
 */
#include "json_text.hpp"

namespace qm {

size_t json_nesting_breach(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so the quote in \" does not end the string and brackets
            // after it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With max_depth 2, "[[[" returns 2, the offset of the third bracket.
            if (++depth > max_depth) return i;
        } else if (c == ']' || c == '}') {
            // Kinds are not matched and depth may go below zero; the parser rejects such text at
            // the stray bracket.
            --depth;
        }
    }
    return std::string_view::npos;
}

nlohmann::json parse_json_text(std::string_view text, int max_depth) {
    if (const size_t at = json_nesting_breach(text, max_depth); at != std::string_view::npos)
        throw json_text_error(at, "nests deeper than " + std::to_string(max_depth) + " levels");
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // nlohmann's text repeats the position; keep only what went wrong.
        std::string msg = e.what();
        // If "parse error" is absent, both searches give npos and the message stays whole.
        const size_t cut = msg.find(": ", msg.find("parse error"));
        if (cut != std::string::npos) msg = msg.substr(cut + 2);
        // nlohmann counts bytes from 1, offset from 0.
        throw json_text_error(e.byte == 0 ? 0 : e.byte - 1, msg);
    } catch (const nlohmann::json::exception& e) {
        // A number out of range ("number overflow parsing '1e400'") has no
        // position of its own: point at the number it quotes.
        std::string msg = e.what();
        if (const size_t bracket = msg.find("] "); bracket != std::string::npos) msg = msg.substr(bracket + 2);
        size_t at = 0;
        if (const size_t q = msg.find('\''); q != std::string::npos) {
            const size_t end = msg.find('\'', q + 1);
            // For "[1, 1e400]" this finds 4; without a match the offset stays 0.
            const size_t found = text.find(msg.substr(q + 1, end == std::string::npos ? end : end - q - 1));
            if (found != std::string_view::npos) at = found;
        }
        throw json_text_error(at, msg);
    }
}

}  // namespace qm
