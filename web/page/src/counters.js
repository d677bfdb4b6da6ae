// The counters panel: twelve values with their change since the last read, a chart of each one's
// recent rate while the page refreshes them, and one line per read for a screen reader.
import {$, input, say} from './dom.js';
import {drawSparkline} from './pictures.js';
import {exclusive, reportFailure, whenLineLost} from './session.js';
import {page, core, facts, now, refresh} from './state.js';

// Samples of each counter's rate kept for its chart.
const SPARK_SAMPLES = 30;

/** @type {{at: number, values: string[]} | null} the last read */
let lastRead = null;
/** @type {number[][]} per counter, its recent rates per second */
let rates = [];
/** @type {ReturnType<typeof setInterval> | null} */
let refreshTimer = null;

/** @param {string} id */
const sparkline = (id) => /** @type {SVGSVGElement} */ (/** @type {unknown} */ ($(id)));

/** @param {boolean} ok  false: the values are blank (not read, or the read failed) */
export function drawCounters(ok) {
  const {counterCount, counterLabels, counterTrouble} = facts();
  const at = performance.now();
  const values = ok ? now().counters : Array(counterCount).fill('');
  const before = lastRead;
  const seconds = before ? (at - before.at) / 1000 : 0;
  let changed = 0;
  /** @type {string[]} */
  const rising = [];
  for (let k = 0; k < counterCount; ++k) {
    const delta = ok && before ? BigInt(values[k]) - BigInt(before.values[k]) : 0n;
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
  lastRead = ok ? {at, values} : null;
  // One line per read for a screen reader; the twelve boxes themselves stay quiet.
  if (ok) {
    $('counter-summary').textContent = 'Counters read: ' +
      (before ? (changed === 0 ? 'none changed' : changed + ' changed') : counterCount + ' values') +
      (rising.length > 0 ? '; rising: ' + rising.join(', ') : '') + '.';
  }
}

/** @param {boolean} quiet  a refresh's read: a good read leaves the panel's result line alone */
async function readCounters(quiet) {
  await exclusive(async () => {
    const ok = await core().readCounters() === 1;
    refresh();
    drawCounters(ok);
    if (ok) {
      if (!quiet) say('status', '', '');
    } else {
      stopRefresh();
      await reportFailure('status');
    }
  });
}

export function stopRefresh() {
  if (refreshTimer !== null) clearInterval(refreshTimer);
  refreshTimer = null;
  rates = [];
  input('refresh').checked = false;
  const count = page.core !== null ? facts().counterCount : 0;
  for (let k = 0; k < count; ++k) drawSparkline(sparkline('spark-' + k), []);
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
  whenLineLost(stopRefresh);
  drawCounters(false);
}
