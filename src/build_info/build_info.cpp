/*
 * Hands out build facts from macros and preprocessor branches, so the processor name is settled
 * when the program is compiled, not when it runs.
 */
#include "src/build_info/build_info.h"

namespace mirvo_app::build_info {

std::string_view version() { return MIRVO_APP_VERSION; }

std::string_view report_service() { return MIRVO_TELEMETRY_ENDPOINT; }

std::string_view feedback_service() { return MIRVO_FEEDBACK_ENDPOINT; }

std::string_view os() { return "linux"; }

std::string_view arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__riscv) && __riscv_xlen == 64
  // A 32-bit RISC-V build gets "unknown".
  return "riscv64";
#else
  return "unknown";
#endif
}

}  // namespace mirvo_app::build_info
