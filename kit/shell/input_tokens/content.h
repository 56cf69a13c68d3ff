// Inline tokens as scripts see them: a field's content as plain data, with ranges in UTF-16 code
// units (the offsets of script strings), read back from plain data into the kit's byte offsets.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "kit/base/input/base/inline_tokens.h"
#include "kit/shell/component_registry/data_value.h"

namespace rizi_vivuz::input_tokens {

using component_registry::ComponentDataValue;
using dedo_rive::input::ByteRange;
using dedo_rive::input::InlineToken;
using dedo_rive::input::InlineTokenError;
using dedo_rive::input::InputContent;

// The byte offset of `utf16_offset` in `text`: `InvalidRange` unless it is a whole number within
// the text, `InvalidBoundary` between the two halves of a surrogate pair.
std::expected<size_t, InlineTokenError> byte_offset(std::string_view text, const ComponentDataValue& utf16_offset);

// {start, end} in UTF-16 units of a byte range of `text`.
ComponentDataValue range_data(std::string_view text, ByteRange range);
// {id, text, label}.
ComponentDataValue token_data(const InlineToken& token);
// {text, tokens: [{range, token}]}, every range found in one pass over the text.
ComponentDataValue content_data(const InputContent& content);

// Readers of script values; the error is the message the script receives.
std::expected<InlineToken, std::string> decode_token(const ComponentDataValue& value);
std::expected<ByteRange, std::string> decode_range(const ComponentDataValue& value, std::string_view text);
std::expected<InputContent, std::string> decode_content(const ComponentDataValue& value);

}  // namespace rizi_vivuz::input_tokens
