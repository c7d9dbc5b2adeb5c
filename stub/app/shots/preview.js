// The screenshot variant's script: shows one page of the flow with StubPages.preview, as the
// screenshot script asks under HKCU\SOFTWARE\StubShots, and tells it when the page is painted.
//
// Instructions: page (a page name), lang ("en" or "zh-CN").
// Answers: shown (the page name, once it is painted; "error: ..." when it cannot be shown).
// The window closes when the screenshot script writes "taken", or after a minute.
(() => {
  const KEY = 'HKEY_CURRENT_USER\\SOFTWARE\\StubShots';
  const SETTLE_MS = 1000;   // the flow counts as waiting for the user after this long unchanged
  const SETTLE_LIMIT_MS = 20000;
  const WATCHDOG_MS = 60000;
  const stub = window.external;
  const get = (name) => stub.getDataFromReg(KEY, name);
  const put = (name, value) => stub.setDataToReg(KEY, name, String(value), true);
  const page = get('page');
  const lang = get('lang') || 'en';

  // The pages' own flow starts at once (loading, the self-update check); the preview comes when
  // it has come to rest, and again should the flow move on later.
  let lastChange = Date.now();
  let previewed = false;
  document.addEventListener('stubpage', (event) => {
    lastChange = Date.now();
    if (previewed && event.detail !== page) show();
  });

  function afterPaint(action) {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(action, 200)));
  }

  function show() {
    try {
      window.StubPages.preview(page, lang);
      previewed = true;
      afterPaint(() => put('shown', page));
    } catch (error) {
      put('shown', 'error: ' + error.message);
    }
  }

  const started = Date.now();
  function waitForRest() {
    const now = Date.now();
    if (now - lastChange >= SETTLE_MS || now - started >= SETTLE_LIMIT_MS) {
      show();
    } else {
      setTimeout(waitForRest, 100);
    }
  }

  function waitForTaken() {
    if (get('taken') === page || Date.now() - started >= WATCHDOG_MS) {
      stub.closeWindow();
    } else {
      setTimeout(waitForTaken, 100);
    }
  }

  addEventListener('load', () => {
    waitForRest();
    waitForTaken();
  });
})();
