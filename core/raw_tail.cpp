#include "core/raw_tail.h"

#include <deque>

#include "support/log.h"

namespace mirvo_core {

namespace {

constexpr const char* tail_log = "mirvo_core::emulator";

// Hands OSC 7501 strings to the status validator and notes title changes.
class TailOscSink final : public OutputScanner::Sink {
 public:
  explicit TailOscSink(FeedResult& result) : result_(result) {}

  void osc(std::string_view body, bool cut, bool bel) override {
    if (body.starts_with("0;") || body.starts_with("2;")) {
      result_.title_changed = true;
      return;
    }
    if (body != "7501" && !body.starts_with("7501;")) return;
    if (body.size() < 5) return;  // no ";": nothing was asked
    const std::string_view payload = body.substr(5);
    auto parsed = cut ? std::unexpected(program_status::Failure::SequenceTooLong) : program_status::parse(payload, bel);
    if (!parsed) {
      MIRVO_DEBUG(tail_log, "invalid OSC 7501 report err=error.{}", program_status::failure_name(parsed.error()));
      return;
    }
    if (const auto* report = std::get_if<program_status::Report>(&*parsed))
      result_.reports.push_back({report->state, std::string(report->payload)});
    else
      result_.replies += program_status::query_reply(std::get<program_status::Query>(*parsed).bel);
  }

 private:
  FeedResult& result_;
};

// Plain text of output: lines kept as they end, a carriage return starts the line over, a
// backspace takes back one character.
class TailTextSink final : public OutputScanner::Sink {
 public:
  explicit TailTextSink(size_t keep) : keep_(keep) {}

  void text(std::string_view run) override {
    if (restart_) line_.clear();
    restart_ = false;
    line_.append(run);
  }
  void control(char c) override {
    if (c == '\n') {
      lines_.push_back(std::move(line_));
      if (lines_.size() > keep_) lines_.pop_front();
      line_.clear();
      restart_ = false;
    } else if (c == '\r') {
      restart_ = true;
    } else if (c == '\b') {
      while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80) line_.pop_back();
      if (!line_.empty()) line_.pop_back();
    } else if (c == '\t') {
      text("\t");
    }
  }

  std::string finish() {
    if (!line_.empty()) lines_.push_back(std::move(line_));
    while (lines_.size() > keep_) lines_.pop_front();
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) out.push_back('\n');
      out += lines_[i];
    }
    return out;
  }

 private:
  size_t keep_;
  std::deque<std::string> lines_;
  std::string line_;
  bool restart_ = false;
};

}  // namespace

std::unique_ptr<Emulator> make_emulator(uint16_t cols, uint16_t rows) { return std::make_unique<RawTail>(cols, rows); }

RawTail::RawTail(uint16_t cols, uint16_t rows, size_t capacity) : capacity_(capacity), cols_(cols), rows_(rows) {}

void RawTail::resize(uint16_t cols, uint16_t rows) {
  cols_ = cols;
  rows_ = rows;
}

void RawTail::feed(std::string_view bytes, FeedResult& result) {
  TailOscSink sink(result);
  live_.feed(bytes, &sink);
  tail_.append(bytes);
  const size_t kept = tail_.size() - begin_;
  // Dropping in steps of a quarter keeps the copying cheap.
  if (kept > capacity_ + capacity_ / 4) drop_front(kept - capacity_);
}

void RawTail::drop_front(size_t at_least) {
  const std::string_view kept = std::string_view(tail_).substr(begin_);
  size_t cut = std::min(at_least, kept.size());
  base_.feed(kept.substr(0, cut));
  // Never start the kept output inside a sequence or a character.
  while (cut < kept.size() && !base_.at_rest()) base_.feed(kept.substr(cut++, 1));
  begin_ += cut;
  if (begin_ > tail_.size() / 2) {
    tail_.erase(0, begin_);
    begin_ = 0;
  }
}

std::string RawTail::replay(uint32_t history) const {
  const std::string_view kept = std::string_view(tail_).substr(begin_);
  // Keep the screen's rows and `history` lines above them: cut after the line feed that comes
  // before them. Only line feeds outside any sequence count.
  const size_t wanted = size_t(rows_) + history;
  std::deque<size_t> ends;  // just after each such line feed, the last `wanted` of them
  OutputScanner scan = base_;
  for (size_t at = 0; at < kept.size();) {
    const size_t feed = kept.find('\n', at);
    const size_t next = feed == std::string_view::npos ? kept.size() : feed + 1;
    scan.feed(kept.substr(at, next - at));
    if (feed != std::string_view::npos && scan.at_rest()) {
      ends.push_back(next);
      if (ends.size() > wanted) ends.pop_front();
    }
    at = next;
  }
  const size_t cut = wanted > 0 && ends.size() == wanted ? ends.front() : 0;
  OutputScanner at_cut = base_;
  at_cut.feed(kept.substr(0, cut));
  std::string out = "\x1b" "c";
  out += at_cut.restore();
  out.append(kept.substr(cut));
  return out;
}

std::string RawTail::text(uint32_t lines) const {
  OutputScanner scan = base_;
  TailTextSink sink(lines);
  scan.feed(std::string_view(tail_).substr(begin_), &sink);
  return sink.finish();
}

}  // namespace mirvo_core
