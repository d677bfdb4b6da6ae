// The page's script: it moves the user's clicks and the serial port's bytes to the WebAssembly
// core and draws what the core says. The protocol, the table, the configuration rules and the
// update all live in the core.
'use strict';

// What the chooser lists unless every port is asked for: the usual USB serial adapter chips
// (FTDI, Silicon Labs, WCH, Prolific, Microchip).
const USB_SERIAL_FILTERS = [0x0403, 0x10c4, 0x1a86, 0x067b, 0x04d8]
  .map((usbVendorId) => ({usbVendorId}));
// Samples of each counter's rate kept for its chart.
const SPARK_SAMPLES = 30;

const $ = (id) => document.getElementById(id);

// The core's functions: plain ones return at once, the others talk to the repeater and suspend.
function bindCore(core) {
  const plain = (name, result, args) => core.cwrap(name, result, args || []);
  const waits = (name, args) => (...values) =>
    core.ccall(name, 'number', args || [], values, {async: true});
  const start = plain('tarvel_start', 'number');
  return {
    core,
    rateCount: start(),
    constants: JSON.parse(plain('tarvel_constants', 'string')()),
    rateText: plain('tarvel_rate_text', 'string', ['number']),
    rateNote: plain('tarvel_rate_note', 'string', ['number']),
    pointCount: plain('tarvel_point_count', 'number', ['number']),
    pointText: plain('tarvel_point_text', 'string', ['number', 'number', 'number']),
    pointQuanta: plain('tarvel_point_quanta', 'number', ['number', 'number', 'number']),
    connect: waits('tarvel_connect', ['number']),
    disconnect: waits('tarvel_disconnect'),
    connected: plain('tarvel_connected', 'number'),
    readVersion: waits('tarvel_read_version'),
    versionText: plain('tarvel_version_text', 'string'),
    readCounters: waits('tarvel_read_counters'),
    counterText: plain('tarvel_counter_text', 'string', ['number']),
    counterLabel: plain('tarvel_counter_label', 'string', ['number']),
    counterTrouble: plain('tarvel_counter_trouble', 'number', ['number']),
    load: waits('tarvel_load'),
    save: waits('tarvel_save'),
    canSave: plain('tarvel_can_save', 'number'),
    update: waits('tarvel_update', ['number', 'number']),
    updateResult: plain('tarvel_update_result', 'string'),
    setSlot: plain('tarvel_set_slot', 'number', ['number', 'number', 'number']),
    slotPosition: plain('tarvel_slot_position', 'number', ['number']),
    setDefault: plain('tarvel_default', null),
    clickListen: plain('tarvel_click_listen', null, ['number']),
    slotText: plain('tarvel_slot_text', 'string', ['number']),
    listenBox: plain('tarvel_listen_box', 'number', ['number']),
    message: plain('tarvel_message', 'string'),
    failure: plain('tarvel_failure', 'number'),
    imageProblem: plain('tarvel_image_problem', 'string', ['number']),
    imageForeign: plain('tarvel_image_foreign', 'string'),
    imageBuffer: plain('tarvel_image_buffer', 'number', ['number']),
    imageCrc: plain('tarvel_image_crc', 'string', ['number']),
    carriedBytes: plain('tarvel_carried_image_bytes', 'number'),
    carriedName: plain('tarvel_carried_image_name', 'string'),
    grouped: plain('tarvel_grouped', 'string', ['number']),
    downloadPercent: plain('tarvel_download_percent', 'number', ['number', 'number']),
    trace: plain('tarvel_trace', 'string'),
    about: plain('tarvel_about', 'string'),
  };
}

const page = {
  api: null,
  busy: false,
  demo: false,
  updating: false,
  refreshTimer: null,
  lastCounters: null,  // {at, values} of the last read
  rates: [],           // per counter, its recent rates per second
  unsaved: new Set(),  // slot numbers, and 'listen', changed since the last Load or Save
  knownPort: null,     // a port granted before, offered by Reconnect
  update: null,        // figures of the update under way
  finished: 0,         // calls into the core that have ended, for anyone watching the page
};

