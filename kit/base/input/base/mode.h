// The three kinds of text field and what differs between them at run time: the mode markers with
// their hooks and extra data, and the layout mode (plain rows, rows that grow with the text, or
// the code editor with its language, highlighter and remembered auto-closed pairs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/base/input/editor/decorations.h"
#include "kit/base/input/editor/diagnostics.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/base/input/editor/indent.h"
#include "kit/base/input/editor/languages.h"
#include "kit/base/input/editor/lsp/completions.h"
#include "kit/base/input/editor/lsp/definitions.h"
#include "kit/base/input/editor/lsp/document_features.h"
#include "kit/base/input/editor/lsp/language_features.h"
#include "kit/base/input/editor/lsp/providers.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

// Mode markers: a single-line field, a multi-line text area, a code editor.
struct InputMode {};
struct TextareaMode {};
struct EditorMode {};

// Per-mode extra data. Only the code editor carries any; it is filled by the language services.
struct NoExtras {};
struct EditorExtras {
  lsp::Lsp lsp;  // the installed language services; none in this application
  float hover_popover_width = 320.0f;
  // Restyled ranges, and ranges drawn with a shape; nothing in the application adds any.
  DecorationCollections<TextDecoration> text_decorations;
  DecorationCollections<RangeDecoration> range_decorations;
  InlineCompletion inline_completion;
  ContextMenuContent menus;
  std::optional<HoverPopoverState> hover_popover;
  HoverDefinition hover_definition;
  std::optional<zoda::Task<void>> menu_task;  // the pending completion or code-action request

  // Both decoration sets follow the replacement of `range` by `inserted_len` bytes.
  void adjust_annotations(zoda::IndexRange range, size_t inserted_len);
};

// Per-mode hooks the generic state calls. Empty for every marker until the code editor's language
// services arrive; `editing_syntax_context` answers 0.
template <class M>
struct InputModeKind {
  using Extras = NoExtras;
  static constexpr bool single_line = false;
  static constexpr bool code_editor = false;
  static constexpr bool searchable_by_default = false;

  template <class State, class... Rest>
  static void on_text_typed(State&, Rest&&...) {}
  template <class State>
  static void drive_highlighter(State&, const InputEdit&, zoda::Window&, zoda::App&) {}
  template <class State>
  static void hide_context_menu(State&) {}
  template <class State>
  static void adjust_annotations(State&, zoda::IndexRange, size_t) {}
  template <class State>
  static uint8_t editing_syntax_context(const State&, size_t) {
    return 0;
  }
  template <class State>
  static void clear_inline_completion(State&) {}
  template <class State>
  static void reset_language_features(State&) {}
  template <class State, class... Rest>
  static void refresh_language_features(State&, Rest&&...) {}

  // The language services' share of the pointer: definition links under a press, the definition
  // and hover popover under the pointer. Nothing happens without a provider.
  template <class State, class... Rest>
  static bool handle_click_hover_definition(State&, Rest&&...) {
    return false;
  }
  template <class State, class... Rest>
  static void handle_hover_definition(State&, Rest&&...) {}
  template <class State, class... Rest>
  static void handle_mouse_move(State&, Rest&&...) {}
  // Clears the hovered definition and drops the hover popover with its pending request; whether
  // either was shown.
  template <class State>
  static bool clear_hover(State&) {
    return false;
  }
  // A completion or code-action menu is open (it holds the focus while it is).
  template <class State>
  static bool menus_open(const State&) {
    return false;
  }
  template <class State>
  static bool has_definition_provider(const State&) {
    return false;
  }
  template <class State>
  static bool has_code_action_provider(const State&) {
    return false;
  }
};

template <>
struct InputModeKind<InputMode> : InputModeKind<void> {
  static constexpr bool single_line = true;
};

template <>
struct InputModeKind<EditorMode> : InputModeKind<void> {
  using Extras = EditorExtras;
  static constexpr bool code_editor = true;
  static constexpr bool searchable_by_default = true;

