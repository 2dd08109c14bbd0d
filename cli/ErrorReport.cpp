/*
 * Prints an error either as a JSON object with its keys in a fixed order or as a sentence, in
 * which a negative number such as -2147467259 is followed by 0x80004005.
 */
#include "ErrorReport.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

namespace fa::cli {

void ErrorReport::Write(const ComError& error, bool json, std::ostream& err) {
  if (json) {
    err << nlohmann::ordered_json{{"number", error.Number()},
                                  {"source", error.Source()},
                                  {"description", error.Description()}}
               .dump()
        << '\n';
    return;
  }
  // The prefix, eight digits and the terminator take 11 characters.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(error.Number()));
  err << "Error " << error.Number();
  if (error.Number() < 0) err << " (" << hex << ")";
  err << " from " << error.Source() << ": " << error.Description() << '\n';
}

}  // namespace fa::cli
