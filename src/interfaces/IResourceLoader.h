// The message resource loader ("LumoRESLOADER.Loader"): translated texts of
// one resource file base name in one language.
#pragma once

#include <string>

#include "values/Variant.h"

namespace fa {

class IResourceLoader : public Object {
 public:
  // Names the catalogue family ("qix" for this component's messages).
  virtual void SetResFileBaseName(const std::string& base_name) = 0;
  // The language of later LoadString calls: "EN", "CHT", compared without
  // regard to case.
  virtual void SetLanguageID(const std::string& language_id) = 0;
  // The translation of `text`; `text` itself when the catalogue lacks it.
  // Raises ComError when no catalogue exists for the name and language.
  virtual std::string LoadString(const std::string& text) = 0;
  // Releases the loaded catalogue; a later LoadString loads it again.
  virtual void Unload() = 0;
};

}  // namespace fa
