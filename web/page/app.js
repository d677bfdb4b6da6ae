// The page's script: it moves the user's clicks and the serial port's bytes to the WebAssembly
// core and draws what the core says. The protocol, the table, the configuration rules and the
// update all live in the core.
'use strict';

const COUNTER_COUNT = 12;
const SLOT_COUNT = 6;
const FAILURE_LINE_LOST = 4;  // web::Failure::kLineLost
const OUTCOME_COMPLETE = 0;   // UpdateOutcome::kComplete
const OUTCOME_REJECTED = 4;   // UpdateOutcome::kImageRejected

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
    rateText: plain('tarvel_rate_text', 'string', ['number']),
    rateNote: plain('tarvel_rate_note', 'string', ['number']),
    pointCount: plain('tarvel_point_count', 'number', ['number']),
    pointText: plain('tarvel_point_text', 'string', ['number', 'number', 'number']),
    connect: waits('tarvel_connect', ['number']),
    disconnect: waits('tarvel_disconnect'),
    connected: plain('tarvel_connected', 'number'),
    readVersion: waits('tarvel_read_version'),
    versionText: plain('tarvel_version_text', 'string'),
    readCounters: waits('tarvel_read_counters'),
    counterText: plain('tarvel_counter_text', 'string', ['number']),
    counterLabel: plain('tarvel_counter_label', 'string', ['number']),
    load: waits('tarvel_load'),
    save: waits('tarvel_save'),
    update: waits('tarvel_update', ['number']),
    setSlot: plain('tarvel_set_slot', 'number', ['number', 'number', 'number']),
    setDefault: plain('tarvel_default', null),
    clickListen: plain('tarvel_click_listen', null, ['number']),
    slotText: plain('tarvel_slot_text', 'string', ['number']),
    listenBox: plain('tarvel_listen_box', 'number', ['number']),
    message: plain('tarvel_message', 'string'),
    failure: plain('tarvel_failure', 'number'),
    imageProblem: plain('tarvel_image_problem', 'string', ['number']),
    imageBuffer: plain('tarvel_image_buffer', 'number', ['number']),
    carriedBytes: plain('tarvel_carried_image_bytes', 'number'),
    updateCaption: plain('tarvel_update_caption', 'string'),
  };
}

const page = {
  api: null,
  busy: false,
  demo: false,
  lastCounters: null,
  refreshTimer: null,
  update: null,  // figures of the update under way
  finished: 0,   // calls into the core that have ended, for anyone watching the page
};

