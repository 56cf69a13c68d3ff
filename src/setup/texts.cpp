/*
 * Words the setup for each reason in Need and names the remedy that goes with it. texts() visits
 * the variant to fill title, body and detail, putting the versions, the protocol generation or the
 * missing methods into the sentences, and remedy() sorts the same reasons into install, update or
 * none.
 */
#include "src/setup/texts.h"

#include "src/core_bin/core_bin.h"

namespace mirvo_app::setup {

namespace {

std::string texts_joined(const std::vector<std::string>& names) {
  std::string out;
  // The separator goes in front of each name but the first, so an empty list gives an empty text.
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::string core_installer_line() { return "curl -fsSL " + core_bin::releases_base() + "/core/install.sh | sh"; }
std::string app_installer_line() { return "curl -fsSL " + core_bin::releases_base() + "/app/install.sh | sh"; }

Texts texts(const Need& need) {
  // One overload per alternative of Need::reason: a new reason without words here does not
  // compile.
  struct Visit {
    Texts operator()(const Need::Missing&) const {
      return {"Mirvo needs mirvo-core",
              "mirvo-core runs your terminals and agents, and keeps them alive when this window closes. Mirvo "
              "couldn't find it on this computer.",
              "Install it for me puts it in ~/.local/bin (with mrc), like its own installer: " + core_installer_line()};
    }
    Texts operator()(const Need::Outdated& n) const {
      return {"Mirvo needs a newer mirvo-core",
              "Yours is " + n.have + "; this Mirvo needs " + n.want + " or newer. Updating keeps your terminals running.",
              "Or update it yourself: mrc update"};
    }
    Texts operator()(const Need::TooNew& n) const {
      return {"This Mirvo is older than your mirvo-core",
              "Your mirvo-core speaks a newer protocol (generation " + std::to_string(n.generation) +
                  ") than this Mirvo understands. Update Mirvo; your terminals keep running.",
              "Update Mirvo: " + app_installer_line()};
    }
    Texts operator()(const Need::MissingMethods& n) const {
      return {"Mirvo needs a newer mirvo-core",
              "Your mirvo-core can't do everything this Mirvo needs (" + texts_joined(n.methods) +
                  "). Updating keeps your terminals running.",
              "Or update it yourself: mrc update"};
    }
  };
  return std::visit(Visit{}, need.reason);
}

Remedy remedy(const Need& need) {
  if (std::holds_alternative<Need::Missing>(need.reason)) return Remedy::Install;
  if (std::holds_alternative<Need::TooNew>(need.reason)) return Remedy::None;
  // Outdated and MissingMethods both end here, as a newer core answers either. A reason added to
  // Need would land here too unless it gets its own test above.
  return Remedy::Update;
}

}  // namespace mirvo_app::setup
