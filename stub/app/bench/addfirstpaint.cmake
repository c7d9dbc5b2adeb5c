# Copies the stub's pages to OUTPUT_DIR and adds to Load.html a script that reports the page's
# first paint: through window.external, closeWindow (the stub's log records it as "ZSClose");
# without it (a plain browser window), by the title "__painted__".
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${OUTPUT_DIR})
file(READ ${OUTPUT_DIR}/Load.html page)
set(report [=[
<script>
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {
  if (typeof window.external === 'object' && typeof window.external.closeWindow === 'function' &&
      typeof window.external.getProperty === 'function') {
    window.external.closeWindow();
  } else {
    document.title = '__painted__';
  }
})));
</script>
</body>]=])
string(REPLACE "</body>" "${report}" page "${page}")
file(WRITE ${OUTPUT_DIR}/Load.html "${page}")
