#include "kit/shell/materialize/report.h"

#include <functional>
#include <string>

namespace rizi_vivuz::materialize {

namespace {

constexpr uint64_t NO_NODE = UINT64_MAX;

thread_local Reported* t_reported = nullptr;
thread_local uint64_t t_node = NO_NODE;

uint64_t mix(uint64_t a, uint64_t b) { return (a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2))); }

}  // namespace

ReportScope::ReportScope(Reported& reported) : previous_(std::exchange(t_reported, &reported)) {}
ReportScope::~ReportScope() { t_reported = previous_; }

ReportingNode::ReportingNode(uint32_t node) : previous_(std::exchange(t_node, node)) {}
ReportingNode::~ReportingNode() { t_node = previous_; }

void report(support::log::Level level, std::string_view target, std::string_view text) {
  if (t_reported) {
    std::hash<std::string_view> hash;
    uint64_t key = mix(mix(hash(target), hash(text)), t_node);
    if (!t_reported->insert(key).second) return;
  }
  support::log::emit(level, target, text);
}

}  // namespace rizi_vivuz::materialize
