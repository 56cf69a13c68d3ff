// Where an asset comes from: a URI, a file path or a file of the application's asset source.
// Plain values, hashed by kind and then text, printed in their debug forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "zoda/base/shared_string.h"

namespace zoda::resource {

// A URI held as a shared string; its display form is the text, its debug form the quoted text.
struct SharedUri {
  SharedString text;
  friend bool operator==(const SharedUri&, const SharedUri&) = default;
};

class Resource {
 public:
  struct Uri {
    SharedUri uri;
    friend bool operator==(const Uri&, const Uri&) = default;
  };
  struct Path {
    SharedString path;  // shared and never changed
    friend bool operator==(const Path&, const Path&) = default;
  };
  struct Embedded {
    SharedString name;  // a file of the application's asset source
    friend bool operator==(const Embedded&, const Embedded&) = default;
  };
  using Kind = std::variant<Uri, Path, Embedded>;

  static Resource uri(SharedString text) { return Resource(Uri{SharedUri{std::move(text)}}); }
  static Resource path(std::string_view path) { return Resource(Path{SharedString(path)}); }
  static Resource embedded(SharedString name) { return Resource(Embedded{std::move(name)}); }

  const Kind& kind() const { return kind_; }
  // The FxHasher hash of the kind's index, then the text.
  uint64_t hash() const;
  friend bool operator==(const Resource&, const Resource&) = default;

 private:
  explicit Resource(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

// The text quoted, with quotes, backslashes and control characters escaped.
std::string debug_string(std::string_view text);
// `"https://a/b.png"`.
std::string debug_string(const SharedUri& uri);
// `Uri("https://a/b.png")`, `Path("/tmp/a.png")`, `Embedded("icons/a.svg")`.
std::string debug_string(const Resource& resource);

}  // namespace zoda::resource

namespace zoda::asset_cache {
using resource::Resource;
using resource::SharedUri;
}  // namespace zoda::asset_cache

namespace zoda {
using resource::Resource;
using resource::SharedUri;
}  // namespace zoda
