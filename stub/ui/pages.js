// The installer's pages: the whole flow from the self-update check to the finished suite, in
// English or Simplified Chinese, shown one page at a time, or run silently ("/QN").
//
// Pages (section id "page-NAME"; the current NAME is in <html data-page>, and each change
// dispatches the document event "stubpage" with the NAME as its detail):
//   loading      while the pages start and the self-update check runs
//   selfupdate   a newer stub is being fetched; the window closes for the hand-over
//   welcome      the language choice
//   syscheck     only when the system check found something (low resolution or memory, old system)
//   options      folder, free space, desktop shortcut
//   download     progress with speed and time left, pause and resume
//   install      the installer's progress
//   finish       start the suite, visit its page, close
//   restart      the installer asks for a restart: now or later (the run goes on after it)
//   error-download, error-network, error-space, error-readonly, error-signature, error-install:
//                what failed, what to do, and the way forward
//
// Statuses set with setInstallStatus (the end report's words in brackets):
//   0 (started; a run that ends so is reported as cancelled) as soon as the pages start;
//   4 (environment not supported) while the system check page is shown, back to 0 when the
//     user goes on;
//   5 (downloaded) when the package is downloaded and verified;
//   1 (completed) when the installer succeeded, also when it asks for a restart;
//   3 (canceled) when the user leaves before the end, also from a failure page;
//   2 (error occurred; the stub then sends the error report with its log) when the user sends
//     the report from the install failure page, and for every failure of a silent run;
//   6 (stub failed) when the pages themselves fail (a script error).
//
// Resuming: when the download starts, the pages keep their record under the base key's
// "ResumeRecord" (phase, folder, shortcut, package_url, package_path, lang) and ask to be
// started again after a restart (runAfterReboot "DOWNLOADING"); an installer that asks for a
// restart makes it "INSTALLING". A run started with RESUME=... (getResumeMode 1 or 2) goes on
// from the record. A run that ends (finished, or left by the user) removes the record and the
// autostart entry; "Restart later" keeps both.
//
// Progress from the jobs arrives up to once per display frame; the pages keep the last figures
// and draw them twice a second (each drawing repaints the window: the UI stays under 5 % of a core).
(function () {
  'use strict';

  const stub = window.external;
  const strings = window.StubStrings;
  const LANG_ROWS = { en: 1, 'zh-CN': 12 };
  const SIMPLIFIED_CHINESE_ROW = 12;
  const SHORTCUT_NAME = 'Figmora.lnk';
  const LAUNCHER_NAME = 'Figmora';
  const DRAW_INTERVAL_MS = 500;
  const PAGE_WIDTH = 588;
  const PAGE_HEIGHT = 702;
  const MAX_FOLDER_LEVELS = 64;
  const Status = Object.freeze({
    STARTED: 0, COMPLETED: 1, ERROR: 2, CANCELED: 3, UNSUPPORTED: 4, DOWNLOADED: 5, STUB_FAILED: 6,
  });
  const JOB_RUNNING = 10;
  const SYSTEM_CHECKS = ['LOWRES', 'LOWMEM', 'WIN8'];

  // Which buttons of the bar each page shows (the bar's order is the visual and tab order).
  const PAGE_BUTTONS = {
    loading: [],
    selfupdate: [],
    welcome: ['btn-next'],
    syscheck: ['btn-back', 'btn-next'],
    options: ['btn-back', 'btn-install'],
    download: ['btn-pause'],
    install: [],
    finish: ['btn-close', 'btn-webpage', 'btn-launch'],
    restart: ['btn-restart-later', 'btn-restart-now'],
    'error-download': ['btn-close', 'btn-retry'],
    'error-network': ['btn-close', 'btn-retry'],
    'error-signature': ['btn-close', 'btn-retry'],
    'error-space': ['btn-close', 'btn-other-folder', 'btn-retry'],
    'error-readonly': ['btn-close', 'btn-other-folder'],
    'error-install': ['btn-close', 'btn-send-report', 'btn-retry'],
  };
  const ALL_BUTTONS = Array.from(new Set(Object.values(PAGE_BUTTONS).flat()));

  const state = {
    lang: 'en',
    page: 'loading',
    silent: false,
    previewing: false,
    baseKey: '',
    settings: {},
    folder: '',
    shortcut: true,
    packageUrl: '',
    packagePath: '',
    packageSize: 0,          // bytes, 0 while unknown
    resumedInstall: false,   // the install page goes on from an earlier run
    job: null,               // 'selfupdate', 'download' or 'install' while one runs
    pauseRequested: false,
    paused: false,
    leaving: false,
    error: null,             // {page, vars, retry} of the failure page shown
    systemProblems: [],
  };

  const $ = (id) => document.getElementById(id);

  // ---- texts ---------------------------------------------------------------------------------

  function text(key, vars) {
    const table = strings[state.lang] || strings.en;
    let value = key in table ? table[key] : strings.en[key];
    if (typeof value !== 'string') return '';
    if (vars) value = value.replace(/\{(\w+)\}/g, (all, name) => (name in vars ? String(vars[name]) : all));
    return value;
  }

  function setText(element, value) {
    if (element && element.textContent !== value) element.textContent = value;
  }

  function formatSize(bytes) {
    const units = (strings[state.lang] || strings.en).sizeUnits;
    let value = Math.max(0, bytes);
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit += 1;
    }
    const digits = unit === 0 || value >= 100 ? 0 : 1;
    return value.toFixed(digits) + ' ' + units[unit];
  }

  function formatDuration(seconds) {
    const s = Math.max(1, Math.round(seconds));
    if (s < 60) return text('seconds', { s });
    if (s < 3600) return text('minutes', { m: Math.floor(s / 60), s: s % 60 });
    return text('hours', { h: Math.floor(s / 3600), m: Math.floor((s % 3600) / 60) });
  }

  // Writes every fixed text in the chosen language; the figures and messages follow.
  function applyLanguage(lang) {
    state.lang = strings[lang] ? lang : 'en';
    document.documentElement.lang = state.lang;
    document.title = text('title');
    for (const element of document.querySelectorAll('[data-text]')) {
      setText(element, text(element.dataset.text));
    }
    for (const element of document.querySelectorAll('[data-title]')) {
      element.title = text(element.dataset.title);
      element.setAttribute('aria-label', element.title);
    }
    $('lang').value = state.lang;
    refreshMessages();
  }

  // The texts that carry figures or depend on what happened.
  function refreshMessages() {
    try {
      setText($('version'), text('forSystem', { bits: stub.getProperty('osbits') }));
    } catch (error) {
      setText($('version'), '');
    }
    setText($('install-text'), text(state.resumedInstall ? 'installResumeText' : 'installText',
                                     { folder: state.folder }));
    setText($('finish-text'), text('finishText', { folder: state.folder }));
    const list = $('syscheck-list');
    list.replaceChildren(...state.systemProblems.map((problem) => {
      const item = document.createElement('li');
      item.textContent = text('check' + problem);
      return item;
    }));
    refreshSpace();
    if (state.error) {
      const section = $('page-' + state.error.page);
      setText(section.querySelector('.error-text'), errorText(state.error));
    }
    if (state.paused) setText($('download-note'), text('paused'));
  }

  function errorText(error) {
    const vars = Object.assign({}, error.vars);
    if (vars.detailKey) vars.detail = text(vars.detailKey, vars);
    if (vars.whereKey) vars.where = text(vars.whereKey);
    const keys = {
      'error-download': 'errorDownloadText', 'error-network': 'errorNetworkText',
      'error-space': 'errorSpaceText', 'error-readonly': 'errorReadonlyText',
      'error-signature': 'errorSignatureText', 'error-install': 'errorInstallText',
    };
    return text(keys[error.page], vars);
  }

  // ---- the maker's settings, the registry and the stub's methods -----------------------------

  function readSettings() {
    const settings = Object.assign({}, window.StubSettings);
    for (const name of Object.keys(settings)) {
      const value = readReg(state.baseKey, name);
      if (value) settings[name] = value;
    }
    return settings;
  }

  function readReg(key, name) {
    try {
      return String(stub.getDataFromReg(key, name) || '');
    } catch (error) {
      return '';
    }
  }

  function track(activity) {
    if (state.previewing) return;
    try {
      stub.trackUserActivity(activity);
    } catch (error) {
      // A lost activity report changes nothing for the user.
    }
  }

  function setStatus(status) {
    try {
      stub.setInstallStatus(status);
    } catch (error) {
      // Only 0 to 6 are ever passed.
    }
  }

  function joinPath(folder, name) {
    return /[\\/]$/.test(folder) ? folder + name : folder + '/' + name;
  }

  function parentFolder(path) {
    const trimmed = path.replace(/[\\/]+$/, '');
    const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
    return cut <= 0 ? trimmed.slice(0, cut + 1) || '/' : trimmed.slice(0, cut);
  }

  function fileNameOf(url) {
    const path = url.split(/[?#]/)[0];
    return decodeURIComponent(path.slice(path.lastIndexOf('/') + 1)) || 'package';
  }

  function extensionOf(name) {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? '' : name.slice(dot).toLowerCase();
  }

  function defaultFolder() {
    if (state.settings.install_folder) return state.settings.install_folder;
    let desktop = '';
    try {
      desktop = String(stub.getDesktopPath() || '');
    } catch (error) {
      desktop = '';
    }
    const home = desktop ? parentFolder(desktop) : '';
    return joinPath(home || '/tmp', '.local/opt/Figmora');
  }

  // A folder the installer can be given: absolute, and without characters that a command line
  // or the installer could not carry.
  function isUsableFolder(folder) {
    return /^\//.test(folder) && !/["\u0000-\u001f]/.test(folder);
  }

  // The folder itself or its nearest ancestor that exists (the folder may still be made).
  function existingFolder(folder) {
    let path = folder;
    for (let level = 0; level < MAX_FOLDER_LEVELS; level += 1) {
      let exists = false;
      try {
        exists = stub.isFileExists(path);
      } catch (error) {
        exists = false;
      }
      if (exists) return path;
      const parent = parentFolder(path);
      if (parent === path) break;
      path = parent;
    }
    return '/';
  }

  function freeSpace(folder) {
    try {
      return Number(stub.getDiskAvailableSpace(folder)) || 0;
    } catch (error) {
      return 0;
    }
  }

  function isZipPackage() {
    return extensionOf(state.packagePath) === '.zip';
  }

  // What the suite needs: the installed files in the folder, the package (and for a ZIP its
  // unpacked copy) in the temporary folder.
  function folderNeed() {
    return state.packageSize * 2;
  }
  function tempNeed() {
    return state.packageSize * (isZipPackage() ? 2 : 1);
  }

  function learnPackageSize() {
    if (state.packageSize > 0) return;
    try {
      stub.initDownloadSize(state.packageUrl, state.packagePath, useToken());
      const size = Number(stub.getProperty('downloadTotal'));
      state.packageSize = size > 1 ? size : 0;
    } catch (error) {
      state.packageSize = 0;
    }
  }

  function useToken() {
    return state.settings.use_token === '1' || state.settings.use_token === 'true';
  }

  // ---- showing pages -------------------------------------------------------------------------

  function reveal(name) {
    for (const section of document.querySelectorAll('main > .page')) {
      section.hidden = section.id !== 'page-' + name;
    }
    const wanted = PAGE_BUTTONS[name] || [];
    for (const id of ALL_BUTTONS.concat('btn-resume')) $(id).hidden = !wanted.includes(id);
    if (name === 'download') showPauseButton(!state.paused);
    if (name === 'finish') $('btn-launch').hidden = !state.previewing && !launcherExists();
    if (name.startsWith('error-') && state.error && !state.error.retry) $('btn-retry').hidden = true;
    // Without "Try again", another folder is the way forward.
    $('btn-other-folder').classList.toggle('primary', $('btn-retry').hidden);
    state.page = name;
    document.documentElement.dataset.page = name;
    document.dispatchEvent(new CustomEvent('stubpage', { detail: name }));
    focusPage(name);
  }

  function showPage(name) {
    if (state.previewing) return;
    reveal(name);
  }

  // Puts the keyboard on the page's main button (Enter goes on), else on its first field.
  function focusPage(name) {
    const section = $('page-' + name);
    const field = section && section.querySelector('select, input');
    const primary = Array.from(document.querySelectorAll('#actions button.primary')).find((b) => !b.hidden);
    const anyButton = Array.from(document.querySelectorAll('#actions button')).find((b) => !b.hidden);
    const target = primary || field || anyButton;
    if (target) target.focus({ preventScroll: true });
  }

  function showPauseButton(pauseShown) {
    $('btn-pause').hidden = !pauseShown;
    $('btn-resume').hidden = pauseShown;
  }

  function launcherExists() {
    try {
      return stub.isFileExists(joinPath(state.folder, LAUNCHER_NAME));
    } catch (error) {
      return false;
    }
  }

  // ---- progress ------------------------------------------------------------------------------

  // Keeps the last figures a job reported and draws them at a steady pace, with the speed
  // smoothed over the last seconds.
  const meter = {
    section: null,
    withSpeed: false,
    total: 0,
    current: 0,
    timer: 0,
    lastTime: 0,
    lastCurrent: 0,
    rate: 0,
    samples: 0,

    start(page, withSpeed) {
      this.stop();
      this.section = $('page-' + page);
      this.withSpeed = withSpeed;
      this.total = 0;
      this.current = 0;
      this.lastTime = 0;
      this.rate = 0;
      this.samples = 0;
      this.draw();
      this.timer = setInterval(() => this.draw(), DRAW_INTERVAL_MS);
    },
    stop() {
      if (this.timer) clearInterval(this.timer);
      this.timer = 0;
    },
    // The last figures stay; speed and time left go, as nothing moves any more.
    finish() {
      this.stop();
      this.samples = 0;
      this.draw();
    },
    report(total, current) {
      this.total = total >>> 0;
      this.current = current >>> 0;
    },
    sampleSpeed() {
      const now = performance.now();
      if (this.lastTime === 0 || this.current < this.lastCurrent) {
        this.lastTime = now;
        this.lastCurrent = this.current;
        return;
      }
      const elapsed = (now - this.lastTime) / 1000;
      if (elapsed < 0.2) return;
      const instant = (this.current - this.lastCurrent) / elapsed;
      this.rate = this.samples === 0 ? instant : this.rate * 0.8 + instant * 0.2;
      this.samples += 1;
      this.lastTime = now;
      this.lastCurrent = this.current;
    },
    draw() {
      if (state.previewing || !this.section) return;
      if (this.withSpeed) this.sampleSpeed();
      const known = this.total > 1;
      const fraction = known ? Math.min(1, this.current / this.total) : 0;
      let speed = '';
      let left = '';
      if (this.withSpeed && known && this.current > 0 && this.samples >= 2 && this.rate > 0) {
        speed = text('speed', { speed: formatSize(this.rate) });
        left = text('timeLeft', { time: formatDuration((this.total - this.current) / this.rate) });
      }
      const amount = this.withSpeed && known
        ? text('downloaded', { done: formatSize(this.current), total: formatSize(this.total) }) : '';
      drawProgress(this.section, known ? fraction : null, amount, speed, left);
    },
  };

  // fraction null: not known yet (a moving bar).
  function drawProgress(section, fraction, amount, speed, left) {
    const progress = section.querySelector('.progress');
    const bar = progress.querySelector('.bar');
    progress.classList.toggle('busy', fraction === null);
    const percent = fraction === null ? 0 : Math.floor(fraction * 100);
    const transform = 'scaleX(' + (fraction === null ? 0 : fraction.toFixed(3)) + ')';
    if (bar.style.transform !== transform) bar.style.transform = transform;
    if (progress.getAttribute('aria-valuenow') !== String(percent)) {
      progress.setAttribute('aria-valuenow', String(percent));
    }
    setText(section.querySelector('.percent'), fraction === null ? '' : percent + ' %');
    setText(section.querySelector('.amount'), amount);
    setText(section.querySelector('.speed'), speed);
    setText(section.querySelector('.left'), left);
  }

  // ---- the flow ------------------------------------------------------------------------------

  // The engine zooms the pages by the desktop's text scale (150 % and the like) but the host
  // sizes the window for 100 %: the pages ask for the zoomed size, so that they keep their layout.
  function sizeWindow() {
    const zoom = window.innerWidth > 0 && window.outerWidth > 0 ? window.outerWidth / window.innerWidth : 1;
    const factor = zoom > 1.05 && zoom <= 4 ? zoom : 1;
    stub.setWindowSize(Math.round(PAGE_WIDTH * factor), Math.round(PAGE_HEIGHT * factor));
  }

  function start() {
    sizeWindow();
    if (!(window.innerWidth > 0)) addEventListener('resize', () => guarded(sizeWindow), { once: true });
    state.silent = !!stub.isSilentLaunchStub();
    if (state.silent) stub.hideWindow();
    state.baseKey = stub.getBaseRegKey();
    state.settings = readSettings();
    state.packageUrl = state.settings.package_url;
    state.packagePath = packagePathFor(state.packageUrl);
    state.folder = defaultFolder();
    state.shortcut = state.settings.desktop_shortcut === '1' || state.settings.desktop_shortcut === 'true';
    chooseLanguage(stub.getOSLang() === SIMPLIFIED_CHINESE_ROW ? 'zh-CN' : 'en');
    setStatus(Status.STARTED);
    // The checks that wait for the network come after the loading page is on the screen.
    afterPaint(afterLoading);
  }

  // Runs `action` once the page shown now is drawn (a hidden window draws nothing: at once).
  function afterPaint(action) {
    const later = () => setTimeout(() => guarded(action), 0);
    if (state.silent) later();
    else requestAnimationFrame(later);
  }

  function packagePathFor(url) {
    let temp = '/tmp/Figmora/';
    try {
      temp = stub.getTempPath('');
    } catch (error) {
      // keep the fallback
    }
    return joinPath(temp, fileNameOf(url));
  }

  function chooseLanguage(lang) {
    applyLanguage(lang);
    try {
      stub.setLang(LANG_ROWS[state.lang]);
    } catch (error) {
      // The language of the reports stays as it was.
    }
  }

  function afterLoading() {
    const mode = stub.getResumeMode();
    if ((mode === 1 || mode === 2) && resumeFromRecord(mode)) return;
    if (startSelfUpdate()) return;
    afterSelfUpdate();
  }

  function afterSelfUpdate() {
    if (state.silent) {
      installSilently();
      return;
    }
    showPage('welcome');
  }

  // ---- self-update ---------------------------------------------------------------------------

  function startSelfUpdate() {
    const url = state.settings.stub_update_url;
    if (!url || stub.isSkipSelfUpdate()) return false;
    let needed = false;
    try {
      needed = stub.isNeedSelfUpdate(url);
    } catch (error) {
      needed = false;
    }
    if (!needed) return false;
    state.job = 'selfupdate';
    showPage('selfupdate');
    meter.start('selfupdate', false);
    stub.selfUpdate(url, guardedCallback(onSelfUpdate));
    return true;
  }

  function onSelfUpdate(status, total, current) {
    if (status === JOB_RUNNING) {
      meter.report(total, current);
      return;
    }
    meter.stop();
    state.job = null;
    if (status === 0) {
      // The stub hands over to its new copy when the window closes.
      track('selfupdate-ready');
      stub.closeWindow();
      return;
    }
    track('selfupdate-failed:' + status);
    afterSelfUpdate();
  }

  // ---- welcome, system check, options --------------------------------------------------------

  function systemProblems() {
    let found = [];
    try {
      found = String(stub.CheckMinSys() || '').split('|').filter((item) => SYSTEM_CHECKS.includes(item));
      if (stub.isLowRes() && !found.includes('LOWRES')) found.unshift('LOWRES');
    } catch (error) {
      found = [];
    }
    return found;
  }

  function onWelcomeNext() {
    state.systemProblems = systemProblems();
    if (state.systemProblems.length > 0) {
      refreshMessages();
      setStatus(Status.UNSUPPORTED);
      track('syscheck:' + state.systemProblems.join('|'));
      showPage('syscheck');
      return;
    }
    showOptions();
  }

  function showOptions() {
    setStatus(Status.STARTED);
    $('folder').value = state.folder;
    $('opt-shortcut').checked = state.shortcut;
    showPage('options');
    // The size probe waits for the server: after the page is drawn.
    afterPaint(() => {
      learnPackageSize();
      refreshSpace();
    });
  }

  function refreshSpace() {
    const line = $('space');
    if (!line) return;
    if (state.previewing) return;
    if (state.packageSize <= 0) {
      setText(line, '');
      return;
    }
    const folder = $('folder').value.trim() || state.folder;
    const free = isUsableFolder(folder) ? freeSpace(existingFolder(folder)) : 0;
    setText(line, free > 0 ? text('spaceText', { need: formatSize(folderNeed()), free: formatSize(free) })
                           : text('spaceUnknown', { need: formatSize(folderNeed()) }));
  }

  function onBrowse() {
    const current = $('folder').value.trim() || state.folder;
    let chosen = current;
    try {
      chosen = String(stub.selectFolder(isUsableFolder(current) ? existingFolder(current) : state.folder) || current);
    } catch (error) {
      chosen = current;
    }
    // A chosen folder gets the suite's own folder inside it, as users expect.
    if (chosen !== current && !/[\\/]Figmora[\\/]?$/.test(chosen)) chosen = joinPath(chosen, 'Figmora');
    $('folder').value = chosen;
    refreshSpace();
    $('folder').focus();
  }

  // Checks the options and starts the download; a problem shows its failure page.
  function onInstall() {
    const folder = $('folder').value.trim();
    if (!isUsableFolder(folder)) {
      $('folder').focus();
      $('folder').select();
      return;
    }
    state.folder = folder;
    state.shortcut = $('opt-shortcut').checked;
    track('options:shortcut=' + (state.shortcut ? 1 : 0));
    if (checkDestination()) startDownload();
  }

  // Read-only and free space of the folder and of the temporary folder. True when both fit.
  function checkDestination() {
    const target = existingFolder(state.folder);
    let readOnly = false;
    try {
      readOnly = stub.isDestReadOnly(target);
    } catch (error) {
      readOnly = false;
    }
    if (readOnly) {
      fail({ page: 'error-readonly', vars: { folder: state.folder }, retry: null });
      return false;
    }
    learnPackageSize();
    if (state.packageSize > 0) {
      const free = freeSpace(target);
      if (free > 0 && free < folderNeed()) {
        fail({ page: 'error-space', retry: onRetryOptions,
               vars: { where: state.folder, need: formatSize(folderNeed()), free: formatSize(free) } });
        return false;
      }
      const tempFree = freeSpace(existingFolder(parentFolder(state.packagePath)));
      if (tempFree > 0 && tempFree < tempNeed()) {
        fail({ page: 'error-space', retry: onRetryOptions,
               vars: { whereKey: 'tempFolder', need: formatSize(tempNeed()), free: formatSize(tempFree) } });
        return false;
      }
    }
    return true;
  }

  function onRetryOptions() {
    if (checkDestination()) startDownload();
  }

  // ---- download ------------------------------------------------------------------------------

  function startDownload() {
    state.job = 'download';
    state.pauseRequested = false;
    state.paused = false;
    state.error = null;
    saveResumeRecord('download');
    stub.runAfterReboot('DOWNLOADING');
    $('btn-pause').disabled = false;
    showPage('download');
    setText($('download-note'), text('connecting'));
    meter.start('download', true);
    stub.download(state.packageUrl, state.packagePath, '', useToken(), true, guardedCallback(onDownload));
  }

  function onDownload(status, total, current) {
    if (status === JOB_RUNNING) {
      meter.report(total, current);
      if (state.packageSize === 0 && (total >>> 0) > 1) state.packageSize = total >>> 0;
      if (!state.pauseRequested && (current >>> 0) > 0) setText($('download-note'), '');
      return;
    }
    meter.finish();
    state.job = null;
    if (state.leaving) return;
    if (status === 0) {
      setStatus(Status.DOWNLOADED);
      track('download-complete');
      startInstall();
      return;
    }
    if (status === 5 && state.pauseRequested) {
      state.paused = true;
      setText($('download-note'), text('paused'));
      showPauseButton(false);
      if (state.page === 'download') $('btn-resume').focus();
      track('download-paused');
      return;
    }
    fail(downloadFailure(status));
  }

  function downloadFailure(status) {
    const retry = startDownload;
    switch (status) {
      case 2: return { page: 'error-download', retry, vars: { detailKey: 'detailNotFound' }, status };
      case 3: return { page: 'error-space', retry, status,
                       vars: { whereKey: 'tempFolder', need: formatSize(tempNeed()),
                               free: formatSize(freeSpace(existingFolder(parentFolder(state.packagePath)))) } };
      case 4: case 5: case 8: return { page: 'error-network', retry, vars: {}, status };
      case 6: return { page: 'error-signature', retry, vars: {}, status };
      case 7: return { page: 'error-readonly', retry: null, vars: { folder: parentFolder(state.packagePath) }, status };
      default: return { page: 'error-download', retry, vars: { detailKey: 'detailFailed', code: status }, status };
    }
  }

  function onPause() {
    if (state.job !== 'download' || state.pauseRequested) return;
    state.pauseRequested = true;
    $('btn-pause').disabled = true;
    setText($('download-note'), text('pausing'));
    stub.stopDownload();
  }

  function onResume() {
    if (state.job) return;
    track('download-resumed');
    startDownload();
  }

  // ---- install -------------------------------------------------------------------------------

  // The folder as installers of every kind take a property with spaces: NAME="VALUE".
  function installParameters() {
    return '/log $LOGFILE$ INSTALLDIR="' + state.folder + '"';
  }

  function startInstall() {
    state.job = 'install';
    state.error = null;
    saveResumeRecord('install');
    refreshMessages();
    showPage('install');
    meter.start('install', false);
    const seconds = Math.max(0, parseInt(state.settings.install_seconds, 10) || 0);
    stub.install('', state.packagePath, installParameters(), seconds, guardedCallback(onInstalled));
  }

  function onInstalled(status, total, current) {
    if (status === JOB_RUNNING) {
      meter.report(total, current);
      return;
    }
    meter.stop();
    state.job = null;
    if (state.leaving) return;
    if (status === 0) {
      finishInstall();
      return;
    }
    if (status === 11) {
      askForRestart();
      return;
    }
    const detailKey = [1, 2, 3, 4, 9, 10, 15, 19].includes(status) ? 'detailInstall' + status : 'detailInstallOther';
    fail({ page: status === 3 ? 'error-space' : 'error-install', retry: retryInstall, status,
           vars: { detailKey, code: status, whereKey: 'tempFolder', need: formatSize(tempNeed()),
                   free: formatSize(freeSpace(existingFolder(parentFolder(state.packagePath)))) } });
  }

  function retryInstall() {
    let present = false;
    try {
      present = stub.isFileExists(state.packagePath);
    } catch (error) {
      present = false;
    }
    if (present) startInstall();
    else startDownload();
  }

  function makeShortcut() {
    if (!state.shortcut) return;
    try {
      // A session without a desktop folder gets one, as the user asked for a shortcut there.
      stub.createDirectory(stub.getDesktopPath());
      stub.manageDesktopShortcut(SHORTCUT_NAME, true);
    } catch (error) {
      // The suite works without it.
    }
  }

  function finishInstall() {
    makeShortcut();
    setStatus(Status.COMPLETED);
    clearResume();
    track('install-complete');
    if (state.silent) {
      stub.closeWindow();
      return;
    }
    refreshMessages();
    showPage('finish');
  }

  function askForRestart() {
    makeShortcut();
    setStatus(Status.COMPLETED);
    saveResumeRecord('restart');
    stub.runAfterReboot('INSTALLING');
    track('install-restart-needed');
    if (state.silent) {
      stub.closeWindow();
      return;
    }
    showPage('restart');
  }

  // ---- resuming ------------------------------------------------------------------------------

  function recordKey() {
    return state.baseKey + '\\ResumeRecord';
  }

  function saveResumeRecord(phase) {
    const values = {
      phase, folder: state.folder, shortcut: state.shortcut ? '1' : '0', package_url: state.packageUrl,
      package_path: state.packagePath, lang: state.lang,
    };
    for (const [name, value] of Object.entries(values)) {
      stub.setDataToReg(recordKey(), name, value, true);
    }
  }

  function clearResume() {
    try {
      stub.undoRunAfterReboot();
      stub.deleteRegKey(recordKey(), true);
    } catch (error) {
      // Nothing more to undo.
    }
  }

  // Goes on from the record of an earlier run; false when there is none to go on from.
  function resumeFromRecord(mode) {
    const read = (name) => readReg(recordKey(), name);
    const phase = read('phase');
    if (!phase || !read('package_url') || !read('package_path') || !isUsableFolder(read('folder'))) return false;
    state.packageUrl = read('package_url');
    state.packagePath = read('package_path');
    state.folder = read('folder');
    state.shortcut = read('shortcut') === '1';
    if (strings[read('lang')]) chooseLanguage(read('lang'));
    track('resume:' + mode + ':' + phase);
    if (mode === 2 && phase === 'restart') {
      // The installer finished before the restart: start what it registered, and done.
      try {
        stub.startRegApps();
        stub.removeRebootKey();
      } catch (error) {
        // The suite is installed all the same.
      }
      finishInstall();
      return true;
    }
    state.resumedInstall = mode === 2;
    if (mode === 2) retryInstall();
    else startDownload();
    return true;
  }

  // ---- failures, leaving ---------------------------------------------------------------------

  function fail(error) {
    track(error.page + (error.status !== undefined ? ':' + error.status : ''));
    if (state.silent) {
      setStatus(Status.ERROR);
      clearResume();
      stub.closeWindow();
      return;
    }
    state.error = error;
    refreshMessages();
    showPage(error.page);
  }

  function onRetry() {
    if (!state.error || !state.error.retry) return;
    const retry = state.error.retry;
    track('retry:' + state.error.page);
    state.error = null;
    retry();
  }

  function onOtherFolder() {
    track('other-folder');
    state.error = null;
    showOptions();
    $('folder').focus();
    $('folder').select();
  }

  function onSendReport() {
    track('send-report');
    setStatus(Status.ERROR);
    leave();
  }

  // Ends the run: the record and the autostart entry go unless a restart is still to come.
  function leave() {
    state.leaving = true;
    if (state.job === 'download') stub.stopDownload();
    if (state.page !== 'restart') clearResume();
    stub.closeWindow();
  }

  function leaveUnfinished() {
    if (state.page === 'syscheck') setStatus(Status.UNSUPPORTED);
    else if (!['finish', 'restart'].includes(state.page)) setStatus(Status.CANCELED);
    track('leave:' + state.page);
    leave();
  }

  // The title bar's close, Escape and Alt+F4 of the page: asks first while something would be lost.
  function requestClose() {
    if (state.previewing) return;
    const unfinished = state.job === 'download' || state.job === 'install' || state.paused;
    if (!unfinished) {
      leaveUnfinished();
      return;
    }
    setText($('confirm-text'), text(state.job === 'install' ? 'confirmInstall' : 'confirmDownload'));
    $('confirm').hidden = false;
    $('confirm-stay').focus();
  }

  function closeConfirm() {
    $('confirm').hidden = true;
    focusPage(state.page);
  }

  // ---- keyboard and window -------------------------------------------------------------------

  function onKeyDown(event) {
    const dialogOpen = !$('confirm').hidden;
    if (event.key === 'Escape') {
      event.preventDefault();
      if (dialogOpen) closeConfirm();
      else requestClose();
      return;
    }
    if (event.key === 'Tab') {
      // The keyboard goes round the window's controls (the question's alone while it is open)
      // without stopping outside the page.
      const controls = dialogOpen ? [$('confirm-leave'), $('confirm-stay')] : focusableControls();
      if (controls.length === 0) return;
      const index = controls.indexOf(document.activeElement);
      const next = event.shiftKey ? (index <= 0 ? controls.length - 1 : index - 1) : (index + 1) % controls.length;
      controls[next].focus();
      event.preventDefault();
      return;
    }
    if (event.key === 'Enter' && event.target === $('folder')) {
      event.preventDefault();
      $('btn-install').click();
    }
  }

  // The controls that Tab reaches, in document order: shown and enabled.
  function focusableControls() {
    return Array.from(document.querySelectorAll('button, input, select'))
      .filter((control) => !control.disabled && control.getClientRects().length > 0 && !control.closest('#confirm'));
  }

  function bind(id, handler) {
    $(id).addEventListener('click', () => guarded(handler));
  }

  function wireControls() {
    $('titlebar').addEventListener('mousedown', (event) => {
      if (event.button === 0 && !event.target.closest('button')) stub.dragWindow();
    });
    bind('minimize', () => stub.minimizeWindow());
    bind('close', requestClose);
    document.addEventListener('keydown', (event) => guarded(() => onKeyDown(event)));
    $('lang').addEventListener('change', () => guarded(() => {
      chooseLanguage($('lang').value);
      track('language:' + state.lang);
    }));
    bind('btn-next', () => (state.page === 'syscheck' ? showOptions() : onWelcomeNext()));
    bind('btn-back', () => showPage(state.page === 'options' && state.systemProblems.length ? 'syscheck' : 'welcome'));
    bind('btn-browse', onBrowse);
    $('folder').addEventListener('change', () => guarded(refreshSpace));
    bind('btn-install', onInstall);
    bind('btn-pause', onPause);
    bind('btn-resume', onResume);
    bind('btn-retry', onRetry);
    bind('btn-other-folder', onOtherFolder);
    bind('btn-send-report', onSendReport);
    bind('btn-launch', () => {
      track('launch');
      stub.startProgram(joinPath(state.folder, LAUNCHER_NAME), '');
      leave();
    });
    bind('btn-webpage', () => {
      track('webpage');
      stub.openPage(state.settings.product_page_url);
    });
    bind('btn-close', leaveUnfinished);
    bind('btn-restart-now', () => {
      track('restart-now');
      stub.restartSystem(text('restartBoxText'), text('title'));
    });
    bind('btn-restart-later', () => {
      track('restart-later');
      leave();
    });
    bind('confirm-stay', closeConfirm);
    bind('confirm-leave', () => {
      $('confirm').hidden = true;
      leaveUnfinished();
    });
  }

  // ---- failures of the pages themselves ------------------------------------------------------

  // A fault in the pages is written to the stub's log (as a property) and ends a silent run
  // with "stub failed", so that it never waits for nobody.
  function pageFault(message) {
    try {
      stub.setProperty('pageFault', String(message));
      if (state.silent) {
        setStatus(Status.STUB_FAILED);
        stub.closeWindow();
      }
    } catch (error) {
      // Nothing more can be done from here.
    }
  }

  function guarded(action) {
    try {
      action();
    } catch (error) {
      pageFault((error && error.message) || error);
    }
  }

  function guardedCallback(callback) {
    return (status, total, current) => guarded(() => callback(status, total, current));
  }

  // ---- the silent run ------------------------------------------------------------------------

  function installSilently() {
    learnPackageSize();
    if (checkDestination()) startDownload();
  }

  // ---- preview (for screenshots) -------------------------------------------------------------

  const SAMPLE = { total: 734003200, fraction: 0.42, rate: 5452595, folder: '/home/user/.local/opt/Figmora' };

  // Shows page NAME with sample figures in LANG, without starting or changing anything.
  function preview(name, lang) {
    state.previewing = true;
    meter.stop();
    $('confirm').hidden = true;
    applyLanguage(lang);
    const folder = state.folder || SAMPLE.folder;
    setText($('install-text'), text('installText', { folder }));
    setText($('finish-text'), text('finishText', { folder }));
    $('folder').value = folder;
    setText($('space'), text('spaceText', { need: formatSize(SAMPLE.total * 2), free: formatSize(SAMPLE.total * 40) }));
    $('syscheck-list').replaceChildren(...['LOWRES', 'LOWMEM'].map((problem) => {
      const item = document.createElement('li');
      item.textContent = text('check' + problem);
      return item;
    }));
    const current = SAMPLE.total * SAMPLE.fraction;
    for (const page of ['selfupdate', 'install']) drawProgress($('page-' + page), SAMPLE.fraction, '', '', '');
    drawProgress($('page-download'), SAMPLE.fraction,
                 text('downloaded', { done: formatSize(current), total: formatSize(SAMPLE.total) }),
                 text('speed', { speed: formatSize(SAMPLE.rate) }),
                 text('timeLeft', { time: formatDuration((SAMPLE.total - current) / SAMPLE.rate) }));
    setText($('download-note'), '');
    const samples = {
      'error-download': { detailKey: 'detailNotFound' },
      'error-network': {},
      'error-space': { where: folder, need: formatSize(SAMPLE.total * 2), free: formatSize(SAMPLE.total) },
      'error-readonly': { folder },
      'error-signature': {},
      'error-install': { detailKey: 'detailInstall4' },
    };
    for (const [page, vars] of Object.entries(samples)) {
      setText($('page-' + page).querySelector('.error-text'), errorText({ page, vars }));
    }
    state.error = null;
    state.paused = false;
    $('opt-shortcut').checked = true;
    reveal(name);
  }

  window.StubPages = Object.freeze({ preview: (name, lang) => { preview(String(name), String(lang)); } });

  wireControls();
  guarded(start);
})();
