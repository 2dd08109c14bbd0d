// The message resource loader: gettext catalogues (<base name>.mo) read
// through Boost.Locale, one catalogue family in one language at a time.
#pragma once

#include <filesystem>
#include <locale>
#include <optional>
#include <string>

#include "interfaces/IResourceLoader.h"

namespace fa {

// Not safe for concurrent use of one object; separate objects may be used on
// separate threads at once, since each builds its own Boost.Locale generator.
class ResourceLoader : public IResourceLoader {
 public:
  // The build tree's catalogue folder when it exists (so tests and
  // uninstalled builds see freshly compiled catalogues), else the installed
  // one.
  [[nodiscard]] static std::filesystem::path DefaultCatalogueDir();

  // `catalogue_dir` holds <folder>/LC_MESSAGES/<base name>.mo, the folder
  // being "en" for EN and "zh_TW" for CHT.
  explicit ResourceLoader(std::filesystem::path catalogue_dir = DefaultCatalogueDir());

  void SetResFileBaseName(const std::string& base_name) override;
  void SetLanguageID(const std::string& language_id) override;
  // Raises ComError (kErrFail, source "LumoRESLOADER.Loader") when the
  // base name is empty, the language is unset or unknown, or the catalogue
  // file is missing.
  std::string LoadString(const std::string& text) override;
  void Unload() override;

 private:
  // The catalogue locale, generated on first use after a change of name or
  // language.
  const std::locale& Catalogue();
  [[nodiscard]] std::locale GenerateCatalogue() const;

  const std::filesystem::path catalogue_dir_;
  std::string base_name_;
  std::string language_id_;  // upper case
  std::optional<std::locale> catalogue_;
};

}  // namespace fa
