#include "components/ResourceLoader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <utility>

#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>

#include "interfaces/ProgIds.h"
#include "values/ComError.h"

// The build defines both for the library; these fallbacks only serve
// compiles outside it.
#ifndef FASTATUS_LOCALE_DIR
#define FASTATUS_LOCALE_DIR "locale"
#endif
#ifndef FASTATUS_INSTALLED_LOCALE_DIR
#define FASTATUS_INSTALLED_LOCALE_DIR "/usr/local/share/fastatus/locale"
#endif

namespace fa {

namespace {

struct Language {
  std::string_view id;           // as callers name it, upper case
  std::string_view locale_name;  // what the generator is asked for
  std::string_view folder;       // catalogue folder under the locale dir
};

constexpr std::array kLanguages = {
    Language{"EN", "en_US.UTF-8", "en"},
    Language{"CHT", "zh_TW.UTF-8", "zh_TW"},
};

std::string ToUpperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  return text;
}

const Language* FindLanguage(std::string_view id) {
  const auto found = std::find_if(kLanguages.begin(), kLanguages.end(),
                                  [id](const Language& language) { return language.id == id; });
  return found == kLanguages.end() ? nullptr : &*found;
}

[[noreturn]] void RaiseNoCatalogue(const std::string& why) {
  throw ComError(kErrFail, progid::kResourceLoader, "No message catalogue: " + why);
}

}  // namespace

std::filesystem::path ResourceLoader::DefaultCatalogueDir() {
  std::error_code ignored;
  const std::filesystem::path build_dir(FASTATUS_LOCALE_DIR);
  return std::filesystem::is_directory(build_dir, ignored)
             ? build_dir
             : std::filesystem::path(FASTATUS_INSTALLED_LOCALE_DIR);
}

ResourceLoader::ResourceLoader(std::filesystem::path catalogue_dir)
    : catalogue_dir_(std::move(catalogue_dir)) {}

void ResourceLoader::SetResFileBaseName(const std::string& base_name) {
  if (base_name != base_name_) {
    base_name_ = base_name;
    Unload();
  }
}

void ResourceLoader::SetLanguageID(const std::string& language_id) {
  std::string normalised = ToUpperAscii(language_id);
  if (normalised != language_id_) {
    language_id_ = std::move(normalised);
    Unload();
  }
}

std::string ResourceLoader::LoadString(const std::string& text) {
  return boost::locale::translate(text).str(Catalogue());
}

void ResourceLoader::Unload() { catalogue_.reset(); }

const std::locale& ResourceLoader::Catalogue() {
  if (!catalogue_) catalogue_ = GenerateCatalogue();
  return *catalogue_;
}

std::locale ResourceLoader::GenerateCatalogue() const {
  if (base_name_.empty()) RaiseNoCatalogue("the resource file base name is not set");
  if (language_id_.empty()) RaiseNoCatalogue("the language is not set");
  const Language* language = FindLanguage(language_id_);
  if (language == nullptr) RaiseNoCatalogue("unknown language '" + language_id_ + "'");

  // Boost.Locale treats a missing file as an empty catalogue; callers must
  // learn that their messages cannot be translated.
  const std::filesystem::path file =
      catalogue_dir_ / std::string(language->folder) / "LC_MESSAGES" / (base_name_ + ".mo");
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(file, ignored)) {
    RaiseNoCatalogue("'" + file.string() + "' does not exist");
  }

  // A generator per load: generators are not safe to share across threads,
  // and a load happens only after a change of name or language.
  boost::locale::generator generator;
  generator.categories(boost::locale::message_facet | boost::locale::information_facet);
  generator.add_messages_path(catalogue_dir_.string());
  generator.add_messages_domain(base_name_);
  return generator(std::string(language->locale_name));
}

}  // namespace fa
