# Copies the stub's pages to OUTPUT_DIR with preview.js (from PREVIEW_SCRIPT) beside them, and
# has Load.html run it after its own scripts: the screenshot variant of the pages.
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${OUTPUT_DIR})
file(COPY ${PREVIEW_SCRIPT} DESTINATION ${OUTPUT_DIR})
file(READ ${OUTPUT_DIR}/Load.html page)
string(FIND "${page}" "</body>" body_end REVERSE)
if(body_end EQUAL -1)
  message(FATAL_ERROR "Load.html has no </body>: the preview script has no place")
endif()
string(SUBSTRING "${page}" 0 ${body_end} head)
string(SUBSTRING "${page}" ${body_end} -1 tail)
file(WRITE ${OUTPUT_DIR}/Load.html "${head}<script src=\"preview.js\"></script>\n${tail}")
