# Copies the stub's pages to OUTPUT_DIR and adds CHECK_SCRIPT (pagecheck.js) to Load.html.
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${OUTPUT_DIR})
file(COPY ${CHECK_SCRIPT} DESTINATION ${OUTPUT_DIR})
file(READ ${OUTPUT_DIR}/Load.html page)
# First of all scripts, so that it sees their errors too.
string(REPLACE "<head>" "<head>\n<script src=\"pagecheck.js\"></script>" page "${page}")
file(WRITE ${OUTPUT_DIR}/Load.html "${page}")
