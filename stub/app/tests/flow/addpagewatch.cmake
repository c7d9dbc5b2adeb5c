# Copies the stub's pages from PAGES_SOURCE to PAGES_OUTPUT and adds the test watch WATCH_SCRIPT
# (as pagewatch.js) to the end of Load.html's body.
file(REMOVE_RECURSE ${PAGES_OUTPUT})
file(COPY ${PAGES_SOURCE}/ DESTINATION ${PAGES_OUTPUT})
file(COPY_FILE ${WATCH_SCRIPT} ${PAGES_OUTPUT}/pagewatch.js)
file(READ ${PAGES_OUTPUT}/Load.html page)
string(FIND "${page}" "</body>" bodyEnd REVERSE)
if(bodyEnd LESS 0)
  message(FATAL_ERROR "${PAGES_SOURCE}/Load.html has no </body> for the test watch")
endif()
string(SUBSTRING "${page}" 0 ${bodyEnd} head)
string(SUBSTRING "${page}" ${bodyEnd} -1 tail)
file(WRITE ${PAGES_OUTPUT}/Load.html "${head}<script src=\"pagewatch.js\"></script>\n${tail}")