// 13597 as "13,597" (toLocaleString would wake the locale machinery, slow at start-up).
function grouped(value) {
  return String(Math.round(value)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function say(text, kind) {
  const box = $('message');
  box.hidden = !text;
  box.textContent = text || '';
  box.className = 'message ' + (kind || '');
  box.setAttribute('role', kind === 'error' ? 'alert' : 'status');
}

// Enables what the state allows: the port buttons while connected and idle, the record's own
// controls whenever nothing is under way (the core takes one call at a time).
function drawEnabling() {
  const api = page.api;
  const connected = api !== null && api.connected() === 1;
  const idle = api !== null && !page.busy;
  $('connect').disabled = !idle || connected || !('serial' in navigator);
  $('demo').disabled = !idle || connected;
  $('disconnect').disabled = !idle || !connected;
  for (const id of ['load', 'save', 'read', 'read-version', 'update']) {
    $(id).disabled = !idle || !connected;
  }
  $('refresh').disabled = !connected;
  for (const id of ['default', 'listen-0', 'listen-1', 'image-carried', 'image-file-choice',
    'image-file']) {
    $(id).disabled = !idle;
  }
  for (let s = 0; s < SLOT_COUNT; ++s) {
    $('set-' + s).disabled = !idle;
  }
  $('update-again').disabled = !idle;
  $('port-state').textContent = api === null ? 'Loading…' :
    connected ? (page.demo ? 'Connected to the Demo repeater' : 'Connected') : 'Not connected';
  document.body.classList.toggle('busy', page.busy);
}

function drawConfig() {
  for (let s = 0; s < SLOT_COUNT; ++s) {
    $('slot-' + s).textContent = page.api.slotText(s);
  }
  $('listen-0').checked = page.api.listenBox(0) === 1;
  $('listen-1').checked = page.api.listenBox(1) === 1;
}

function drawCounters(ok) {
  const values = [];
  for (let k = 0; k < COUNTER_COUNT; ++k) {
    values.push(ok ? page.api.counterText(k) : '');
  }
  for (let k = 0; k < COUNTER_COUNT; ++k) {
    const cell = $('counter-' + k);
    const change = $('change-' + k);
    const before = page.lastCounters ? page.lastCounters[k] : '';
    const changed = ok && before !== '' && before !== values[k];
    cell.textContent = values[k];
    cell.classList.toggle('changed', changed);
    change.textContent = changed ? difference(before, values[k]) : '';
  }
  page.lastCounters = ok ? values : null;
}

function difference(before, after) {
  const delta = BigInt(after) - BigInt(before);
  return (delta > 0n ? '+' : '') + delta.toString();
}

// Runs one call into the core that may wait for the repeater; nothing else runs meanwhile.
async function exclusive(work) {
  if (page.busy || page.api === null) return false;
  page.busy = true;
  drawEnabling();
  try {
    await work();
  } catch (error) {
    say('Unexpected error in the page: ' + error, 'error');
  } finally {
    page.busy = false;
    drawEnabling();
    document.body.dataset.finished = String(++page.finished);
  }
  return true;
}

// After a failed call: the core's text, and a lost port closed for good.
async function reportFailure() {
  const lost = page.api.failure() === FAILURE_LINE_LOST;
  say(page.api.message(), 'error');
  if (lost) {
    stopRefresh();
    await page.api.disconnect();
  }
  return lost;
}

async function choosePort() {
  try {
    const port = await navigator.serial.requestPort();
    port.addEventListener('disconnect', () => portWentAway(port));
    page.api.core.serialPortChosen = port;
  } catch (error) {
    page.api.core.serialPortChosen = null;
  }
}

// The adapter was unplugged while nothing ran (during a call the core notices it itself).
function portWentAway(port) {
  if (page.busy || page.demo || page.api.connected() !== 1 ||
      port !== page.api.core.serialPortChosen) {
    return;
  }
  stopRefresh();
  exclusive(() => page.api.disconnect()).then(() =>
    say('The serial port has gone away (was the adapter unplugged?). Connect again.', 'error'));
}

async function connect(demo) {
  if (!demo) {
    // The chooser must open straight from the click, before anything else is awaited.
    await choosePort();
  }
  let ok = false;
  await exclusive(async () => {
    ok = await page.api.connect(demo ? 1 : 0) === 1;
    page.demo = ok && demo;
    say(ok ? '' : page.api.message(), ok ? '' : 'error');
  });
  return ok;
}

async function disconnect() {
  stopRefresh();
  await exclusive(async () => {
    await page.api.disconnect();
    say('', '');
  });
}

async function readVersion() {
  await exclusive(async () => {
    const ok = await page.api.readVersion() === 1;
    $('version').textContent = ok ? page.api.versionText() : '';
    if (ok) say('', ''); else await reportFailure();
  });
}

async function readCounters(quiet) {
  await exclusive(async () => {
    const ok = await page.api.readCounters() === 1;
    drawCounters(ok);
    if (ok) {
      if (!quiet) say('', '');
    } else {
      stopRefresh();
      await reportFailure();
    }
  });
}

function stopRefresh() {
  if (page.refreshTimer !== null) clearInterval(page.refreshTimer);
  page.refreshTimer = null;
  $('refresh').checked = false;
}

function toggleRefresh() {
  if (!$('refresh').checked) {
    stopRefresh();
    return;
  }
  readCounters(false);
  page.refreshTimer = setInterval(() => {
    // While a dialog is open the page calls into the core to draw it: no read may be suspended
    // in the core meanwhile.
    if (!page.busy && document.querySelector('dialog[open]') === null) readCounters(true);
  }, 1000);
}

async function load() {
  await exclusive(async () => {
    if (await page.api.load() === 1) {
      drawConfig();
      say('', '');
    } else {
      await reportFailure();
    }
  });
}

async function save() {
  await exclusive(async () => {
    const ok = await page.api.save() === 1;
    if (ok) say(page.api.message(), 'ok'); else await reportFailure();
  });
}

async function setSlot(slot) {
  if (page.busy) return;
  const choice = await openBitRatePicker(page.api, slot + 1);
  if (choice !== null && !page.busy) {
    page.api.setSlot(slot, choice.rate, choice.point);
    drawConfig();
  }
  $('set-' + slot).focus();
}

function clickListen(channel) {
  if (page.busy) return;
  page.api.clickListen(channel);
  drawConfig();
}

function setDefault() {
  if (page.busy) return;
  page.api.setDefault();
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
  $('update').textContent = usingFile() ? 'F/W Update from file' : page.api.updateCaption();
  return problem === '' ? (usingFile() ? file : null) : undefined;
}

function confirmUpdate(detail) {
  const dialog = $('confirm');
  $('confirm-detail').textContent = detail;
  return new Promise((resolve) => {
    let answer = false;
    const ok = () => { answer = true; dialog.close(); };
    const cancel = () => dialog.close();
    const closed = () => {
      $('confirm-ok').removeEventListener('click', ok);
      $('confirm-cancel').removeEventListener('click', cancel);
      dialog.removeEventListener('close', closed);
      resolve(answer);
    };
    $('confirm-ok').addEventListener('click', ok);
    $('confirm-cancel').addEventListener('click', cancel);
    dialog.addEventListener('close', closed);
    dialog.showModal();
    $('confirm-ok').focus();
  });
}

function onUpdateProgress(kind, value, text) {
  const figures = page.update;
  if (kind === 0) {
    $('progress').max = value;
    $('progress').value = 0;
    figures.total = value;
    figures.started = performance.now();
  } else if (kind === 1) {
    $('progress').value = value;
    const seconds = (performance.now() - figures.started) / 1000;
    const rate = seconds > 0 ? value / seconds : 0;
    const left = rate > 0 ? (figures.total - value) / rate : 0;
    $('update-figures').textContent = Math.floor(value * 100 / figures.total) + ' %, ' +
      grouped(value) + ' of ' + grouped(figures.total) + ' bytes, ' + grouped(rate) +
      ' bytes/s, ' + left.toFixed(1) + ' s left';
  } else {
    $('update-status').textContent = text;
  }
}

async function runUpdate() {
  const file = checkPickedFile();
  if (file === undefined) return;
  const bytes = file ? file.size : page.api.carriedBytes();
  const what = file ? 'the file ' + file.name : 'the carried image';
  if (!await confirmUpdate('Write ' + what + ' (' + grouped(bytes) + ' bytes) into the repeater.')) {
    return;
  }
  const image = file ? new Uint8Array(await file.arrayBuffer()) : null;
  $('update-failure').hidden = true;
  $('update-figures').textContent = '';
  say('', '');
  await exclusive(async () => {
    if (image !== null) {
      // The core owns the buffer; the view is taken after it exists (memory may have grown).
      const at = page.api.imageBuffer(image.length);
      page.api.core.HEAPU8.set(image, at);
    }
    page.update = {total: 0, started: performance.now()};
    const outcome = await page.api.update(image !== null ? 1 : 0);
    document.body.dataset.updateMs = String(performance.now() - page.update.started);
    const text = page.api.message();
    if (outcome === OUTCOME_COMPLETE) {
      say(text, 'ok');
    } else if (outcome === OUTCOME_REJECTED) {
      say(text, 'error');
    } else {
      const done = Number($('progress').value);
      $('update-figures').textContent = page.update.total > 0 ?
        'Stopped at ' + Math.floor(done * 100 / page.update.total) + ' %, ' + grouped(done) +
        ' of ' + grouped(page.update.total) + ' bytes' : '';
      $('update-failure-text').textContent = text;
      $('update-failure').hidden = false;
      const lost = await reportFailure();
      say(lost ? 'The adapter was lost during the update: see Firmware below.' : text, 'error');
    }
  });
}

async function updateAgain() {
  if (page.api.connected() !== 1) {
    if (!await connect(page.demo)) return;
  }
  await runUpdate();
}

function buildControls() {
  const slots = $('slots');
  for (let s = 0; s < SLOT_COUNT; ++s) {
    const row = document.createElement('div');
    row.className = 'slot';
    const label = document.createElement('span');
    label.id = 'slot-label-' + s;
    label.textContent = 'User BPS ' + (s + 1);
    const value = document.createElement('output');
    value.id = 'slot-' + s;
    value.setAttribute('aria-labelledby', label.id);
    const set = document.createElement('button');
    set.type = 'button';
    set.id = 'set-' + s;
    set.textContent = 'Set';
    set.setAttribute('aria-label', 'Set User BPS ' + (s + 1));
    set.addEventListener('click', () => setSlot(s));
    row.append(label, value, set);
    slots.append(row);
  }
  const counters = $('counters');
  for (let k = 0; k < COUNTER_COUNT; ++k) {
    const label = document.createElement('span');
    label.id = 'counter-label-' + k;
    label.textContent = page.api.counterLabel(k);
    const value = document.createElement('output');
    value.id = 'counter-' + k;
    value.setAttribute('aria-labelledby', label.id);
    const change = document.createElement('span');
    change.id = 'change-' + k;
    change.className = 'change';
    counters.append(label, value, change);
  }
}

function wire() {
  $('connect').addEventListener('click', () => connect(false));
  $('demo').addEventListener('click', () => connect(true));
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
  $('image-carried').addEventListener('change', checkPickedFile);
  $('image-file-choice').addEventListener('change', checkPickedFile);
  $('image-file').addEventListener('change', () => {
    $('image-file-choice').checked = true;
    checkPickedFile();
  });
}

// The WebAssembly compiles while the rest of the page is parsed.
const scriptStart = performance.now();
const corePromise = createTarvelCore();

async function start() {
  $('no-serial').hidden = 'serial' in navigator;
  const parsed = performance.now();
  const core = await corePromise;
  const instantiated = performance.now();
  core.onUpdateProgress = onUpdateProgress;
  page.api = bindCore(core);  // builds the bit-rate table
  const built = performance.now();
  buildControls();
  wire();
  $('carried-caption').textContent = 'the carried image v' +
    page.api.updateCaption().replace('F/W Update v', '') + ' (' +
    grouped(page.api.carriedBytes()) + ' bytes)';
  checkPickedFile();
  drawConfig();
  drawCounters(false);
  drawEnabling();
  const ready = performance.now();
  document.body.dataset.timing = 'scripts at ' + scriptStart.toFixed(1) + ' ms, parsed at ' +
    parsed.toFixed(1) + ' ms, instantiated at ' + instantiated.toFixed(1) + ' ms, table ' +
    (built - instantiated).toFixed(1) + ' ms, drawn ' + (ready - built).toFixed(1) + ' ms';
  document.body.dataset.ready = String(ready);
}

document.addEventListener('DOMContentLoaded', () => {
  start().catch((error) => {
    $('port-state').textContent = 'The page could not start: ' + error;
  });
});
