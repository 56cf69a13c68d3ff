/*
 * Builds policies and keeps one default per thread. A Policy has its own capabilities and name but
 * reaches its module registry and both stores through reference-counted cells, so a change written
 * into a cell shows in its duplicates too, while a new name or capability set stays with one
 * policy. The builders consume the policy they are called on and return it, which lets calls
 * chain. set_default and change_default replace the default as a whole object.
 */
#include "kit/shell/policy/policy.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "kit/shell/storage/storage.h"

namespace rizi_vivuz::policy {

namespace {

// The name without leading and trailing characters of the Unicode White_Space property; bytes
// that are not UTF-8 count as text.
std::string_view trim_white_space(std::string_view text) {
  auto is_space_at = [&](int32_t start, int32_t* next) {
    UChar32 c;
    int32_t i = start;
    // U8_NEXT yields a negative value for ill-formed bytes, which the test below treats as text.
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    *next = i;
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
  };
  int32_t begin = 0;
  const auto size = static_cast<int32_t>(text.size());
  while (begin < size) {
    int32_t next = 0;
    if (!is_space_at(begin, &next)) break;
    begin = next;
  }
  int32_t end = size;
  while (end > begin) {
    int32_t start = end;
    UChar32 c;
    // Stepping back stops at begin, so the front already trimmed is not scanned again.
    U8_PREV(text.data(), begin, start, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = start;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

thread_local zoda::Rc<Policy> t_default;

}  // namespace

Policy::Policy()
    : application_(zoda::SharedString::from_static("app")),
      host_modules_(zoda::make_rc<ModulesCell>(zoda::make_rc<host_modules::HostModules>())),
      local_storage_(zoda::make_rc<LocalStorageCell>()),
      session_storage_(zoda::make_rc<SessionStorageCell>(storage::Storage::session())) {}

Policy::Policy(capability::Capabilities capabilities, zoda::SharedString application,
               zoda::Rc<ModulesCell> host_modules, zoda::Rc<LocalStorageCell> local_storage,
               zoda::Rc<SessionStorageCell> session_storage)
    : capabilities_(std::move(capabilities)),
      application_(std::move(application)),
      host_modules_(std::move(host_modules)),
      local_storage_(std::move(local_storage)),
      session_storage_(std::move(session_storage)) {}

Policy::Policy(Policy&&) noexcept = default;
Policy& Policy::operator=(Policy&&) noexcept = default;
Policy::~Policy() = default;

Policy Policy::with_application(std::string_view name) && {
  std::string_view trimmed = trim_white_space(name);
  // "  Shop " becomes "Shop"; a name of blanks alone becomes "app".
  application_ = trimmed.empty() ? zoda::SharedString::from_static("app") : zoda::SharedString(trimmed);
  return std::move(*this);
}

Policy Policy::with_capabilities(capability::Capabilities capabilities) && {
  capabilities_ = std::move(capabilities);
  return std::move(*this);
}

std::expected<Policy, host_modules::HostError> Policy::with_host_module(host_modules::HostModule module) && {
  if (auto error = module.validate()) return std::unexpected(std::move(*error));
  return std::move(*this).with_module_unchecked(std::move(module));
}

Policy Policy::with_module_unchecked(host_modules::HostModule module) && {
  zoda::Rc<host_modules::HostModules> copy;
  {
    // This shared borrow must end with the block, because the exclusive borrow that stores the
    // copy may not overlap it.
    auto current = host_modules_->borrow();
    copy = zoda::make_rc<host_modules::HostModules>(**current);
  }
  copy->insert(std::move(module));
  *host_modules_->borrow_mut() = std::move(copy);
  return std::move(*this);
}

Policy Policy::with_storage_path(std::string path) && {
  // Loading finishes before the cell is borrowed, so the borrow covers just the assignment.
  auto loaded = storage::Storage::load(std::move(path));
  *local_storage_->borrow_mut() = std::move(loaded);
  return std::move(*this);
}

Policy Policy::duplicate() const {
  return Policy(capabilities_, application_, host_modules_, local_storage_, session_storage_);
}

// The caller gets its own reference to the current registry, which a later module addition
// replaces rather than edits.
zoda::Rc<host_modules::HostModules> Policy::modules() const { return *host_modules_->borrow(); }

// Compares the identity of all three cells, not their contents: two policies made by Policy() are
// unequal here.
bool Policy::shares_cells_with(const Policy& other) const {
  return ptr_eq(host_modules_, other.host_modules_) && ptr_eq(local_storage_, other.local_storage_) &&
         ptr_eq(session_storage_, other.session_storage_);
}

zoda::Rc<Policy> default_policy() {
  if (!t_default) t_default = zoda::make_rc<Policy>();
  return t_default;
}

void set_default(Policy policy) { t_default = zoda::make_rc<Policy>(std::move(policy)); }

void change_default(zoda::FnRef<Policy(Policy)> builder) {
  // Taking the default out of its slot leaves one reference if nobody else holds it; a copy here
  // would push the count to at least 2 and force a duplicate each time.
  zoda::Rc<Policy> current = std::move(t_default);
  if (!current) current = zoda::make_rc<Policy>();
  Policy base = current.strong_count() == 1 ? std::move(*current) : current->duplicate();
  current = {};
  t_default = zoda::make_rc<Policy>(builder(std::move(base)));
}

}  // namespace rizi_vivuz::policy