// A result beside the control that caused it: where is the section's result line.
function say(where, text, kind) {
  const box = $(where + '-result');
  box.textContent = text || '';
  box.className = 'result ' + (kind || '');
}

function serialUsable() {
  return window.isSecureContext && 'serial' in navigator;
}

// Enables what the state allows: the port buttons while connected and idle, the record's own
// controls whenever nothing is under way (the core takes one call at a time). While a call runs
// the control that started it keeps its focus: it is marked unavailable instead of disabled.
function drawEnabling() {
  const api = page.api;
  const connected = api !== null && api.connected() === 1;
  const idle = api !== null && !page.busy;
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
  wanted.save = wanted.save && page.api.canSave() === 1;
  for (const id of ['default', 'listen-0', 'listen-1', 'image-carried', 'image-file-choice',
    'image-file', 'every-port']) {
    wanted[id] = idle;
  }
  for (let s = 0; s < page.api?.constants.slotCount; ++s) wanted['set-' + s] = idle;
  const focused = document.activeElement;
  for (const [id, enabled] of Object.entries(wanted)) {
    const element = $(id);
    const keepFocus = !enabled && page.busy && element === focused;
    element.disabled = !enabled && !keepFocus;
    if (keepFocus) element.setAttribute('aria-disabled', 'true');
    else element.removeAttribute('aria-disabled');
  }
  $('reconnect').classList.toggle('offered', page.knownPort !== null && !connected);
  $('port-state').textContent = api === null ? 'Loading…' :
    connected ? (page.demo ? 'Connected to the Demo repeater' : 'Connected') : 'Not connected';
  document.body.classList.toggle('busy', page.busy);
}

function drawConfig() {
  for (let s = 0; s < page.api.constants.slotCount; ++s) {
    $('slot-' + s).textContent = page.api.slotText(s);
    $('unsaved-' + s).classList.toggle('shown', page.unsaved.has(s));
  }
  $('unsaved-listen').classList.toggle('shown', page.unsaved.has('listen'));
  $('listen-0').checked = page.api.listenBox(0) === 1;
  $('listen-1').checked = page.api.listenBox(1) === 1;
  drawEnabling();
}

function drawCounters(ok) {
  const count = page.api.constants.counterCount;
  const now = performance.now();
  const values = [];
  for (let k = 0; k < count; ++k) values.push(ok ? page.api.counterText(k) : '');
  const before = page.lastCounters;
  const seconds = before ? (now - before.at) / 1000 : 0;
  let changed = 0;
  const rising = [];
  for (let k = 0; k < count; ++k) {
    const delta = ok && before ? BigInt(values[k]) - BigInt(before.values[k]) : 0n;
    $('counter-' + k).textContent = values[k];
    $('counter-' + k).classList.toggle('changed', delta !== 0n);
    $('change-' + k).textContent = delta === 0n ? '' : (delta > 0n ? '+' : '') + delta;
    const trouble = delta > 0n && page.api.counterTrouble(k) === 1;
    $('counter-row-' + k).classList.toggle('trouble', trouble);
    if (delta !== 0n) ++changed;
    if (trouble) rising.push(page.api.counterLabel(k));
    if (page.refreshTimer !== null && before && seconds > 0) {
      page.rates[k] = [...(page.rates[k] || []), Number(delta) / seconds].slice(-SPARK_SAMPLES);
    }
    drawSparkline($('spark-' + k), page.refreshTimer !== null ? page.rates[k] || [] : []);
  }
  page.lastCounters = ok ? {at: now, values} : null;
  // One line per read for a screen reader; the twelve boxes themselves stay quiet.
  if (ok) {
    $('counter-summary').textContent = 'Counters read: ' +
      (before ? (changed === 0 ? 'none changed' : changed + ' changed') : count + ' values') +
      (rising.length > 0 ? '; rising: ' + rising.join(', ') : '') + '.';
  }
}

