# Writes the schema scripts of every database product into one header as raw
# string literals, so that the program carries them.
set(products sqlite postgresql sqlserver)
set(content "// Generated from sql/; do not edit.\n#pragma once\n\nnamespace fa::schema {\n\n")
foreach(product ${products})
  file(READ ${SQL_DIR}/${product}/schema.sql text)
  string(APPEND content "inline constexpr const char* k_${product} = R\"__sql__(${text})__sql__\";\n\n")
endforeach()
string(APPEND content "}  // namespace fa::schema\n")
file(WRITE ${OUT}.tmp "${content}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
