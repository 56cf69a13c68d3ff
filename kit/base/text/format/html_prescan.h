// A linear look over HTML before the parser sees it, so that nesting deeper than the importer's
// limit never reaches the parser (whose tree building slows down with the square of the depth).
// Start tags that would open an element beyond the limit are left out; their content stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dedo_rive::text::format::html_prescan {

inline constexpr size_t kMaxDepth = 256;

// `html` itself when no start tag goes deeper than `max_depth` open elements; otherwise a copy in
// `storage` without those start tags, and that copy. Start tags are counted outside comments and
// raw text; void elements open nothing; an end tag closes back to its open match; `p`, `li`, `dt`,
// `dd`, `tr`, `td`, `th` and `option` close an open element of their own name within their scope.
std::string_view limit_depth(std::string_view html, std::string& storage, size_t max_depth = kMaxDepth);

}  // namespace dedo_rive::text::format::html_prescan
