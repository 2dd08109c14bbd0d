# Writes the browser page's files (FILES, paths separated by commas) into
# one source file OUT as byte arrays, with the table that WebAssets::Files()
# answers, so that the program serves the page without reading any file at
# run time. Bytes rather than string literals: a file may hold any byte, and
# no compiler limit on the length of a literal applies.
string(REPLACE "," ";" FILES "${FILES}")
set(content "// Generated from web/ by cmake/EmbedWeb.cmake; do not edit.\n")
string(APPEND content "#include \"server/WebAssets.h\"\n\nnamespace fa {\n\nnamespace {\n\n")
set(entries "")
set(index 0)
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated lines short.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  # A last zero byte, not counted in the size, so that an empty file still
  # makes an array.
  string(APPEND content "// ${name}\nconstexpr unsigned char kFile${index}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND entries "    {\"/${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND content "constexpr WebAssets::File kFiles[] = {\n${entries}};\n\n}  // namespace\n\n")
string(APPEND content "std::span<const WebAssets::File> WebAssets::Files() { return kFiles; }\n\n")
string(APPEND content "}  // namespace fa\n")
file(WRITE ${OUT}.tmp "${content}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
