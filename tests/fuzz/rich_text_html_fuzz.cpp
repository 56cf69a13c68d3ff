// HTML import on any bytes: it never fails, never crashes, keeps the source as given, and gives
// a document whose texts are UTF-8, whose mark ranges lie on character boundaries inside their
// texts and whose blocks and marks nest no deeper than the importer's limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/base/text/format/html.h"
#include "tests/kit/text/rich_text/html_document_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto document = dedo_rive::text::format::html::parse(input);
  if (!document) std::abort();
  if (document->source.view() != input || document->blocks->size() != 1) std::abort();
  const std::string fault = dedo_rive::text::html_check::document_fault(*document->blocks);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
