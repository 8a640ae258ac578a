# cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P embed_text.cmake
# Turns a file into a C++ byte array, so scripts stay in their own files.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <string_view>\nnamespace corvane::framework::detail {\nstatic const unsigned char ${NAME}_bytes[] = {${bytes}};\nextern const std::string_view ${NAME}(reinterpret_cast<const char*>(${NAME}_bytes), sizeof ${NAME}_bytes);\n}\n")
