// Test watch added to the product's pages: records under HKCU\SOFTWARE\StubTest\Flow the page
// shown ("page", and every page in order in "pages"), the id of the focused control ("focus")
// and how often focus moved ("focusMoves"), so that a test can drive the pages by keyboard and
// see where it is. It only reports; it never acts on the pages.
(() => {
  const stub = window.external;
  const KEY = 'HKEY_CURRENT_USER\\SOFTWARE\\StubTest\\Flow';
  const put = (name, value) => stub.setDataToReg(KEY, name, String(value), true);
  const shown = [];
  let focusMoves = 0;

  function recordPage(name) {
    if (!name || shown[shown.length - 1] === name) return;
    shown.push(name);
    put('pages', shown.join(','));
    put('page', name);
  }
  function recordFocus() {
    const element = document.activeElement;
    put('focus', (element && element !== document.body && element.id) || '');
    put('focusMoves', ++focusMoves);
  }

  document.addEventListener('stubpage', (event) => recordPage(event.detail));
  document.addEventListener('focusin', recordFocus);
  document.addEventListener('focusout', () => setTimeout(() => {
    if (!document.activeElement || document.activeElement === document.body) recordFocus();
  }, 0));
  recordPage(document.documentElement.dataset.page);
})();
