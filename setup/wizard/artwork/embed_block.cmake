# Writes a C++ source that defines `const unsigned char SYMBOL[]`: the 32-bit little-endian byte
# count of INPUT followed by its bytes. Run as: cmake -DINPUT=.. -DOUTPUT=.. -DSYMBOL=.. -P this
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
math(EXPR b0 "${size} & 255")
math(EXPR b1 "(${size} >> 8) & 255")
math(EXPR b2 "(${size} >> 16) & 255")
math(EXPR b3 "(${size} >> 24) & 255")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "const unsigned char ${SYMBOL}[] = {\n  ${b0}, ${b1}, ${b2}, ${b3},\n  ${bytes}\n};\n")
