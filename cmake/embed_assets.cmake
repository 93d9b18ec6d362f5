# Turns every file under ASSET_DIR into a byte array of one generated C++ file (OUTPUT), with
# a table that looks them up by file name. Run with `cmake -P` at build time.
file(GLOB asset_files RELATIVE ${ASSET_DIR} ${ASSET_DIR}/*)
list(SORT asset_files)
set(arrays "")
set(table "")
set(index 0)
foreach(name ${asset_files})
  if(IS_DIRECTORY ${ASSET_DIR}/${name})
    continue()
  endif()
  file(READ ${ASSET_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One line per 24 bytes keeps the file readable for compilers and diff tools.
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "alignas(16) const unsigned char asset_${index}[${size} + 1] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${name}\", {asset_${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from src/web/assets by cmake/embed_assets.cmake; do not edit.\n"
  "#include \"web/assets.hpp\"\n\n"
  "namespace vrr::web {\nnamespace {\n${arrays}}  // namespace\n\n"
  "const std::vector<EmbeddedAsset>& embedded_assets() {\n"
  "  static const std::vector<EmbeddedAsset> table{\n${table}  };\n"
  "  return table;\n}\n\n}  // namespace vrr::web\n")
# Rewriting an unchanged file would rebuild the library for nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
