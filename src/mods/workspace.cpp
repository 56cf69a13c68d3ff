#include "src/mods/workspace.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "src/mods/app_dir.h"
#include "src/mods/home_files.h"
#include "src/mods/install.h"

namespace mirvo_app::mods {

namespace {

// A CLAUDE.md that says nothing but "read AGENTS.md" is the application's own, from before.
constexpr std::string_view workspace_claude_pointer = "@AGENTS.md\n";

std::atomic<ElementDeclarations> workspace_element_declarations{nullptr};

}  // namespace

std::string agents_manual(std::string_view guide) {
  std::string text = "# Mirvo app\n\n<!-- Written by the Mirvo app on every start. Edits here are overwritten. -->\n\n";
  text += guide;
  return text;
}

std::string manual_body(std::string_view gallery) {
  std::string text(shipped_manual().front().bytes);
  const std::string_view marker = "@GALLERY@";
  const std::string paragraph =
      gallery.empty()
          ? "This build of Mirvo names no gallery of shared layouts and mods. Take them only from where the person "
            "tells you to."
          : "People share layouts and mods at " + std::string(gallery) +
                ". Each comes as a folder (a mod) or a file (a layout) with a note on what it needs.";
  if (size_t at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), paragraph);
  return text;
}

std::string_view mirvo_declarations() { return shipped_types().front().bytes; }

void set_element_declarations(ElementDeclarations make) { workspace_element_declarations = make; }

std::expected<void, persist::IoError> write_workspace(std::string_view guide, std::span<const ShippedFile> mods,
                                                      std::span<const ShippedFile> frame_files) {
  const std::string home = app_dir();
  // What an earlier start that was killed while writing left behind goes first: a stray file in a
  // shipped mod's folder would count as the person's edit.
  std::vector<std::string_view> names;
  for (const ShippedFile& file : mods)
    if (std::string_view name = file.path.substr(0, file.path.find('/')); names.empty() || names.back() != name)
      names.push_back(name);
  remove_stale_temporaries(home, names);

  // A file that finds no room is passed over, so that what fits is still written; the rest is
  // counted and written by a later start. Any other failure ends the sequence.
  if (auto made = create_folders(home + "/mods"); !made) return made;
  auto stops = [](const std::expected<void, persist::IoError>& written) {
    return !written && ends_writing(written.error());
  };
  if (auto written = write_if_changed(home + "/AGENTS.md", agents_manual(guide)); stops(written)) return written;
  const std::string claude = home + "/CLAUDE.md";
  if (auto text = persist::read_file(claude, workspace_claude_pointer.size()); text && *text == workspace_claude_pointer)
    ::unlink(claude.c_str());
  if (auto written = write_if_changed(home + "/mirvo.d.ts", mirvo_declarations()); stops(written)) return written;
  if (ElementDeclarations make = workspace_element_declarations.load())
    if (auto written = write_if_changed(home + "/zoda-deck.d.ts", make()); stops(written)) return written;

  const std::string frame = home + "/frame";
  (void)remove_tree(frame);
  for (const ShippedFile& file : frame_files)
    if (auto written = write_shipped_file(frame + "/" + std::string(file.path), file.bytes); stops(written))
      return written;
  if (auto synced = sync_defaults(home + "/mods", home + "/installed.json", mods); !synced) return synced;
  if (std::optional<std::string> full = home_full(home)) return std::unexpected(persist::IoError{ENOSPC, *full});
  return {};
}

}  // namespace mirvo_app::mods
