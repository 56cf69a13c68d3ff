#include "tools/shell_demo/policy_options.h"

#include <filesystem>

#include "kit/shell/host/host_natives.h"

namespace shell_demo {

namespace capability = rizi_vivuz::capability;

PolicyOptions::Taken PolicyOptions::take(int argc, char** argv, int& i) {
  std::string_view a = argv[i];
  if (a == "--exec-all") return exec_all = true, Taken::Yes;
  if (a == "--net-all") return net_all = true, Taken::Yes;
  if (a == "--clipboard") return clipboard = true, Taken::Yes;
  std::vector<std::string>* list = a == "--read" ? &read : a == "--write" ? &write : a == "--exec" ? &exec
                                 : a == "--net"  ? &net  : nullptr;
  if (!list && a != "--storage") return Taken::No;
  if (i + 1 >= argc) return Taken::MissingValue;
  std::string value = argv[++i];
  if (list) {
    // Roots are kept absolute, so a script's relative path means the same wherever it runs.
    bool folder = list == &read || list == &write;
    list->push_back(folder ? std::filesystem::absolute(value).lexically_normal().string() : value);
  } else {
    storage = std::filesystem::absolute(value).lexically_normal().string();
  }
  return Taken::Yes;
}

bool PolicyOptions::take_all(int& argc, char** argv) {
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    Taken taken = take(argc, argv, i);
    if (taken == Taken::MissingValue) return false;
    if (taken == Taken::No) argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

capability::Capabilities PolicyOptions::capabilities() const {
  auto caps = capability::Capabilities()
                  .read_roots(read)
                  .write_roots(write)
                  .execute(exec_all ? capability::ListGrant::all()
                           : exec.empty() ? capability::ListGrant::none()
                                          : capability::ListGrant::only(exec));
  caps = net_all ? std::move(caps).network(capability::ListGrant::all())
         : net.empty() ? std::move(caps) : std::move(caps).network_hosts(net);
  caps.storage = storage.has_value();
  caps.clipboard_read = caps.clipboard_write = clipboard;
  return caps;
}

void PolicyOptions::apply() const {
  namespace host = rizi_vivuz::engine::quickjs::host;
  host::set_default_capabilities(capabilities());
  if (storage) host::set_default_storage_path(*storage);
}

}  // namespace shell_demo