  // Tells the editor's highlighter, when there is one, of a single edit and the text after it.
  template <class State>
  static void drive_highlighter(State& state, const InputEdit& edit, zoda::Window& window, zoda::App& cx);
  template <class State>
  static void adjust_annotations(State& state, zoda::IndexRange range, size_t inserted_len) {
    state.extras.adjust_annotations(range, inserted_len);
  }
  // Typed text may ask for completions, and always asks for the inline suggestion anew.
  template <class State>
  static void on_text_typed(State& state, zoda::IndexRange replaced, std::string_view typed, zoda::Window& window,
                            typename State::Context& cx) {
    completions::handle_completion_trigger(state, replaced, typed, window, cx);
  }
  template <class State>
  static void refresh_language_features(State& state, zoda::Window& window, typename State::Context& cx) {
    document_features::refresh_language_features(state, window, cx);
  }
  template <class State, class Event>
  static bool handle_click_hover_definition(State& state, const Event& event, size_t offset, zoda::Window& window,
                                            typename State::Context& cx) {
    return definitions::handle_click_hover_definition(state, event, offset, window, cx);
  }
  template <class State>
  static void handle_hover_definition(State& state, size_t offset, zoda::Window& window,
                                      typename State::Context& cx) {
    definitions::handle_hover_definition(state, offset, window, cx);
  }
  template <class State, class Event>
  static void handle_mouse_move(State& state, size_t offset, const Event& event, zoda::Window& window,
                                typename State::Context& cx) {
    definitions::handle_mouse_move(state, offset, event, window, cx);
  }
  template <class State>
  static bool has_definition_provider(const State& state) {
    return state.extras.lsp.definition_provider != nullptr;
  }
  template <class State>
  static bool has_code_action_provider(const State& state) {
    return !state.extras.lsp.code_action_providers.empty();
  }
  // Closes both menus and cancels their pending request; the query and the items stay.
  template <class State>
  static void hide_context_menu(State& state) {
    state.extras.menus.completions_open = false;
    state.extras.menus.code_action_menu.open = false;
    state.extras.menu_task.reset();
  }
  // Cancels the inline-completion request and drops the shown suggestion.
  template <class State>
  static void clear_inline_completion(State& state) {
    state.extras.inline_completion.task.reset();
    state.extras.inline_completion.item.reset();
  }
  // The language's syntax context in the code-editor layout; 0 otherwise.
  template <class State>
  static uint8_t editing_syntax_context(const State& state, size_t offset);
  // The whole value was replaced: the document's colours and tokens describe the old one. No
  // redraw; the menus, the inline completion and the hover stay.
  template <class State>
  static void reset_language_features(State& state) {
    state.extras.lsp.reset();
  }
  template <class State>
  static bool menus_open(const State& state) {
    return state.extras.menus.any_open();
  }
  // Drops the hover popover and the hovered definition, cancelling a pending hover request;
  // whether either was shown.
  template <class State>
  static bool clear_hover(State& state) {
    const bool shown = state.extras.hover_popover || !state.extras.hover_definition.locations->empty();
    state.extras.hover_popover.reset();
    state.extras.hover_definition.clear();
    state.extras.lsp.hover_task.reset();
    return shown;
  }
};

// A pair the editor closed by itself: the opener's and the closer's byte ranges.
struct AutoClosedPair {
  size_t open_start = 0;
  size_t open_end = 0;
  size_t close_start = 0;
  size_t close_end = 0;
  friend bool operator==(const AutoClosedPair&, const AutoClosedPair&) = default;
};

struct AutoClosedPairs {
  std::vector<AutoClosedPair> entries;

  // Some entry's closer starts `index` bytes before `offset` and is `length` bytes long.
  bool contains_closer(size_t offset, size_t index, size_t length) const;
  friend bool operator==(const AutoClosedPairs&, const AutoClosedPairs&) = default;
};

// The editor's highlighter slot. Borrowed by one operation at a time; a nested borrow is a
// programming error (fatal).
class HighlighterCell {
 public:
  class Borrow {
   public:
    explicit Borrow(HighlighterCell& cell);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    std::unique_ptr<InputHighlighter>& operator*() const { return cell_.value_; }
    std::unique_ptr<InputHighlighter>* operator->() const { return &cell_.value_; }

   private:
    HighlighterCell& cell_;
  };
  Borrow borrow_mut() { return Borrow(*this); }
  bool has_value() const { return value_ != nullptr; }

 private:
  std::unique_ptr<InputHighlighter> value_;
  bool borrowed_ = false;
};

// Makes a highlighter in the cell when it is empty and a factory is given; whether one exists. A
// new highlighter redraws `owner` (the text state) when its late styles are ready.
bool ensure_highlighter(HighlighterCell& cell, const HighlighterFactory& factory, std::string_view language,
                        zoda::EntityId owner = {});

// The highlighter's description of one replacement of `range` in `old_text` that produced
// `new_text` (`inserted_len` bytes inserted at the range's start).
InputEdit replacement_input_edit(const Rope& old_text, const Rope& new_text, zoda::IndexRange range,
                                 size_t inserted_len);

