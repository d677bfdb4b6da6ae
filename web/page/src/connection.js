// The connection panel: choosing a port (or the Demo), what Connect reads at once, Disconnect,
// Reconnect, and the adapter going away or coming back.
import {$, input, button, say} from './dom.js';
import {drawEnabling, offerReconnect} from './controls.js';
import {drawConfig, mayThrowAwayChanges} from './config.js';
import {drawCounters} from './counters.js';
import {clearUpdateEnding, drawVersion} from './firmware.js';
import {exclusive, reportFailure, connectionEnded, whenConnectionEnds} from './session.js';
import {page, core, refresh, serialUsable} from './state.js';
import {markPortsChecked} from './test-hooks.js';

// What the chooser lists unless every port is asked for: the usual USB serial adapter chips
// (FTDI, Silicon Labs, WCH, Prolific, Microchip).
const USB_SERIAL_FILTERS = [0x0403, 0x10c4, 0x1a86, 0x067b, 0x04d8]
  .map((usbVendorId) => ({usbVendorId}));

/** @type {WeakSet<SerialPort>} ports whose unplugging the page listens for */
const watched = new WeakSet();

/** @param {SerialPort} port */
function watchPort(port) {
  if (watched.has(port)) return;
  watched.add(port);
  port.addEventListener('disconnect', () => portWentAway(port));
}

/** Asks the browser for a port; false when the user closed the chooser without one. */
async function choosePort() {
  try {
    const port = await navigator.serial.requestPort(
      input('every-port').checked ? {} : {filters: USB_SERIAL_FILTERS});
    watchPort(port);
    core().module.serialPortChosen = port;
    return true;
  } catch {
    core().module.serialPortChosen = null;
    return false;
  }
}

/**
 * The adapter was unplugged while nothing ran (during a call the core notices it itself).
 * @param {SerialPort} port
 */
function portWentAway(port) {
  if (page.busy || page.demo || !refresh().connected || port !== core().module.serialPortChosen) {
    return;
  }
  exclusive(() => core().disconnect()).then(() => {
    connectionEnded('unplugged', 'port');
    offerReconnect(port);
    say('port', 'The serial port has gone away (was the adapter unplugged?). Plug it in again ' +
      'and press Reconnect.', 'error');
  });
}

/** Reads what the repeater holds, as Connect does: version, counters and configuration. */
async function readAll() {
  /**
   * @type {Array<[() => Promise<import('./core.js').CoreResult>, import('./dom.js').Panel,
   *   () => void]>}
   */
  const steps = [
    [() => core().readVersion(), 'firmware', () => drawVersion(true)],
    [() => core().readCounters(), 'status', () => drawCounters()],
    [() => core().load(), 'config', () => {
      page.unsaved.clear();
      drawConfig();
    }],
  ];
  for (const [call, where, draw] of steps) {
    const result = await call();
    refresh();
    if (!result.ok) {
      // A lost line has said so in the connection row already.
      if (!await reportFailure(where, result)) {
        say('port', 'Connected, but reading the repeater failed: see ' + panelTitle(where) + '.',
          'error');
      }
      return;
    }
    draw();
    say(where, '', '');
  }
  say('port', 'Connected: ' + refresh().version + '; configuration and counters read.', 'ok');
}

/** @param {import('./dom.js').Panel} where */
function panelTitle(where) {
  return $(where + '-title').textContent ?? '';
}

/**
 * Connect, Reconnect or Demo; true when the port opened.
 * @param {'chooser' | 'known' | 'demo'} how
 */
export async function connect(how) {
  if (!await mayThrowAwayChanges('Connect')) return false;
  if (how === 'chooser') {
    // The chooser must open straight from the click, before anything else is awaited.
    if (!await choosePort()) {
      say('port', 'No port was chosen.', '');
      return false;
    }
  } else if (how === 'known') {
    core().module.serialPortChosen = page.knownPort;
  }
  const demo = how === 'demo';
  let ok = false;
  await exclusive(async () => {
    const result = await core().connect(demo ? 1 : 0);
    ok = result.ok;
    page.demo = ok && demo;
    refresh();
    if (!ok) {
      say('port', result.text, 'error');
      return;
    }
    if (!demo) offerReconnect(core().module.serialPortChosen);
    say('port', '', '');
    for (const panel of /** @type {const} */ (['config', 'status', 'firmware'])) say(panel, '', '');
    clearUpdateEnding();
    await readAll();
  });
  return ok;
}

/** Connects again the way the page was connected last (for Run the update again). */
export function connectAgain() {
  return connect(page.demo ? 'demo' : page.knownPort ? 'known' : 'chooser');
}

async function disconnect() {
  await exclusive(async () => {
    await core().disconnect();
    say('port', '', '');
  });
  connectionEnded('closed', 'port');
  button(button('connect').disabled ? 'demo' : 'connect').focus();
}

/**
 * Once a connection has ended, nothing on the page speaks of the repeater as present: the other
 * panels' results go (the one that says why stays), and a lost line is said where the
 * connection's state is.
 * @param {import('./session.js').Ending} how
 * @param {import('./dom.js').Panel} where
 */
function connectionHasEnded(how, where) {
  for (const panel of /** @type {const} */ (['config', 'status', 'firmware'])) {
    if (panel !== where) say(panel, '', '');
  }
  if (how === 'lost') {
    say('port', 'Not connected: the line to the repeater was lost (see ' + panelTitle(where) +
      ').', 'error');
  }
}

/**
 * A port this page was granted before: Reconnect takes it without the chooser. Its button has
 * room kept in the row, so offering it moves nothing.
 */
export async function offerGrantedPort() {
  if (!serialUsable()) return;
  const granted = await navigator.serial.getPorts();
  const last = granted.at(-1);
  if (last && page.knownPort === null) {
    granted.forEach(watchPort);
    offerReconnect(last);
  }
  markPortsChecked();
}

export function wireConnection() {
  whenConnectionEnds(connectionHasEnded);
  button('connect').addEventListener('click', () => connect('chooser'));
  button('reconnect').addEventListener('click', () => connect('known'));
  button('demo').addEventListener('click', () => connect('demo'));
  button('disconnect').addEventListener('click', disconnect);
  if (serialUsable()) {
    // An adapter granted before and plugged in again.
    navigator.serial.addEventListener('connect', (event) => {
      if (page.now?.connected) return;
      offerReconnect(/** @type {SerialPort} */ (event.target));
      say('port', 'A serial adapter was plugged in: press Reconnect to use it.', '');
    });
  }
  drawEnabling();
}