// Runs one call into the core that may wait for the repeater; nothing else runs meanwhile.
async function exclusive(work) {
  if (page.busy || page.api === null) return false;
  page.busy = true;
  drawEnabling();
  try {
    await work();
  } catch (error) {
    say('port', 'Unexpected error in the page: ' + error, 'error');
  } finally {
    page.busy = false;
    drawEnabling();
    document.body.dataset.finished = String(++page.finished);
  }
  return true;
}

// After a failed call: the core's text beside the control, and a lost port closed for good.
async function reportFailure(where) {
  const lost = page.api.failure() === page.api.constants.failureLineLost;
  say(where, page.api.message(), 'error');
  if (lost) {
    stopRefresh();
    await page.api.disconnect();
    offerReconnect(null);
  }
  return lost;
}

function watchPort(port) {
  if (port.tarvelWatched) return;
  port.tarvelWatched = true;
  port.addEventListener('disconnect', () => portWentAway(port));
}

// Asks the browser for a port; false when the user closed the chooser without one.
async function choosePort() {
  try {
    const port = await navigator.serial.requestPort(
      $('every-port').checked ? {} : {filters: USB_SERIAL_FILTERS});
    watchPort(port);
    page.api.core.serialPortChosen = port;
    return true;
  } catch (error) {
    page.api.core.serialPortChosen = null;
    return false;
  }
}

// Offers the port granted before (or the one that came back) with one click.
function offerReconnect(port) {
  if (port) page.knownPort = port;
  drawEnabling();
}

// The adapter was unplugged while nothing ran (during a call the core notices it itself).
function portWentAway(port) {
  if (page.busy || page.demo || page.api.connected() !== 1 ||
      port !== page.api.core.serialPortChosen) {
    return;
  }
  stopRefresh();
  exclusive(() => page.api.disconnect()).then(() => {
    offerReconnect(port);
    say('port', 'The serial port has gone away (was the adapter unplugged?). Plug it in again ' +
      'and press Reconnect.', 'error');
  });
}

// Connect reads at once what the repeater holds: version, counters and configuration.
async function connect(how) {
  if (how === 'chooser') {
    // The chooser must open straight from the click, before anything else is awaited.
    if (!await choosePort()) {
      say('port', 'No port was chosen.', '');
      return false;
    }
  } else if (how === 'known') {
    page.api.core.serialPortChosen = page.knownPort;
  }
  const demo = how === 'demo';
  let ok = false;
  await exclusive(async () => {
    ok = await page.api.connect(demo ? 1 : 0) === 1;
    page.demo = ok && demo;
    if (!ok) {
      say('port', page.api.message(), 'error');
      return;
    }
    if (!demo) offerReconnect(page.api.core.serialPortChosen);
    say('port', '', '');
    await readAll();
  });
  return ok;
}

async function readAll() {
  const steps = [
    [() => page.api.readVersion(), 'firmware', () => drawVersion(true)],
    [() => page.api.readCounters(), 'status', () => drawCounters(true)],
    [() => page.api.load(), 'config', () => {
      page.unsaved.clear();
      drawConfig();
    }],
  ];
  for (const [call, where, draw] of steps) {
    if (await call() !== 1) {
      await reportFailure(where);
      say('port', 'Connected, but reading the repeater failed: see ' +
        $(where + '-title').textContent + '.', 'error');
      return;
    }
    draw();
    say(where, '', '');
  }
  say('port', 'Connected: ' + page.api.versionText() + '; configuration and counters read.', 'ok');
}

async function disconnect() {
  stopRefresh();
  await exclusive(async () => {
    await page.api.disconnect();
    say('port', '', '');
  });
  $('connect').focus();
}

function drawVersion(ok) {
  $('version').textContent = ok ? page.api.versionText() : '';
}

async function readVersion() {
  await exclusive(async () => {
    const ok = await page.api.readVersion() === 1;
    drawVersion(ok);
    if (ok) say('firmware', '', ''); else await reportFailure('firmware');
  });
}

async function readCounters(quiet) {
  await exclusive(async () => {
    const ok = await page.api.readCounters() === 1;
    drawCounters(ok);
    if (ok) {
      if (!quiet) say('status', '', '');
    } else {
      stopRefresh();
      await reportFailure('status');
    }
  });
}

