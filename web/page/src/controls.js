// Which controls the page's state allows, and the connection row's state.
import {$, button} from './dom.js';
import {page, facts, serialUsable} from './state.js';

/**
 * Enables what the state allows: the port buttons while connected and idle, the record's own
 * controls whenever nothing is under way (the core takes one call at a time). While a call runs
 * the control that started it keeps its focus: it is marked unavailable instead of disabled.
 */
export function drawEnabling() {
  const started = page.core !== null;
  const connected = started && page.now !== null && page.now.connected;
  const idle = started && !page.busy;
  /** @type {Record<string, boolean>} */
  const wanted = {
    'connect': idle && !connected && serialUsable(),
    'demo': idle && !connected,
    'disconnect': idle && connected,
    'reconnect': idle && !connected,
    'refresh': connected,
    'update-again': idle,
  };
  for (const id of ['load', 'save', 'read', 'read-version', 'update']) wanted[id] = idle && connected;
  // Slots never loaded or set hold no rate of the table: writing them would lose the repeater's own.
  wanted.save = wanted.save && page.now !== null && page.now.canSave;
  for (const id of ['default', 'listen-0', 'listen-1', 'image-carried', 'image-file-choice',
    'image-file', 'every-port']) {
    wanted[id] = idle;
  }
  const slots = started ? facts().slotCount : 0;
  for (let s = 0; s < slots; ++s) wanted['set-' + s] = idle;
  const focused = document.activeElement;
  for (const [id, enabled] of Object.entries(wanted)) {
    const element = /** @type {HTMLButtonElement | HTMLInputElement} */ ($(id));
    const keepFocus = !enabled && page.busy && element === focused;
    element.disabled = !enabled && !keepFocus;
    if (keepFocus) element.setAttribute('aria-disabled', 'true');
    else element.removeAttribute('aria-disabled');
  }
  button('reconnect').classList.toggle('offered', page.knownPort !== null && !connected);
  $('port-state').textContent = !started ? 'Loading…' :
    connected ? (page.demo ? 'Connected to the Demo repeater' : 'Connected') : 'Not connected';
  document.body.classList.toggle('busy', page.busy);
}

/**
 * Offers the port granted before (or the one that came back) with one click.
 * @param {SerialPort | null} port
 */
export function offerReconnect(port) {
  if (port) page.knownPort = port;
  drawEnabling();
}
