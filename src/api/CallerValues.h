// The caller's values and errors (include/fastatus/) made from the
// component's own and back.
#pragma once

#include <fastatus/Error.h>
#include <fastatus/Row.h>
#include <fastatus/Value.h>

#include <type_traits>

#include "ado/Recordset.h"
#include "interfaces/PropertyDictionary.h"
#include "values/ComError.h"
#include "values/Variant.h"

namespace fastatus {

class CallerValues {
 public:
  static Value ValueOf(const fa::Variant& variant);
  static fa::Variant VariantOf(const Value& value);
  static Row RowOf(const fa::PropertyDictionary& dictionary);
  // The current row of `recordset`.
  static Row RowOf(const fa::Recordset& recordset);
  static fa::PropertyDictionary DictionaryOf(const Row& row);
  static Error ErrorOf(const fa::ComError& error);

  // Runs `work`, raising the component's errors as the caller's.
  template <typename Work>
  static auto Translating(Work&& work) {
    try {
      return work();
    } catch (const fa::ComError& error) {
      throw ErrorOf(error);
    }
  }
};

}  // namespace fastatus