function stopRefresh() {
  if (page.refreshTimer !== null) clearInterval(page.refreshTimer);
  page.refreshTimer = null;
  page.rates = [];
  $('refresh').checked = false;
  for (let k = 0; k < (page.api?.constants.counterCount || 0); ++k) {
    drawSparkline($('spark-' + k), []);
  }
}

function toggleRefresh() {
  if (!$('refresh').checked) {
    stopRefresh();
    return;
  }
  page.refreshTimer = setInterval(() => {
    // While a dialog is open the page calls into the core to draw it: no read may be suspended
    // in the core meanwhile.
    if (!page.busy && document.querySelector('dialog[open]') === null) readCounters(true);
  }, 1000);
  readCounters(false);
}

async function load() {
  await exclusive(async () => {
    if (await page.api.load() === 1) {
      page.unsaved.clear();
      drawConfig();
      say('config', 'Loaded what the repeater holds.', 'ok');
    } else {
      await reportFailure('config');
    }
  });
}

async function save() {
  await exclusive(async () => {
    const ok = await page.api.save() === 1;
    if (ok) {
      page.unsaved.clear();
      drawConfig();
      say('config', page.api.message(), 'ok');
    } else {
      await reportFailure('config');
    }
  });
}

async function setSlot(slot) {
  if (page.busy) return;
  const at = page.api.slotPosition(slot);
  const current = at < 0 ? null : {rate: Math.floor(at / 1000), point: at % 1000};
  const choice = await openBitRatePicker(page.api, slot + 1, current);
  if (choice !== null && !page.busy) {
    page.api.setSlot(slot, choice.rate, choice.point);
    page.unsaved.add(slot);
    drawConfig();
  }
  $('set-' + slot).focus();
}

function clickListen(channel) {
  if (!page.busy) {
    page.api.clickListen(channel);
    page.unsaved.add('listen');
  }
  drawConfig();
}

function setDefault() {
  if (page.busy) return;
  page.api.setDefault();
  for (let s = 0; s < page.api.constants.slotCount; ++s) page.unsaved.add(s);
  page.unsaved.add('listen');
  drawConfig();
}

function usingFile() {
  return $('image-file-choice').checked;
}

// Checks a picked file's size with the core before anything is read from it.
function checkPickedFile() {
  const file = $('image-file').files[0];
  let problem = '';
  if (usingFile()) {
    problem = file ? page.api.imageProblem(file.size) : 'Choose a file first.';
  }
  $('image-problem').hidden = !problem;
  $('image-problem').textContent = problem;
  return problem ? undefined : (usingFile() ? file : null);
}

// Opens the dialog `name` with Cancel focused; true when its button name-ok closed it.
function ask(name) {
  const dialog = $(name);
  const okButton = $(name + '-ok');
  const cancelButton = $(name + '-cancel');
  return new Promise((resolve) => {
    let answer = false;
    const ok = () => {
      answer = true;
      dialog.close();
    };
    const cancel = () => dialog.close();
    const closed = () => {
      okButton.removeEventListener('click', ok);
      cancelButton.removeEventListener('click', cancel);
      dialog.removeEventListener('close', closed);
      resolve(answer);
    };
    okButton.addEventListener('click', ok);
    cancelButton.addEventListener('click', cancel);
    dialog.addEventListener('close', closed);
    dialog.showModal();
    cancelButton.focus();
  });
}

// The update's confirmation: the image and what the repeater runs now.
function confirmUpdate(facts) {
  $('confirm-image').textContent = facts.image;
  $('confirm-size').textContent = page.api.grouped(facts.bytes) + ' bytes';
  $('confirm-crc').textContent = facts.crc;
  $('confirm-version').textContent = facts.version;
  $('confirm-warning').textContent = facts.foreign ? 'Not a raw firmware image: ' +
    'it is written as it is, at your request.' : '';
  $('confirm-warning').hidden = !facts.foreign;
  return ask('confirm');
}

