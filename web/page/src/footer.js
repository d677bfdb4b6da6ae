// The footer (Download log, About), leaving the page, and installing it when served.
import {$, button} from './dom.js';
import {page, core, facts} from './state.js';

/** The wire trace since the page opened, as tarvelctl --trace writes it. */
function downloadLog() {
  const blob = new Blob([core().trace()], {type: 'text/plain'});
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  const stamp = new Date().toISOString().replace(/[:.]/g, '-').slice(0, 19);
  link.download = 'tarvel-trace-' + stamp + '.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

/**
 * Leaving with changes not saved, or in the middle of an update, asks first.
 * @param {BeforeUnloadEvent} event
 */
function beforeUnload(event) {
  if (page.updating || page.unsaved.size > 0) {
    event.preventDefault();
    event.returnValue = '';
  }
}

export function startFooter() {
  $('about-text').textContent = facts().about;
  button('download-log').addEventListener('click', downloadLog);
  window.addEventListener('beforeunload', beforeUnload);
}

/**
 * Installable and offline when served: a manifest and a service worker. A page opened from a
 * file has neither (the browser refuses both there), and needs neither.
 */
export function installable() {
  if (!/^https?:$/.test(location.protocol) || !('serviceWorker' in navigator)) return;
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
