#include "data/RowToDictionary.h"

#include <algorithm>

namespace fa {

std::shared_ptr<PropertyDictionary> RowToDictionary(const Recordset& recordset) {
  auto dictionary = PropertyDictionary::Create();
  if (recordset.Bof() && recordset.Eof()) return dictionary;
  const Fields fields = recordset.GetFields();
  dictionary->Reserve(fields.Count());
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    const Field field = fields.Item(i);
    const Variant& value = field.Value();
    if (value.IsText()) {
      std::string text = value.Text();
      text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      dictionary->SetValue(field.Name(), Variant(std::move(text)));
    } else {
      dictionary->SetValue(field.Name(), value);
    }
  }
  return dictionary;
}

}  // namespace fa
