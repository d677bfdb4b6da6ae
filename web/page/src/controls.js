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
    // The refresh reads the port: off while an update holds it (its ticks would wait meanwhile),
    // back on with its tick as it was once the update ends.
    'refresh': connected && !page.updating,
    'update-again': idle,
  };
  for (const id of ['load', 'save', 'read', 'read-version', 'update']) wanted[id] = idle && connected;
  // Slots never loaded or set hold no rate of the table: writing them would lose the repeater's own.
  wanted.save = wanted.save && page.now !== null && page.now.canSave;
  wanted.update = wanted.update && !page.imageBlocked;
  for (const id of ['default', 'listen-0', 'listen-1', 'image-carried', 'image-file-choice',
    'image-file', 'manifest-file', 'manifest-drop', 'every-port']) {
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
  const offered = page.knownPort !== null && !connected;
  button('reconnect').classList.toggle('offered', offered);
  // A control that the state has just switched off would leave the focus on the page's body: it
  // goes to what comes next instead.
  if (!page.busy && focused instanceof HTMLElement && wanted[focused.id] === false) {
    const next = connected ? 'disconnect' : offered ? 'reconnect' : wanted.connect ? 'connect' :
      'demo';
    if (wanted[next]) $(next).focus();
  }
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
