// The counters panel: twelve values with their change since the last read, a chart of each one's
// recent rate while the page refreshes them, what the change says of both buses in words, and
// one line per read for a screen reader. The changes, the rates, which counters mean trouble and
// the words are the core's counter model's (past the 32-bit wrap, from zero after a restart);
// the panel only draws them. Values that a failed read or the connection's end made old stay,
// marked as old.
import {$, input, say} from './dom.js';
import {drawSparkline} from './pictures.js';
import {exclusive, reportFailure, whenConnectionEnds} from './session.js';
import {page, core, facts, now, refresh} from './state.js';

// Samples of each counter's rate kept for its chart.
const SPARK_SAMPLES = 30;

/**
 * When the last good read was made (performance.now()), for the note on old values.
 * @type {{at: number} | null}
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
  $('counter-words').replaceChildren();
}

/** Draws a good read: each value, what changed since the read before, and the charts. */
export function drawCounters() {
  const {counterCount, counterLabels} = facts();
  const {counters: values, changes, restarted, reading} = now();
  // No changes on a connection's first read: there is nothing to compare it with.
  const compared = changes.length === counterCount;
  let changed = 0;
  /** @type {string[]} */
  const rising = [];
  for (let k = 0; k < counterCount; ++k) {
    const step = compared ? changes[k] : null;
    $('counter-' + k).textContent = values[k];
    // A counter only counts up: one that passed 2^32 - 1 and went on from 0 rose too.
    $('counter-' + k).classList.toggle('changed', step !== null && step.rising);
    $('change-' + k).textContent = step !== null && step.rising ? '+' + step.change : '';
    $('change-' + k).title = step !== null && step.wrapped ?
      'passed 4,294,967,295 and went on from 0' : '';
    $('counter-row-' + k).classList.toggle('trouble', step !== null && step.trouble);
    if (step !== null && step.rising) ++changed;
    if (step !== null && step.trouble) rising.push(counterLabels[k]);
    if (refreshTimer !== null && step !== null) {
      rates[k] = [...(rates[k] || []), Number(step.rate)].slice(-SPARK_SAMPLES);
    }
    drawSparkline(sparkline('spark-' + k), refreshTimer !== null ? rates[k] || [] : []);
  }
  $('counter-words').replaceChildren(...reading.map(({text, verdict}) => {
    const line = document.createElement('p');
    line.className = verdict;
    line.textContent = text;
    return line;
  }));
  lastRead = {at: performance.now()};
  $('counters').classList.remove('old');
  $('counters-age').textContent = '';
  // One line per read for a screen reader; the twelve boxes themselves stay quiet.
  $('counter-summary').textContent = 'Counters read: ' +
    (compared ? (changed === 0 ? 'none changed' : changed + ' changed') : counterCount + ' values') +
    (restarted ? '; the repeater restarted' : '') +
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
  });
}
