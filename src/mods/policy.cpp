/*
 * Builds the script policies and makes them the UI thread's default, which is where the shell
 * looks for one. install_policy extends the shell's own default with the capabilities and the
 * module of copy 0, then hands back the request receiver. prepare_load starts from a blank policy
 * for each copy and adds a label, the capabilities, a storage path and a module bound to the
 * copy's number.
 */
#include "src/mods/policy.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/policy/policy.h"
#include "src/mods/app_dir.h"
#include "src/mods/module.h"
#include "support/siphash.h"
#include "zoda/base/error.h"

namespace mirvo_app::mods {

namespace {

namespace policy = rizi_vivuz::policy;

// Copy numbers of this UI thread; 0 is the default policy's.
thread_local uint64_t policy_copy_seq = 0;

policy::Policy policy_with_module(policy::Policy base, Instance instance, uint64_t copy) {
  auto added = std::move(base).with_host_module(module(std::move(instance), copy));
  if (!added) zoda::fatal("mirvo module is valid");
  return std::move(*added);
}

}  // namespace

rizi_vivuz::capability::Capabilities capabilities() {
  std::string home = home_dir();
  // js_home tells scripts "/" in the same case, so the folder it reports stays inside the read
  // grant.
  if (home.empty()) home = "/";
  rizi_vivuz::capability::Capabilities caps = rizi_vivuz::capability::Capabilities()
                                                  .read_roots({std::move(home)})
                                                  .write_roots({app_dir()})
                                                  .execute(rizi_vivuz::capability::ListGrant::all())
                                                  .network(rizi_vivuz::capability::ListGrant::all());
  caps.storage = true;
  caps.clipboard_read = true;
  caps.clipboard_write = true;
  caps.process_exit = false;
  return caps;
}

RequestReceiver install_policy() {
  policy::Policy base = policy::default_policy()->duplicate().with_capabilities(capabilities());
  policy::set_default(policy_with_module(std::move(base), Instance{}, 0));
  return install_request_channel();
}

std::string store_file_name(const support::json::Value& props) {
  if (props.is_null()) return "store.json";
  support::siphash::SipHasher13 hasher(0, 0);
  hasher.write(support::json::to_string(props));
  hasher.write_u8(0xFF);
  // Sixteen digits and the terminator fill the buffer exactly. Zero padding keeps the names at one
  // length: a hash of 0xab gives store-00000000000000ab.json.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return std::string("store-") + digits + ".json";
}

std::string copy_label(const Instance& instance) {
  if (instance.props.is_null()) return instance.name;
  return instance.name + support::json::to_string(instance.props);
}

uint64_t next_copy_number() { return policy_copy_seq + 1; }

uint64_t prepare_load(const Instance& instance) {
  // Incrementing before use makes the first copy 1 and leaves 0 to install_policy.
  const uint64_t copy = ++policy_copy_seq;
  const std::string folder = app_dir() + "/data/" + instance.name;
  std::error_code ignored;
  // A folder that already exists is no error, and a failure to create it does not stop the load.
  std::filesystem::create_directories(folder, ignored);
  policy::Policy made = policy::Policy()
                            .with_application(copy_label(instance))
                            .with_capabilities(capabilities())
                            .with_storage_path(folder + "/" + store_file_name(instance.props));
  policy::set_default(policy_with_module(std::move(made), instance, copy));
  return copy;
}

}  // namespace mirvo_app::mods
