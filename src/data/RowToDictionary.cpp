/*
 * Copies the recordset's current row into a new dictionary, pairing each value with the field at
 * the same index.
 */
#include "data/RowToDictionary.h"

#include <algorithm>

namespace fa {

std::shared_ptr<PropertyDictionary> RowToDictionary(const Recordset& recordset) {
  auto dictionary = PropertyDictionary::Create();
  // Both ends at once means no rows, so there is no current row to read.
  if (recordset.Bof() && recordset.Eof()) return dictionary;
  const Fields fields = recordset.GetFields();
  const std::span<const Variant> values = recordset.CurrentRow();
  dictionary->Reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Variant& value = values[i];
    const std::string& name = fields.Item(i).Name();
    if (value.IsText()) {
      std::string text = value.Text();
      // remove only shifts the kept characters forward and erase cuts the leftover tail: "a\r\nb"
      // ends as "ab".
      text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      dictionary->SetValue(name, Variant(std::move(text)));
    } else {
      dictionary->SetValue(name, value);
    }
  }
  return dictionary;
}

}  // namespace fa
