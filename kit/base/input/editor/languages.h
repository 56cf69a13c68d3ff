// The application's languages: one registry (`Languages`, an application global) of named
// configurations and the provider that answers for every other name, and the per-editor handle
// (`EditorLanguage`) that knows its editor's language name, finds its configuration and keeps the
// syntax-context source it was given.
//
// The application registers no configuration and installs only `DefaultLanguages`, so every
// editor uses `LanguageConfig::defaults()` and reports syntax context 0; an embedding that knows
// languages registers configurations or replaces the provider. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/editor/language_config.h"
#include "zoda/base/shared_string.h"
#include "zoda/fwd.h"

namespace dedo_rive::input {

class Rope;

// Tells where an offset of an editor's text lies (code, string, comment, ...).
class SyntaxContextProvider {
 public:
  virtual ~SyntaxContextProvider() = default;
  virtual SyntaxContext context_at(const Rope& text, size_t offset) const = 0;
};

// Answers for language names nobody registered. Its operations must not change the settings and
// must not call back into the editor asking.
class LanguageProvider {
 public:
  virtual ~LanguageProvider() = default;
  // The name as names are compared: lower-cased (full Unicode lower-casing).
  virtual zoda::SharedString language_name(std::string_view name) const;
  // The configuration for a name `language_name` gave.
  virtual std::shared_ptr<const LanguageConfig> config(std::string_view normalized) const = 0;
  // The syntax-context source for a normalised name; none by default.
  virtual std::shared_ptr<const SyntaxContextProvider> syntax_context_provider(std::string_view normalized) const;
};

// The provider the application installs: the default configuration for every name.
class DefaultLanguages final : public LanguageProvider {
 public:
  DefaultLanguages() : config_(std::make_shared<const LanguageConfig>(LanguageConfig::defaults())) {}
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override { return config_; }

 private:
  std::shared_ptr<const LanguageConfig> config_;
};

struct LanguageSettings {
  struct Registered {
    zoda::SharedString name;
    std::shared_ptr<const LanguageConfig> config;
  };
  std::vector<Registered> registered;  // later entries shadow earlier ones of the same name
  std::shared_ptr<const LanguageProvider> provider = std::make_shared<const DefaultLanguages>();
};

// The settings behind a shared handle, borrowed for one lookup at a time: reading while someone
// writes (or writing while anyone borrows) is a programming error (fatal).
class LanguageSettingsCell {
 public:
  LanguageSettingsCell() = default;
  explicit LanguageSettingsCell(LanguageSettings settings) : value_(std::move(settings)) {}
  LanguageSettingsCell(const LanguageSettingsCell&) = delete;
  LanguageSettingsCell& operator=(const LanguageSettingsCell&) = delete;

  class Ref {
   public:
    explicit Ref(const LanguageSettingsCell& cell);
    ~Ref() { --cell_.readers_; }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    const LanguageSettings& operator*() const { return cell_.value_; }
    const LanguageSettings* operator->() const { return &cell_.value_; }

   private:
    const LanguageSettingsCell& cell_;
  };
  class RefMut {
   public:
    explicit RefMut(LanguageSettingsCell& cell);
    ~RefMut() { cell_.writing_ = false; }
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    LanguageSettings& operator*() const { return cell_.value_; }
    LanguageSettings* operator->() const { return &cell_.value_; }

   private:
    LanguageSettingsCell& cell_;
  };
  Ref borrow() const { return Ref(*this); }
  RefMut borrow_mut() { return RefMut(*this); }

 private:
  LanguageSettings value_;
  mutable size_t readers_ = 0;
  bool writing_ = false;
};

using LanguageSettingsHandle = std::shared_ptr<LanguageSettingsCell>;

// The application global holding the settings.
struct Languages {
  LanguageSettingsHandle settings;

  // The application's settings, created with their defaults on first use.
  static LanguageSettingsHandle global(zoda::App& app);
};

// What an editor's language was last resolved to: the provider asked (compared by identity) and
// the syntax-context source it gave.
struct LanguageSyntax {
  std::shared_ptr<const LanguageProvider> provider;
  std::shared_ptr<const SyntaxContextProvider> context_provider;
};

// One editor's language.
class EditorLanguage {
 public:
  // Settings of its own (the defaults); editors take the application's through the other form.
  EditorLanguage();
  explicit EditorLanguage(LanguageSettingsHandle settings);

  const zoda::SharedString& name() const { return name_; }
  const LanguageSettingsHandle& settings() const { return settings_; }

  // The configuration for the name: the last registration whose normalised name matches, else
  // the provider's.
  std::shared_ptr<const LanguageConfig> config() const;
  // The syntax context at the offset; 0 without a source. The source is asked of the provider
  // once per name and provider.
  SyntaxContext context_at(const Rope& text, size_t offset) const;
  // A new name; the next `context_at` asks the provider again.
  void set_name(zoda::SharedString name);

 private:
  struct SyntaxCell {
    std::optional<LanguageSyntax> value;
    bool borrowed = false;
  };
  zoda::SharedString name_;
  LanguageSettingsHandle settings_;
  std::shared_ptr<SyntaxCell> syntax_ = std::make_shared<SyntaxCell>();
};

}  // namespace dedo_rive::input
