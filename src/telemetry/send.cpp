// Sending the queued reports, and the status object mods read.
#include <algorithm>
#include <ctime>
#include <filesystem>

#include "src/build_info/build_info.h"
#include "src/mods/request.h"
#include "src/persist/persist.h"
#include "src/telemetry/files.h"
#include "src/telemetry/report.h"
#include "src/telemetry/state.h"
#include "src/telemetry/worker.h"
#include "zoda/platform/http_client.h"

namespace mirvo_app::telemetry {

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace http = zoda::http_client;

constexpr int64_t send_ns_per_s = 1'000'000'000;
constexpr uint32_t send_timeout_ms = 20'000;
// The service's answer is not read; a body past this is cut off.
constexpr size_t send_answer_limit = 64 * 1024;

// The statuses with which the service refuses a report for good.
bool send_refused(uint16_t status) {
  return status == 400 || status == 404 || status == 410 || status == 413 || status == 422;
}

std::optional<json::Value> send_read_json(const std::string& path) {
  auto text = persist::read_text_file(path);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::optional<std::string> endpoint() {
  return service_address("MIRVO_TELEMETRY_URL", build_info::report_service(), "/v1/report");
}

void Worker::send_pass(const std::string& address) {
  bool failed = false;
  for (const auto& [path, date] : queued()) {
    if (!ON.load()) return;
    auto text = persist::read_text_file(path);
    if (!text) continue;
    http::HttpRequest request;
    request.method = "POST";
    request.url = address;
    // No wait for a "100 Continue" the service may never send.
    request.headers = {{"content-type", "application/json"}, {"Expect", ""}};
    request.body = *text;
    request.max_redirects = 0;
    request.timeout_ms = send_timeout_ms;
    request.max_body_bytes = send_answer_limit;
    // Switched off meanwhile: the exchange stops, and counts as failed.
    request.cancelled = [] { return !ON.load(); };
    http::HttpResult answer = http::send_blocking(*client, std::move(request));
    if (!answer || answer->status == 0 || !ON.load()) {
      failed = true;
      break;
    }
    std::error_code ignored;
    if (answer->status >= 200 && answer->status <= 299) {
      const int64_t unix_ns = clock.unix_ns();
      json::Value sent = json::Value::object();
      sent.set("at", unix_ns > 0 ? unix_ns / send_ns_per_s : 0);
      auto report = json::parse(*text);
      sent.set("report", report ? std::move(*report) : json::Value());
      (void)write_atomic((fs::path(folder) / "last-sent.json").string(), json::to_string(sent));
      fs::remove(path, ignored);
      failures = 0;
    } else if (send_refused(answer->status)) {
      fs::remove(path, ignored);
    } else {
      failed = true;
      break;
    }
  }
  if (!failed) return;
  // Two, four, eight, sixteen hours, then a day, each with up to ten minutes more.
  failures = failures == UINT32_MAX ? failures : failures + 1;
  const int64_t hours = std::min<int64_t>(int64_t(1) << std::min<uint32_t>(failures, 5), 24);
  next_send = now_ns() + (hours * 3'600 + static_cast<int64_t>(random_u64() % 600)) * send_ns_per_s;
}

void Worker::publish() {
  const bool on = ON.load();
  const std::optional<std::string> address = endpoint();
  const std::optional<std::string_view> off = env_off();
  json::Value status = json::Value::object();
  status.set("enabled", on);
  status.set("setting", SETTING.load());
  status.set("off_because", off ? json::Value(*off) : json::Value());
  status.set("sends", address.has_value());
  status.set("endpoint", address ? json::Value(*address) : json::Value());
  status.set("draft", on && install_id ? current.report(*install_id, home) : json::Value());
  json::Value reports = json::Value::array();
  if (on)
    for (const auto& [path, date] : queued())
      if (std::optional<json::Value> report = send_read_json(path)) reports.push_back(std::move(*report));
  status.set("queued", std::move(reports));
  std::optional<json::Value> last = on ? send_read_json((fs::path(folder) / "last-sent.json").string()) : std::nullopt;
  status.set("last_sent", last ? std::move(*last) : json::Value());
  // Mods showing the status draw again only when it changed.
  if (store_status(std::move(status))) mods::request(mods::Request{mods::Request::Refresh{}});
}

}  // namespace mirvo_app::telemetry
