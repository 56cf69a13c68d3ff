/*
 * Finds the configuration and syntax context for an editor's language name through a provider kept
 * in a settings cell that several editors can share. The cell counts its readers and admits a
 * writer only when nobody else holds it; breaking that is fatal. The context provider is looked up
 * on first use and cached until the name or the settings' provider changes.
 */
#include "kit/base/input/editor/languages.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

#include "kit/base/input/base/rope.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"

namespace dedo_rive::input {

zoda::SharedString LanguageProvider::language_name(std::string_view name) const {
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string lower;
  if (ascii) {
    lower.assign(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(lower);
  }
  return zoda::SharedString(lower);
}

std::shared_ptr<const SyntaxContextProvider> LanguageProvider::syntax_context_provider(std::string_view) const {
  return nullptr;
}

// Readers may overlap, since each only raises the count; a writer is refused while the count is
// above 0.
LanguageSettingsCell::Ref::Ref(const LanguageSettingsCell& cell) : cell_(cell) {
  if (cell_.writing_) zoda::fatal("language settings borrowed while being changed");
  ++cell_.readers_;
}

LanguageSettingsCell::RefMut::RefMut(LanguageSettingsCell& cell) : cell_(cell) {
  if (cell_.writing_ || cell_.readers_ > 0) zoda::fatal("language settings changed while borrowed");
  cell_.writing_ = true;
}

LanguageSettingsHandle Languages::global(zoda::App& app) {
  if (const Languages* languages = app.try_global<Languages>()) return languages->settings;
  Languages languages{std::make_shared<LanguageSettingsCell>()};
  // Taken before the move below, which leaves the local object without its settings; the returned
  // handle and the stored global then share one cell.
  LanguageSettingsHandle handle = languages.settings;
  app.set_global(std::move(languages));
  return handle;
}

EditorLanguage::EditorLanguage() : settings_(std::make_shared<LanguageSettingsCell>()) {}

EditorLanguage::EditorLanguage(LanguageSettingsHandle settings)
    : settings_(settings ? std::move(settings) : std::make_shared<LanguageSettingsCell>()) {}

std::shared_ptr<const LanguageConfig> EditorLanguage::config() const {
  // Copies the handle out of a short borrow, so the provider stays alive even if the settings are
  // given another one later.
  std::shared_ptr<const LanguageProvider> provider = settings_->borrow()->provider;
  const zoda::SharedString key = provider->language_name(name_.view());
  {
    const LanguageSettingsCell::Ref settings = settings_->borrow();
    // Walks backwards so that the last registration of a name wins. Both names go through the
    // provider's normalisation, so spellings it treats as equal match. The borrow lasts through
    // these calls, so language_name must not change the settings.
    for (auto it = settings->registered.rbegin(); it != settings->registered.rend(); ++it) {
      if (provider->language_name(it->name.view()) == key) return it->config;
    }
  }
  return provider->config(key.view());
}

SyntaxContext EditorLanguage::context_at(const Rope& text, size_t offset) const {
  std::shared_ptr<const LanguageProvider> provider = settings_->borrow()->provider;
  // Hold the cell for the call: a new name replaces it meanwhile only through a misbehaving
  // provider, which the borrow catches.
  std::shared_ptr<SyntaxCell> cell = syntax_;
  if (cell->borrowed) zoda::fatal("language syntax cache borrowed twice");
  cell->borrowed = true;
  // A provider swapped in the settings is noticed here by comparing handles. An answer of no
  // context provider is cached as well, so it is not asked for again at every offset, and each
  // offset then counts as code.
  if (!cell->value || cell->value->provider != provider) {
    const zoda::SharedString key = provider->language_name(name_.view());
    cell->value = LanguageSyntax{provider, provider->syntax_context_provider(key.view())};
  }
  const SyntaxContext context = cell->value->context_provider ? cell->value->context_provider->context_at(text, offset)
                                                              : kSyntaxCode;
  cell->borrowed = false;
  return context;
}

void EditorLanguage::set_name(zoda::SharedString name) {
  name_ = std::move(name);
  // A fresh cell instead of a cleared one: a context_at call still running keeps its own cell and
  // can reset the flag there, while the next call looks up the new name.
  syntax_ = std::make_shared<SyntaxCell>();
}

}  // namespace dedo_rive::input
