// Reports the page's first paint: through window.external, closeWindow (the stub's log records
// it as "ZSClose"); without it (a plain browser window), by the title "__painted__".
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {
  if (typeof window.external === 'object' && typeof window.external.closeWindow === 'function' &&
      typeof window.external.getProperty === 'function') {
    window.external.closeWindow();
  } else {
    document.title = '__painted__';
  }
})));
