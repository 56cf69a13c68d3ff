// Why the setup window is shown instead of the main window.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace mirvo_app::setup {

struct Need {
  // No core program was found, or connecting to it failed.
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  // The core is older than this application needs.
  struct Outdated {
    std::string have;  // the core's version text, or "0.0.0"
    std::string want;  // the minimum version
    friend bool operator==(const Outdated&, const Outdated&) = default;
  };
  // The core speaks a newer protocol generation than this application understands.
  struct TooNew {
    uint64_t generation = 0;
    friend bool operator==(const TooNew&, const TooNew&) = default;
  };
  // The core lacks methods this application calls (in the order of the required list).
  struct MissingMethods {
    std::vector<std::string> methods;
    friend bool operator==(const MissingMethods&, const MissingMethods&) = default;
  };

  std::variant<Missing, Outdated, TooNew, MissingMethods> reason;
  friend bool operator==(const Need&, const Need&) = default;
};

}  // namespace mirvo_app::setup