function onUpdateProgress(kind, value) {
  const figures = page.update;
  const constants = page.api.constants;
  if (kind === constants.progressRange) {
    $('progress').max = value;
    $('progress').value = 0;
    figures.total = value;
    figures.started = performance.now();
  } else if (kind === constants.progressPosition) {
    $('progress').value = value;
    const percent = page.api.downloadPercent(value, figures.total);
    const seconds = (performance.now() - figures.started) / 1000;
    const rate = seconds > 0 ? value / seconds : 0;
    const left = rate > 0 ? (figures.total - value) / rate : 0;
    $('update-status').textContent = 'Writing... ' + percent + ' %';
    const grouped = page.api.grouped;
    $('update-figures').textContent = grouped(value) + ' of ' + grouped(figures.total) +
      ' bytes, ' + grouped(rate) + ' bytes/s, ' + left.toFixed(1) + ' s left';
  }
}

// Reads the repeater's version before asking, so that the confirmation can show it.
async function versionBeforeUpdate() {
  let version = null;
  await exclusive(async () => {
    if (await page.api.readVersion() === 1) {
      drawVersion(true);
      version = page.api.versionText();
    } else {
      await reportFailure('firmware');
    }
  });
  return version;
}

async function runUpdate() {
  const file = checkPickedFile();
  if (file === undefined || page.busy) return;
  const image = file ? new Uint8Array(await file.arrayBuffer()) : null;
  if (image !== null) {
    // The core owns the buffer; the view is taken after it exists (memory may have grown).
    const at = page.api.imageBuffer(image.length);
    page.api.core.HEAPU8.set(image, at);
  }
  const picked = image !== null ? 1 : 0;
  // A file that is recognisably something else is refused unless the user says so twice.
  const foreign = image !== null ? page.api.imageForeign() : '';
  if (foreign) {
    $('foreign-text').textContent = foreign;
    if (!await ask('foreign')) {
      say('firmware', foreign + ' Nothing was sent.', 'error');
      return;
    }
  }
  const version = await versionBeforeUpdate();
  if (version === null) return;
  const confirmed = await confirmUpdate({
    image: file ? file.name : page.api.carriedName(),
    bytes: file ? file.size : page.api.carriedBytes(),
    crc: page.api.imageCrc(picked),
    version,
    foreign: foreign !== '',
  });
  if (!confirmed) return;
  $('update-failure').hidden = true;
  $('update-figures').textContent = '';
  $('update-status').textContent = 'Starting...';
  say('firmware', '', '');
  page.updating = true;
  await exclusive(async () => {
    page.update = {total: 0, started: performance.now()};
    await page.api.update(picked, foreign ? 1 : 0);
    document.body.dataset.updateMs = String(performance.now() - page.update.started);
    // The core words the ending: the status, where a transfer stopped, why, the version after.
    const result = JSON.parse(page.api.updateResult());
    $('update-status').textContent = result.status || '\u00a0';
    if (result.written) {
      drawVersion(result.versionRead);
      say('firmware', result.message, result.succeeded ? 'ok' : 'error');
    } else if (!result.status) {
      say('firmware', result.message, 'error');
    } else {
      $('update-figures').textContent = result.stoppedAt;
      $('update-failure-text').textContent = result.message;
      $('update-failure').hidden = false;
    }
    if (result.failure === page.api.constants.failureLineLost) {
      stopRefresh();
      await page.api.disconnect();
      offerReconnect(null);
    }
  });
  page.updating = false;
}

async function updateAgain() {
  if (page.api.connected() !== 1) {
    const how = page.demo ? 'demo' : page.knownPort ? 'known' : 'chooser';
    if (!await connect(how)) return;
  }
  await runUpdate();
}

