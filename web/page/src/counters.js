// The counters panel: twelve values with their change since the last read, a chart of each one's
// recent rate while the page refreshes them, and one line per read for a screen reader. Values
// that a failed read or the connection's end made old stay, marked as old.
import {$, input, say} from './dom.js';
import {drawSparkline} from './pictures.js';
import {exclusive, reportFailure, whenConnectionEnds} from './session.js';
import {page, core, facts, now, refresh} from './state.js';

// Samples of each counter's rate kept for its chart.
const SPARK_SAMPLES = 30;

/**
 * The last good read; ended once its connection has ended (the next read, maybe of another
 * repeater, is then no change from it).
 * @type {{at: number, values: string[], ended: boolean} | null}
 */
let lastRead = null;
/** @type {number[][]} per counter, its recent rates per second */
let rates = [];
/** @type {ReturnType<typeof setInterval> | null} */
let refreshTimer = null;

/** @param {string} id */
const sparkline = (id) => /** @type {SVGSVGElement} */ (/** @type {unknown} */ ($(id)));

/** "17:52:10", the time of day a read was made. @param {number} at  performance.now() */
function clock(at) {
  return new Date(performance.timeOrigin + at).toLocaleTimeString('en-GB', {hour12: false});
}

/**
 * The values of the last good read stay, marked as old, without the marks of what changed.
 * @param {string} why  what made them old, after "Old values, read at 17:52:10"
 */
function markOld(why) {
  clearMarks();
  if (lastRead === null) return;
  $('counters').classList.add('old');
  $('counters-age').textContent = 'Old values, read at ' + clock(lastRead.at) + ': ' + why + '.';
}

/** Takes off the highlights and changes of the last read (the values stay). */
function clearMarks() {
  for (let k = 0; k < facts().counterCount; ++k) {
    $('counter-' + k).classList.remove('changed');
    $('change-' + k).textContent = '';
    $('counter-row-' + k).classList.remove('trouble');
  }
}

/** Draws a good read: each value, what changed since the read before, and the charts. */
export function drawCounters() {
  const {counterCount, counterLabels, counterTrouble} = facts();
  const at = performance.now();
  const values = now().counters;
  const before = lastRead?.ended ? null : lastRead;
  const seconds = before ? (at - before.at) / 1000 : 0;
  let changed = 0;
  /** @type {string[]} */
  const rising = [];
  for (let k = 0; k < counterCount; ++k) {
    const delta = before ? BigInt(values[k]) - BigInt(before.values[k]) : 0n;
    $('counter-' + k).textContent = values[k];
    $('counter-' + k).classList.toggle('changed', delta !== 0n);
    $('change-' + k).textContent = delta === 0n ? '' : (delta > 0n ? '+' : '') + delta;
    const trouble = delta > 0n && counterTrouble[k];
    $('counter-row-' + k).classList.toggle('trouble', trouble);
    if (delta !== 0n) ++changed;
    if (trouble) rising.push(counterLabels[k]);
    if (refreshTimer !== null && before && seconds > 0) {
      rates[k] = [...(rates[k] || []), Number(delta) / seconds].slice(-SPARK_SAMPLES);
    }
    drawSparkline(sparkline('spark-' + k), refreshTimer !== null ? rates[k] || [] : []);
  }
  lastRead = {at, values, ended: false};
  $('counters').classList.remove('old');
  $('counters-age').textContent = '';
  // One line per read for a screen reader; the twelve boxes themselves stay quiet.
  $('counter-summary').textContent = 'Counters read: ' +
    (before ? (changed === 0 ? 'none changed' : changed + ' changed') : counterCount + ' values') +
    (rising.length > 0 ? '; rising: ' + rising.join(', ') : '') + '.';
}

/** @param {boolean} quiet  a refresh's read: a good read leaves the panel's result line alone */
async function readCounters(quiet) {
  await exclusive(async () => {
    const ok = await core().readCounters() === 1;
    refresh();
    if (ok) {
      drawCounters();
      if (!quiet) say('status', '', '');
    } else {
      stopRefresh();
      markOld('the read after them failed');
      await reportFailure('status');
    }
  });
}

/** Ends the refresh; the values stay, the marks of the last change and the charts go. */
export function stopRefresh() {
  if (refreshTimer !== null) clearInterval(refreshTimer);
  refreshTimer = null;
  rates = [];
  input('refresh').checked = false;
  if (page.core === null) return;
  clearMarks();
  for (let k = 0; k < facts().counterCount; ++k) drawSparkline(sparkline('spark-' + k), []);
}

function toggleRefresh() {
  if (!input('refresh').checked) {
    stopRefresh();
    return;
  }
  refreshTimer = setInterval(() => {
    // While a dialog is open the page calls into the core to draw it: no read may be suspended
    // in the core meanwhile.
    if (!page.busy && document.querySelector('dialog[open]') === null) readCounters(true);
  }, 1000);
  readCounters(false);
}

/** The counters' labels, once the core has started. */
export function startCounters() {
  facts().counterLabels.forEach((label, k) => {
    $('counter-label-' + k).textContent = label;
  });
  $('read').addEventListener('click', () => readCounters(false));
  input('refresh').addEventListener('change', toggleRefresh);
  whenConnectionEnds(() => {
    stopRefresh();
    markOld('the connection has ended since');
    if (lastRead !== null) lastRead.ended = true;
  });
}
