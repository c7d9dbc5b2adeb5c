// The maker's settings for the product pages. Each one can be overridden at run time by a
// string value of the same name under the stub's base key
// (HKCU\SOFTWARE\Tessaly\stubframework\Figmora\20); an empty or missing value keeps the default.
//
//   package_url       the suite's package; its extension (.zip, .exe or .msi) decides the form
//                     the install job gets. The block-hash meta (URL + ".meta") and the
//                     signature (URL + ".sig") are published beside it.
//   stub_update_url   the published stub, checked at start (isNeedSelfUpdate) and fetched by
//                     the self-update; empty: no check.
//   product_page_url  the suite's web page (finish page).
//   install_folder    where the suite goes; empty: "<home>/.local/opt/Figmora", the home
//                     being the desktop folder's parent.
//   desktop_shortcut  "1": the desktop shortcut box starts ticked (and a silent run makes one).
//   install_seconds   how long the installer usually runs (paces its progress bar).
//   use_token         "1": the package address is exchanged at the token service first.
// The telemetry addresses (analytics_url, token_url) are read by the stub itself.
window.StubSettings = Object.freeze({
  package_url: 'https://download.tessaly.example/figmora/20/Figmora.zip',
  stub_update_url: 'https://download.tessaly.example/figmora/20/webstub',
  product_page_url: 'https://www.tessaly.example/figmora',
  install_folder: '',
  desktop_shortcut: '1',
  install_seconds: '20',
  use_token: '1',
});