// The wire trace since the page opened, as tarvelctl --trace writes it.
function downloadLog() {
  const blob = new Blob([page.api.trace()], {type: 'text/plain'});
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  const stamp = new Date().toISOString().replace(/[:.]/g, '-').slice(0, 19);
  link.download = 'tarvel-trace-' + stamp + '.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// Leaving with changes not saved, or in the middle of an update, asks first.
function beforeUnload(event) {
  if (page.updating || page.unsaved.size > 0) {
    event.preventDefault();
    event.returnValue = '';
  }
}

function wire() {
  for (let s = 0; s < page.api.constants.slotCount; ++s) {
    $('set-' + s).addEventListener('click', () => setSlot(s));
  }
  $('connect').addEventListener('click', () => connect('chooser'));
  $('reconnect').addEventListener('click', () => connect('known'));
  $('demo').addEventListener('click', () => connect('demo'));
  $('disconnect').addEventListener('click', disconnect);
  $('read-version').addEventListener('click', readVersion);
  $('read').addEventListener('click', () => readCounters(false));
  $('refresh').addEventListener('change', toggleRefresh);
  $('load').addEventListener('click', load);
  $('save').addEventListener('click', save);
  $('default').addEventListener('click', setDefault);
  $('listen-0').addEventListener('click', () => clickListen(0));
  $('listen-1').addEventListener('click', () => clickListen(1));
  $('update').addEventListener('click', runUpdate);
  $('update-again').addEventListener('click', updateAgain);
  $('download-log').addEventListener('click', downloadLog);
  $('image-carried').addEventListener('change', checkPickedFile);
  $('image-file-choice').addEventListener('change', checkPickedFile);
  $('image-file').addEventListener('change', () => {
    $('image-file-choice').checked = true;
    checkPickedFile();
  });
  window.addEventListener('beforeunload', beforeUnload);
  if (serialUsable()) {
    // An adapter granted before and plugged in again.
    navigator.serial.addEventListener('connect', (event) => {
      if (page.api.connected() === 1) return;
      offerReconnect(event.target);
      say('port', 'A serial adapter was plugged in: press Reconnect to use it.', '');
    });
  }
}

// Installable and offline when served: a manifest and a service worker. A page opened from a
// file has neither (the browser refuses both there), and needs neither.
function installable() {
  if (!/^https?:$/.test(location.protocol) || !('serviceWorker' in navigator)) return;
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

// The WebAssembly compiles while the rest of the page is parsed.
const scriptStart = performance.now();
const corePromise = createTarvelCore();

async function start() {
  $('insecure').hidden = window.isSecureContext;
  $('no-serial').hidden = !window.isSecureContext || 'serial' in navigator;
  const parsed = performance.now();
  const core = await corePromise;
  const instantiated = performance.now();
  core.onUpdateProgress = onUpdateProgress;
  page.api = bindCore(core);  // builds the bit-rate table
  const built = performance.now();
  for (let k = 0; k < page.api.constants.counterCount; ++k) {
    $('counter-label-' + k).textContent = page.api.counterLabel(k);
  }
  wire();
  $('carried-caption').textContent = page.api.carriedName() + ' (' +
    page.api.grouped(page.api.carriedBytes()) + ' bytes)';
  $('about-text').textContent = page.api.about();
  checkPickedFile();
  drawConfig();
  drawCounters(false);
  drawEnabling();
  const ready = performance.now();
  document.body.dataset.timing = 'scripts at ' + scriptStart.toFixed(1) + ' ms, parsed at ' +
    parsed.toFixed(1) + ' ms, instantiated at ' + instantiated.toFixed(1) + ' ms, table ' +
    (built - instantiated).toFixed(1) + ' ms, drawn ' + (ready - built).toFixed(1) + ' ms';
  document.body.dataset.ready = String(ready);
  installable();
  await offerGrantedPort();
}

// A port this page was granted before: Reconnect takes it without the chooser. Its button has
// room kept in the row, so offering it moves nothing.
async function offerGrantedPort() {
  if (!serialUsable()) return;
  const granted = await navigator.serial.getPorts();
  if (granted.length > 0 && page.knownPort === null) {
    granted.forEach(watchPort);
    offerReconnect(granted.at(-1));
  }
  document.body.dataset.portsChecked = 'true';
}

document.addEventListener('DOMContentLoaded', () => {
  start().catch((error) => {
    $('port-state').textContent = 'The page could not start: ' + error;
  });
});
