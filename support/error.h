// Errors as values: a message and an optional cause. The detailed form, which callers print, is
// the message, ": " and the detailed form of the cause ("terminal.run: lost the core").
//
// An error may also carry one typed detail (a core's error object, say) that code further up
// reaches with find<T>(), however many causes were wrapped around it.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace support {

// The errno behind an error made by Error::os.
struct OsErrorCode {
  int code = 0;
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // An error whose message is the text of an operating-system error code (errno); it carries
  // the code as its detail (find<OsErrorCode>()).
  static Error os(int code);

  // An error that carries `detail`; find<T>() on it or on any error wrapped around it returns it.
  template <class T>
  static Error with(std::string message, T detail) {
    Error e(std::move(message));
    e.detail_ = std::make_shared<const T>(std::move(detail));
    e.detail_type_ = &detail_tag<T>;
    return e;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  // The message followed by ": " and the detailed form of the cause, down the whole chain.
  std::string detailed() const;

  // This error wrapped as the cause of a new one: "message: <this>".
  Error context(std::string message) && { return Error(std::move(message), std::move(*this)); }

  // The first detail of type T along the chain, or nullptr.
  template <class T>
  const T* find() const {
    for (const Error* e = this; e; e = e->cause())
      if (e->detail_type_ == &detail_tag<T>) return static_cast<const T*>(e->detail_.get());
    return nullptr;
  }

 private:
  // One address per detail type: its identity.
  template <class T>
  static constexpr char detail_tag = 0;

  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const void> detail_;
  const void* detail_type_ = nullptr;
};

}  // namespace support
