#include "kit/base/text/document.h"

#include "kit/base/text/style.h"

namespace dedo_rive::text::document {

NodeContext::NodeContext()
    : style(std::make_shared<const style::TextViewStyle>()),
      extensions(std::make_shared<const markdown_ext::MarkdownExtensions>()) {}

}  // namespace dedo_rive::text::document
