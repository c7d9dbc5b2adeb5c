# Writes SOURCE (a script) into OUTPUT as the C++ string constant NAME in namespace NAMESPACE.
file(READ ${SOURCE} text)
string(FIND "${text}" ")BRIDGEJS\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} contains the raw string's closing delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from ${SOURCE}; do not edit.\n"
  "namespace ${NAMESPACE} {\nextern const char* const ${NAME};\n"
  "const char* const ${NAME} = R\"BRIDGEJS(${text})BRIDGEJS\";\n}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
