// Added to the product pages for a test: shows every page in both languages through
// StubPages.preview, records under HKCU\SOFTWARE\StubTest\Result what looks wrong, the pages and
// the element ids found, and closes the window.
(function () {
  'use strict';
  const stub = window.external;
  const RESULT = 'HKEY_CURRENT_USER\\SOFTWARE\\StubTest\\Result';
  const problems = [];
  addEventListener('error', (event) => problems.push('script error: ' + event.message));

  const CJK = /[\u4e00-\u9fff]/;
  const visible = (element) => element.getClientRects().length > 0;

  function checkPage(name, lang) {
    const where = name + ' (' + lang + ')';
    window.StubPages.preview(name, lang);
    const section = document.getElementById('page-' + name);
    if (document.documentElement.dataset.page !== name || !visible(section)) {
      problems.push(where + ': not shown');
      return;
    }
    const shown = Array.from(document.querySelectorAll('[data-text]')).filter(visible);
    for (const element of shown) {
      if (!element.textContent.trim()) problems.push(where + ': no text for ' + element.dataset.text);
      if (lang === 'zh-CN' && element.closest('main') && element.tagName === 'H1' && !CJK.test(element.textContent)) {
        problems.push(where + ': heading not translated: ' + element.textContent);
      }
    }
    // textContent: the engine may not have laid out a window that is not shown yet.
    const all = section.textContent + ' ' + document.getElementById('actions').textContent;
    const unfilled = all.match(/\{\w+\}/);
    if (unfilled) problems.push(where + ': unfilled ' + unfilled[0]);
    if (/undefined|NaN/.test(all)) problems.push(where + ': ' + all.match(/undefined|NaN/)[0] + ' in the text');
    const buttons = Array.from(document.querySelectorAll('#actions button')).filter(visible);
    if (name !== 'loading' && name !== 'selfupdate' && name !== 'install' && buttons.length === 0) {
      problems.push(where + ': no way forward');
    }
  }

  addEventListener('load', () => {
    const pages = Array.from(document.querySelectorAll('main > section.page')).map((s) => s.id.slice('page-'.length));
    try {
      for (const lang of ['en', 'zh-CN']) for (const name of pages) checkPage(name, lang);
    } catch (error) {
      problems.push('failed: ' + error.message);
    }
    // Registry values are read back up to 255 characters: one value each.
    stub.setDataToReg(RESULT, 'pages', pages.join(','), true);
    for (const element of document.querySelectorAll('[id]')) stub.setDataToReg(RESULT + '\\ids', element.id, '1', true);
    problems.forEach((problem, index) => stub.setDataToReg(RESULT, 'problem' + index, problem.slice(0, 200), true));
    stub.setDataToReg(RESULT, 'problemCount', String(problems.length), true);
    stub.closeWindow();
  });
})();
