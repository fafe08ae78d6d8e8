# Writes the bytes of a compiled translation (IN, a .qm file) as a C++ array (OUT) named
# NAME, so the program carries its translations without a resource file beside it.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\n"
  "extern const unsigned char ${NAME}[];\nextern const unsigned int ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {${bytes}};\n"
  "const unsigned int ${NAME}Size = sizeof(${NAME});\n")
