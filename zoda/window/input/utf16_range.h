// A range of a text in UTF-16 code units, as input methods and the platform count them. Apart
// from the input handler (input_handler.h) so that an input method's composition needs only it.
#pragma once

#include <cstddef>

namespace zoda::window::input_handler {

// A half-open range of UTF-16 code units of the view's text.
struct Utf16Range {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

}  // namespace zoda::window::input_handler

namespace zoda::window {
using input_handler::Utf16Range;
}  // namespace zoda::window

namespace zoda {
using window::Utf16Range;
}  // namespace zoda
