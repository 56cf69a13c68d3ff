// What one script application may load and use: its name, its capabilities, the host modules it
// may import and its two stores. Every host call runs under one policy: the innermost host-call
// frame's, or else the UI thread's default policy kept here. Policies live on the UI thread and
// are handed around as `zoda::Rc<Policy>`.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/storage/storage.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"

namespace rizi_vivuz::policy {

// Thrown by the storage natives when a script uses `localStorage` of a policy without a file.
inline constexpr std::string_view no_local_storage_message =
    "localStorage has no backing file; the host must call set_storage_path before the application runs";

class Policy {
 public:
  using ui_thread_only = void;
  using ModulesCell = zoda::RefCell<zoda::Rc<host_modules::HostModules>>;
  using LocalStorageCell = zoda::RefCell<std::optional<storage::Storage>>;
  using SessionStorageCell = zoda::RefCell<storage::Storage>;

  // Empty capabilities, the name "app", a new empty registry, no local storage and an empty
  // session storage.
  Policy();
  Policy(Policy&&) noexcept;
  Policy& operator=(Policy&&) noexcept;
  ~Policy();

  // Builders: each takes the policy by value and returns it changed.
  // The name without leading and trailing Unicode white space; "app" when nothing is left.
  Policy with_application(std::string_view name) &&;
  Policy with_capabilities(capability::Capabilities capabilities) &&;
  // The module validated, then added as by with_module_unchecked; a validation failure drops
  // the policy and is returned unchanged.
  std::expected<Policy, host_modules::HostError> with_host_module(host_modules::HostModule module) &&;
  // A copy of the registry with the module added (or replacing the one of its name) under the
  // next generation. Holders of the old registry keep seeing it.
  Policy with_module_unchecked(host_modules::HostModule module) &&;
  // A file-backed local store for `path`, replacing the one there was.
  Policy with_storage_path(std::string path) &&;

  // The same capabilities (copied), the same name and the same three cells (shared): the two
  // policies see the same host modules and stores.
  Policy duplicate() const;

  const capability::Capabilities& capabilities() const { return capabilities_; }
  std::string_view application() const { return application_; }
  zoda::Rc<host_modules::HostModules> modules() const;

  // Runs `op(Storage&)` with the local store borrowed exclusively; nothing runs and the answer is
  // absent when the policy has no local store. Re-entering a borrowed cell is fatal.
  template <class F>
  auto with_local_storage(F&& op) const {
    using R = std::invoke_result_t<F&, storage::Storage&>;
    auto cell = local_storage_->borrow_mut();
    if constexpr (std::is_void_v<R>) {
      if (!cell->has_value()) return false;
      op(**cell);
      return true;
    } else {
      if (!cell->has_value()) return std::optional<R>();
      return std::optional<R>(op(**cell));
    }
  }
  // Runs `op(Storage&)` with the session store borrowed exclusively; it always exists.
  template <class F>
  decltype(auto) with_session_storage(F&& op) const {
    auto cell = session_storage_->borrow_mut();
    return op(*cell);
  }

  // Whether another policy shares this one's cells (made by duplicate, directly or not).
  bool shares_cells_with(const Policy& other) const;

 private:
  Policy(capability::Capabilities capabilities, zoda::SharedString application, zoda::Rc<ModulesCell> host_modules,
         zoda::Rc<LocalStorageCell> local_storage, zoda::Rc<SessionStorageCell> session_storage);

  capability::Capabilities capabilities_;
  zoda::SharedString application_;
  zoda::Rc<ModulesCell> host_modules_;
  zoda::Rc<LocalStorageCell> local_storage_;
  zoda::Rc<SessionStorageCell> session_storage_;
};

// The thread's default policy, made by Policy() on first use.
zoda::Rc<Policy> default_policy();
// Makes `policy` the thread's default; the previous default is released.
void set_default(Policy policy);
// Applies a builder to the default in place: the default itself when nobody else holds it, else
// a duplicate of it, so views and tasks that captured the old default keep it unchanged.
void change_default(zoda::FnRef<Policy(Policy)> builder);

}  // namespace rizi_vivuz::policy
