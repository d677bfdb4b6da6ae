// The firmware panel: the version, the image to write (the carried one or a file, with its
// manifest when one is chosen), the update's confirmations, its progress and how it ended.
import {$, input, say} from './dom.js';
import {ask} from './dialog.js';
import {exclusive, reportFailure, lineLost, dropLostLine, whenConnectionEnds} from './session.js';
import {drawEnabling} from './controls.js';
import {page, core, facts, refresh} from './state.js';
import {durationText, lineSeconds} from './words.js';
import {markUpdateTime, markManifestRead} from './test-hooks.js';

/** @typedef {import('./core.js').UpdateEnding} UpdateEnding */

/** @param {boolean} ok  false: nothing known (the read failed) */
export function drawVersion(ok) {
  $('version').textContent = ok ? refresh().version : '';
}

async function readVersion() {
  await exclusive(async () => {
    const result = await core().readVersion();
    drawVersion(result.ok);
    if (result.ok) say('firmware', '', ''); else await reportFailure('firmware', result);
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
  const manifest = page.manifest;
  let problem = '';
  if (usingFile()) {
    problem = page.manifestProblem || (file ? core().imageProblem(file.size).text :
      manifest ? 'Choose the image that the manifest describes (' + manifest.image + ').' :
        'Choose a file first.');
  }
  $('manifest-taken').hidden = manifest === null;
  $('manifest-summary').textContent = manifest === null ? '' : manifest.text +
    (usingFile() ? '' : ' (for a file: the carried image is written without it)');
  $('image-problem').hidden = !problem;
  $('image-problem').textContent = problem;
  // Update stays off while the image chosen cannot be written; the problem says why.
  page.imageBlocked = problem !== '';
  drawEnabling();
  return problem ? undefined : (usingFile() ? file ?? null : null);
}

/**
 * A chosen manifest, read by the core for the picked image; a file that is no manifest leaves
 * none, and its problem keeps Update off.
 */
async function chooseManifest() {
  const file = input('manifest-file').files?.[0];
  if (!file) {
    dropManifest();
    return;
  }
  // At most the limit is read: a larger file is no manifest, and the core says so by its size.
  const bytes = new Uint8Array(await file.slice(0, facts().manifestBytes).arrayBuffer());
  core().module.HEAPU8.set(bytes, core().manifestBuffer(bytes.length));
  const taken = core().takeManifest(file.name, file.size);
  page.manifest = taken.ok ? {text: taken.text, version: taken.version, image: taken.image} : null;
  page.manifestProblem = taken.ok ? '' : taken.text;
  input('image-file-choice').checked = true;
  checkPickedFile();
  markManifestRead();
}

function dropManifest() {
  core().dropManifest();
  page.manifest = null;
  page.manifestProblem = '';
  input('manifest-file').value = '';
  checkPickedFile();
}

/**
 * The image's SHA-256 in hexadecimal, from the browser's Web Crypto; null where the page may not
 * use it (opened over plain http from another computer).
 * @param {Uint8Array<ArrayBuffer>} image
 */
async function sha256Hex(image) {
  if (!globalThis.crypto?.subtle) return null;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', image));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/**
 * The update's confirmation: the image and what the repeater runs now; with a manifest, the
 * version the image carries and its SHA-256, checked.
 * @param {{image: string, bytes: number, crc: string, version: string, foreign: boolean,
 *   manifest: {version: string, sha256: string} | null}} facts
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
  $('confirm-manifest').hidden = facts.manifest === null;
  $('confirm-image-version').textContent = facts.manifest ?
    'Version ' + facts.manifest.version + ', by its manifest (size and SHA-256 match)' : '';
  $('confirm-sha256').textContent = facts.manifest ? facts.manifest.sha256 : '';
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

/**
 * Before asking: the core reads the repeater's version and says what the update would do (a dry
 * run of the same checked update), so that the confirmation can show the version and a repeater
 * that the manifest's version would leave alone is asked about first. Null when it cannot go on
 * (the failure is shown).
 * @param {number} picked
 * @param {boolean} writeForeign
 * @returns {Promise<UpdateEnding | null>}
 */
async function planUpdate(picked, writeForeign) {
  const found = {plan: /** @type {UpdateEnding | null} */ (null)};
  await exclusive(async () => {
    const ending = await core().update(picked, writeForeign ? 1 : 0, 0, 0, 1);
    if (ending.versionBefore) drawVersion(true);
    if (ending.step) found.plan = ending;
    else await reportFailure('firmware', ending);
  });
  return found.plan;
}

/**
 * A repeater that the manifest's version leaves alone: written only when the operator says so.
 * @param {UpdateEnding} plan  step 'same' or 'downgrade'
 */
async function askVersionStep(plan) {
  const same = plan.step === 'same';
  if (same) {
    $('same-version-text').textContent = 'It runs version ' + plan.versionBefore +
      ', the manifest\'s. Writing the image again is needed only to repair it.';
  } else {
    $('downgrade-text').textContent = 'It runs version ' + plan.versionBefore +
      '; the image carries ' + plan.imageVersion + ', older.';
  }
  if (await ask(same ? 'same-version' : 'downgrade')) return true;
  // The core's words for the update left alone, as tarvelctl's.
  say('firmware', plan.text, same ? 'ok' : 'error');
  return false;
}

/**
 * The failure box, with its button to run the update again, in the place of the panel's result.
 * @param {boolean} shown
 */
function showFailure(shown) {
  $('update-failure').hidden = !shown;
  $('firmware-result').hidden = shown;
}

/**
 * Takes away how the last update ended (its status line, figures, bar and failure box): it spoke
 * of a connection that has ended, or that a new one replaces.
 */
export function clearUpdateEnding() {
  showFailure(false);
  $('update-status').textContent = '\u00a0';
  $('update-figures').textContent = '';
  const progress = $('progress', HTMLProgressElement);
  progress.max = 1;
  progress.value = 0;
}

/**
 * How an update that ran ended, in the core's words: the status, where it stopped, why.
 * @param {UpdateEnding} ending
 */
async function showOutcome(ending) {
  const text = ending.text;
  $('update-status').textContent = ending.status || '\u00a0';
  if (ending.written) {
    drawVersion(ending.versionRead);
    say('firmware', text, ending.succeeded ? 'ok' : 'error');
  } else if (!ending.status) {
    say('firmware', text, ending.succeeded ? 'ok' : 'error');
  } else {
    $('update-figures').textContent = ending.stoppedAt;
    $('update-failure-text').textContent = text;
    showFailure(true);
  }
  if (lineLost(ending)) await dropLostLine('firmware');
}

export async function runUpdate() {
  const file = checkPickedFile();
  if (file === undefined || page.busy) return;
  const image = file ? new Uint8Array(await file.arrayBuffer()) : null;
  const manifest = file ? page.manifest : null;
  /** @type {string | null} */
  let sha256 = '';
  /** @type {import('./core.js').ImageCheck | null} */
  let foreign = null;
  if (image !== null) {
    // The core owns the buffer; the view is taken after it exists (memory may have grown).
    const at = core().imageBuffer(image.length);
    core().module.HEAPU8.set(image, at);
    sha256 = manifest ? await sha256Hex(image) : '';
    if (sha256 === null) {
      say('firmware', 'This browser gives the page no SHA-256 here (it is not opened over ' +
        'https, from localhost or from the file), so the image cannot be checked against its ' +
        'manifest. Nothing was sent.', 'error');
      return;
    }
    // The update's own checks, before anything is sent: the size, the manifest's size and
    // SHA-256, and a file that is recognisably something else, written only when the user says
    // so twice.
    const check = core().imageCheck(sha256);
    if (check.verdict === facts().imageForeign) {
      foreign = check;
    } else if (!check.ok) {
      say('firmware', check.text, 'error');
      return;
    }
  }
  const picked = image !== null ? 1 : 0;
  if (foreign) {
    $('foreign-text').textContent = foreign.question;
    if (!await ask('foreign')) {
      say('firmware', foreign.text, 'error');
      return;
    }
  }
  const plan = await planUpdate(picked, foreign !== null);
  if (plan === null) return;
  const again = plan.step === 'same';
  const older = plan.step === 'downgrade';
  if ((again || older) && !await askVersionStep(plan)) return;
  const confirmed = await confirmUpdate({
    image: file ? file.name : facts().carriedName,
    bytes: file ? file.size : facts().carriedBytes,
    crc: core().imageCrc(picked),
    version: refresh().version,
    foreign: foreign !== null,
    manifest: manifest && sha256 ? {version: manifest.version, sha256} : null,
  });
  if (!confirmed) return;
  showFailure(false);
  $('update-figures').textContent = '';
  $('update-status').textContent = 'Starting...';
  say('firmware', '', '');
  page.updating = true;
  await exclusive(async () => {
    try {
      page.update = {total: 0, started: performance.now()};
      const ending = await core().update(picked, foreign ? 1 : 0, again ? 1 : 0, older ? 1 : 0, 0);
      markUpdateTime(performance.now() - page.update.started);
      await showOutcome(ending);
    } finally {
      // Before the call's end draws the controls: what the update kept off comes back then.
      page.updating = false;
    }
  });
  page.updating = false;
}

export function startFirmware() {
  // A version read from a repeater that is gone says nothing about the next one, nor does an
  // update's ending, unless the update itself lost the line (then it says what the repeater holds).
  whenConnectionEnds(() => {
    drawVersion(false);
    if (!page.updating) clearUpdateEnding();
  });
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
  input('manifest-file').addEventListener('change', chooseManifest);
  $('manifest-drop').addEventListener('click', dropManifest);
  checkPickedFile();
}