// Rows of a field that shows a fixed number of them.
struct PlainRows {
  uint32_t rows = 1;
  TabSize tab_size;
};

// Rows that follow the wrapped text between two bounds.
struct AutoGrowRows {
  uint32_t rows = 1;
  uint32_t min_rows = 1;
  uint32_t max_rows = 1;
};

struct CodeEditorLayout {
  AutoClosedPairs auto_closed_pairs;
  TabSize tab_size;
  EditorLanguage language;
  std::shared_ptr<HighlighterCell> highlighter = std::make_shared<HighlighterCell>();
  zoda::EntityId owner;  // the text state, which draws again when late highlights are ready
  uint32_t rows = 2;
  HighlighterFactory highlighter_factory;
  DiagnosticSet diagnostics{Rope()};  // emptied by every change of the text
  bool line_number = true;
  bool indent_guides = true;
  bool folding = true;
  bool auto_pairs = true;
  bool auto_indent = true;
};

// One replacement as the highlighter is told of it.
struct HighlightUpdate {
  zoda::IndexRange range;
  const Rope* old_text = nullptr;
  const Rope* new_text = nullptr;
  size_t inserted_len = 0;
  bool text_changed = true;
};

class LayoutMode {
 public:
  using Kind = std::variant<PlainRows, AutoGrowRows, CodeEditorLayout>;

  LayoutMode() = default;
  explicit LayoutMode(Kind kind) : kind_(std::move(kind)) {}
  static LayoutMode code_editor(EditorLanguage language);

  const Kind& kind() const { return kind_; }
  Kind& kind_mut() { return kind_; }
  const PlainRows* plain() const { return std::get_if<PlainRows>(&kind_); }
  const AutoGrowRows* auto_grow() const { return std::get_if<AutoGrowRows>(&kind_); }
  const CodeEditorLayout* editor() const { return std::get_if<CodeEditorLayout>(&kind_); }
  CodeEditorLayout* editor_mut() { return std::get_if<CodeEditorLayout>(&kind_); }
  bool is_code_editor() const { return editor() != nullptr; }
  uint32_t rows() const;
  // The code editor's language configuration; none in the other layouts.
  std::shared_ptr<const LanguageConfig> language_config() const;

  // n clamped to [min, max]; a `max` below `min` gives `max` (no setter leaves one).
  static uint32_t clamp_rows(size_t n, uint32_t min_rows, uint32_t max_rows);
  // Auto-grow: `rows` follows the wrapped row count; otherwise nothing.
  void update_auto_grow(size_t wrap_rows);
  // Code editor: makes the highlighter if needed and, when `feed` is set, tells it of the edit.
  // Without `text_changed` an existing highlighter is left alone.
  void update_highlighter(const HighlightUpdate& update, bool feed, zoda::Window& window, zoda::App& cx);
  // Code editor: the new factory, and the cell emptied; otherwise the factory is dropped.
  void set_highlighter_factory(HighlighterFactory factory);
  // Code editor: the highlighter is dropped (the factory makes a new one at the next refresh).
  void reset_highlighter();
  void track_auto_closed_pair(zoda::IndexRange opener, zoda::IndexRange closer);
  // Shifts or drops the remembered pairs after `range` was replaced by `inserted_len` bytes.
  void adjust_auto_closed_pair(zoda::IndexRange range, size_t inserted_len);
  // The remembered pairs of the code editor; empty in the other layouts.
  AutoClosedPairs auto_closed_pairs() const;
  void set_auto_closed_pairs(AutoClosedPairs pairs);

 private:
  Kind kind_;
};

template <class State>
void InputModeKind<EditorMode>::drive_highlighter(State& state, const InputEdit& edit, zoda::Window& window,
                                                  zoda::App& cx) {
  const CodeEditorLayout* editor = state.layout_mode.editor();
  if (!editor) return;
  // Hold the cell for the call: the highlighter's own callers may swap it meanwhile.
  std::shared_ptr<HighlighterCell> cell = editor->highlighter;
  HighlighterCell::Borrow slot = cell->borrow_mut();
  if (*slot) (*slot)->update(edit, state.text, editor->folding, window, cx);
}

template <class State>
uint8_t InputModeKind<EditorMode>::editing_syntax_context(const State& state, size_t offset) {
  const CodeEditorLayout* editor = state.layout_mode.editor();
  return editor ? editor->language.context_at(state.text, offset) : 0;
}

}  // namespace dedo_rive::input
