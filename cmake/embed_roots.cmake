# cmake -DINPUT=bundle.pem -DOUTPUT=file.cpp -P embed_roots.cmake
# Writes the bundle as a byte array behind halvex::http::builtin_trusted_roots().
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}.\n#include \"http/trusted_roots.hpp\"\n\nnamespace halvex::http {\nnamespace {\nconst unsigned char roots[] = {\n${bytes}};\n}  // namespace\n\nstd::string_view builtin_trusted_roots() { return {reinterpret_cast<const char*>(roots), sizeof roots}; }\n\n}  // namespace halvex::http\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
