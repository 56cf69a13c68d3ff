/*
 * Lays out JSON records as text columns. Each record becomes a row of strings, with free-form
 * values cut and stripped of control characters by table_cell; table_render then measures the
 * finished cells and pads them. Widths are counted in characters, not bytes, at both steps, so
 * cutting and alignment agree. Missing or null members read as empty text, which table_cell turns
 * into "-".
 */
#include "core/cli/table.h"

#include <algorithm>

#include "support/text.h"

namespace mirvo_core::cli {

namespace {

namespace json = support::json;

// Widest shown of the free-form columns, in characters.
constexpr size_t table_cell_limit = 40;

std::string table_text(const json::Value& record, std::string_view name) {
  const json::Value* v = record.find(name);
  // Missing and null look the same to callers. Other non-strings come back as their JSON text, so
  // a number 80 gives "80".
  if (!v || v->is_null()) return "";
  if (v->is_string()) return *v->as_string();
  return json::to_string(*v);
}

// Characters of UTF-8 text (code points; every terminal shows most of them one cell wide).
size_t table_width(std::string_view text) {
  size_t n = 0;
  // Skips UTF-8 continuation bytes, whose top bits are 10.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Cut to `limit` characters, the last one an ellipsis; control characters shown as "?".
std::string table_cell(std::string_view text, size_t limit = table_cell_limit) {
  if (text.empty()) return "-";
  std::string out;
  size_t chars = 0;
  const bool cut = table_width(text) > limit;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Tested only on a byte that starts a character, so a cut never splits one. With a limit of
    // 40, the first 39 characters are kept and the 40th becomes the ellipsis.
    if ((c & 0xC0) != 0x80 && cut && ++chars == limit) return out + "…";
    // A line feed or an escape in a name would otherwise break the row or act on the reader's
    // terminal.
    out += c < 0x20 || c == 0x7F ? '?' : ch;
  }
  return out;
}

std::string table_program(const json::Value& record) {
  std::string out;
  if (const json::Value::Array* argv = record.find("argv") ? record.find("argv")->as_array() : nullptr)
    for (const json::Value& arg : *argv) {
      const std::string a = arg.is_string() ? *arg.as_string() : "";
      if (!out.empty()) out += ' ';
      // Quotes show where an argument begins and ends: sh, -c, "ls -l" reads as sh -c 'ls -l'. An
      // empty argument, or one that is not a string, shows as ''.
      const bool quote = a.empty() || a.find_first_of(" \t'\"$\\") != std::string::npos;
      out += quote ? "'" + a + "'" : a;
    }
  return out;
}

std::string table_labels(const json::Value& record) {
  std::string out;
  if (const json::Value::Object* labels = record.find("labels") ? record.find("labels")->as_object() : nullptr)
    for (const json::Member& m : *labels) {
      if (!out.empty()) out += ',';
      // Pairs are joined by commas, as in a=b,c=1; a value that is not a string is shown as JSON.
      out += m.key + "=" + (m.value.is_string() ? *m.value.as_string() : json::to_string(m.value));
    }
  return out;
}

std::string table_render(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      // Columns are met in order, so one push is enough; rows may differ in length.
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], table_width(row[i]));
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Pads to the widest cell plus two spaces. The last column gets none, which avoids trailing
      // blanks.
      if (i + 1 < row.size()) line.append(widths[i] - table_width(row[i]) + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string age_text(int64_t ms) {
  // A negative age, from clocks that disagree, becomes 0s. Divisions round down: 119 s is "1m", 47
  // h stays "47h" and 48 h becomes "2d".
  const int64_t s = std::max<int64_t>(ms, 0) / 1000;
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m";
  if (s < 48 * 3600) return std::to_string(s / 3600) + "h";
  return std::to_string(s / 86400) + "d";
}

std::string state_text(const json::Value& record) {
  if (table_text(record, "state") == "live") return "live";
  const std::string reason = table_text(record, "reason");
  // Tested before the code and signal, so a killed terminal reads "killed" even if it also has
  // those.
  if (reason == "killed") return "killed";
  const std::string code = table_text(record, "exit_code");
  const std::string signal = table_text(record, "signal");
  if (reason == "exited" && !code.empty()) return "exited " + code;
  if (reason == "exited" && !signal.empty()) return "exited (signal " + signal + ")";
  return reason.empty() ? "finished" : reason;
}

std::string terminal_table(const std::vector<json::Value>& records, int64_t now_ms, const std::string& home) {
  if (records.empty()) return "no terminals\n";
  std::vector<std::vector<std::string>> rows = {
      {"ADDRESS", "NAME", "PROGRAM", "FOLDER", "SIZE", "STATE", "STATUS", "TURN", "LABELS", "AGE"}};
  for (const json::Value& r : records) {
    std::string folder = table_text(r, "cwd");
    // The slash in the prefix test keeps /home/ab from being shortened when home is /home/a. A
    // home of "/" is left out, or the root folder would show as "~".
    if (!home.empty() && home != "/" && (folder == home || folder.starts_with(home + "/")))
      folder = "~" + folder.substr(home.size());
    const json::Value* status = r.find("status");
    const json::Value* created = r.find("created_ms");
    rows.push_back({table_cell(table_text(r, "address")), table_cell(table_text(r, "name")), table_cell(table_program(r)),
                    table_cell(folder), table_text(r, "cols") + "x" + table_text(r, "rows"), state_text(r),
                    table_cell(status ? table_text(*status, "state") : ""), table_cell(table_text(r, "turn")),
                    table_cell(table_labels(r)),
                    created && created->as_i64() ? age_text(now_ms - *created->as_i64()) : "-"});
  }
  return table_render(rows);
}

std::string machine_table(const std::vector<json::Value>& machines) {
  if (machines.empty()) return "no machines\n";
  std::vector<std::vector<std::string>> rows = {{"NAME", "STATE"}};
  for (const json::Value& m : machines) rows.push_back({table_cell(table_text(m, "name")), table_cell(table_text(m, "state"))});
  return table_render(rows);
}

}  // namespace mirvo_core::cli
