// The firmware panel: the version, the image to write (the carried one or a file), the update's
// two confirmations, its progress and how it ended.
import {$, input, say} from './dom.js';
import {ask} from './dialog.js';
import {exclusive, reportFailure, lineLost, dropLostLine, whenConnectionEnds} from './session.js';
import {drawEnabling} from './controls.js';
import {page, core, facts, refresh} from './state.js';
import {durationText, lineSeconds} from './words.js';
import {markUpdateTime} from './test-hooks.js';

/** @param {boolean} ok  false: nothing known (the read failed) */
export function drawVersion(ok) {
  $('version').textContent = ok ? refresh().version : '';
}

async function readVersion() {
  await exclusive(async () => {
    const ok = await core().readVersion() === 1;
    drawVersion(ok);
    if (ok) say('firmware', '', ''); else await reportFailure('firmware');
  });
}

function usingFile() {
  return input('image-file-choice').checked;
}

/**
 * Checks a picked file's size with the core before anything is read from it: the file, null for
 * the carried image, undefined when nothing can be written (the problem is shown).
 * @returns {File | null | undefined}
 */
function checkPickedFile() {
  const file = input('image-file').files?.[0];
  let problem = '';
  if (usingFile()) {
    problem = file ? core().imageProblem(file.size) : 'Choose a file first.';
  }
  $('image-problem').hidden = !problem;
  $('image-problem').textContent = problem;
  // Update stays off while the image chosen cannot be written; the problem says why.
  page.imageBlocked = problem !== '';
  drawEnabling();
  return problem ? undefined : (usingFile() ? file ?? null : null);
}

/**
 * The update's confirmation: the image and what the repeater runs now.
 * @param {{image: string, bytes: number, crc: string, version: string, foreign: boolean}} facts
 */
function confirmUpdate(facts) {
  $('confirm-image').textContent = facts.image;
  $('confirm-size').textContent = core().byteCount(facts.bytes);
  $('confirm-time').textContent = 'about ' + durationText(lineSeconds(facts.bytes));
  $('confirm-crc').textContent = facts.crc;
  $('confirm-version').textContent = facts.version;
  $('confirm-warning').textContent = facts.foreign ? 'Not a raw firmware image: ' +
    'it is written as it is, at your request.' : '';
  $('confirm-warning').hidden = !facts.foreign;
  return ask('confirm');
}

/**
 * What the core reports while it writes: the image's size once, then how far the repeater has
 * acknowledged.
 * @param {number} kind  progressRange or progressPosition
 * @param {number} value  bytes
 */
function onUpdateProgress(kind, value) {
  const figures = page.update;
  const {progressRange, progressPosition} = facts();
  const progress = $('progress', HTMLProgressElement);
  if (figures === null) return;
  if (kind === progressRange) {
    progress.max = value;
    progress.value = 0;
    figures.total = value;
    figures.started = performance.now();
  } else if (kind === progressPosition) {
    progress.value = value;
    const percent = core().downloadPercent(value, figures.total);
    const seconds = (performance.now() - figures.started) / 1000;
    const rate = seconds > 0 ? value / seconds : 0;
    const left = rate > 0 ? (figures.total - value) / rate : 0;
    $('update-status').textContent = 'Writing... ' + percent + ' %';
    const {grouped, byteCount} = core();
    // Once every byte is acknowledged only the end of the update is left, which takes no time
    // worth a figure.
    $('update-figures').textContent = grouped(value) + ' of ' + byteCount(figures.total) + ', ' +
      grouped(rate) + ' bytes/s' + (value < figures.total && rate > 0 ?
      ', ' + durationText(left) + ' left' : '');
  }
}

/** Reads the repeater's version before asking, so that the confirmation can show it. */
async function versionBeforeUpdate() {
  /** @type {string | null} */
  let version = null;
  await exclusive(async () => {
    if (await core().readVersion() === 1) {
      drawVersion(true);
      version = refresh().version;
    } else {
      await reportFailure('firmware');
    }
  });
  return version;
}

/**
 * The failure box, with its button to run the update again, in the place of the panel's result.
 * @param {boolean} shown
 */
function showFailure(shown) {
  $('update-failure').hidden = !shown;
  $('firmware-result').hidden = shown;
}

/** How an update that ran ended, in the core's words: the status, where it stopped, why. */
async function showOutcome() {
  const ending = core().updateResult();
  const text = refresh().message;
  $('update-status').textContent = ending.status || '\u00a0';
  if (ending.written) {
    drawVersion(ending.versionRead);
    say('firmware', text, ending.succeeded ? 'ok' : 'error');
  } else if (!ending.status) {
    say('firmware', text, 'error');
  } else {
    $('update-figures').textContent = ending.stoppedAt;
    $('update-failure-text').textContent = text;
    showFailure(true);
  }
  if (lineLost()) await dropLostLine('firmware');
}

export async function runUpdate() {
  const file = checkPickedFile();
  if (file === undefined || page.busy) return;
  const image = file ? new Uint8Array(await file.arrayBuffer()) : null;
  if (image !== null) {
    // The core owns the buffer; the view is taken after it exists (memory may have grown).
    const at = core().imageBuffer(image.length);
    core().module.HEAPU8.set(image, at);
  }
  const picked = image !== null ? 1 : 0;
  // A file that is recognisably something else is refused unless the user says so twice.
  const foreign = image !== null ? core().imageForeign() : '';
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
    image: file ? file.name : facts().carriedName,
    bytes: file ? file.size : facts().carriedBytes,
    crc: core().imageCrc(picked),
    version,
    foreign: foreign !== '',
  });
  if (!confirmed) return;
  showFailure(false);
  $('update-figures').textContent = '';
  $('update-status').textContent = 'Starting...';
  say('firmware', '', '');
  page.updating = true;
  await exclusive(async () => {
    page.update = {total: 0, started: performance.now()};
    await core().update(picked, foreign ? 1 : 0);
    markUpdateTime(performance.now() - page.update.started);
    await showOutcome();
  });
  page.updating = false;
}

export function startFirmware() {
  // A version read from a repeater that is gone says nothing about the next one.
  whenConnectionEnds(() => drawVersion(false));
  core().module.onUpdateProgress = onUpdateProgress;
  $('carried-caption').textContent = facts().carriedName + ' (' +
    core().byteCount(facts().carriedBytes) + ')';
  $('read-version').addEventListener('click', readVersion);
  $('update').addEventListener('click', runUpdate);
  input('image-carried').addEventListener('change', checkPickedFile);
  input('image-file-choice').addEventListener('change', checkPickedFile);
  input('image-file').addEventListener('change', () => {
    input('image-file-choice').checked = true;
    checkPickedFile();
  });
  checkPickedFile();
}
