// Where an installed application lives and updates itself: an install root such as
// ~/.local/lib/mirvo-app holding
//
//   .mirvo-install        the marker that makes the folder an install root (a regular file)
//   versions/<v>/         one installed release each, with bin/mirvo-app
//   current               a relative link to versions/<v>: the release that starts
//   previous              a relative link to the release an update replaced
//   .download/            one download being unpacked, removed before and after it
//   staged/ staged.json   a release waiting to be put in place, and the version it proved to be
//
// A build tree or a package under /usr has no install root and never updates itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvo_app::update {

struct InstallRoot {
  std::string path;

  std::string at(std::string_view name) const { return path + "/" + std::string(name); }
  std::string marker() const { return at(".mirvo-install"); }
  std::string versions() const { return at("versions"); }
  std::string version_folder(std::string_view version) const { return versions() + "/" + std::string(version); }
  std::string current() const { return at("current"); }
  std::string previous() const { return at("previous"); }
  std::string download() const { return at(".download"); }
  std::string staged() const { return at("staged"); }
  std::string manifest() const { return at("staged.json"); }
};

// The install root of the running program, found once per process: the canonical path of
// /proc/self/exe must be <root>/versions/<v>/bin/mirvo-app, <root>/.mirvo-install a regular file
// and <root> writable. None also when the build has no release key: then it never updates itself.
std::optional<InstallRoot> root();

// The rule for a program's canonical path.
std::optional<InstallRoot> find_root(std::string_view exe);

// The key of this platform's member in the release metadata: "linux-" and the processor.
std::string platform_key();

}  // namespace mirvo_app::update
