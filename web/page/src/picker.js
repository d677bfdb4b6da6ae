// The bit-rate picker: a rate, then one of its sample points, each judged against the bus the page
// describes (the tolerance it leaves, the longest bus it suits, a mark where it does not suit), and
// the timing shown drawn to scale with the quanta its round trip takes. What it shows is what OK
// writes: a table's entry, the slot's own codes (OK keeps them), or the best codes for the rate
// on the bus. The core computes every figure and judgement; this only draws them.
import {startBus} from './bus.js';
import {ask} from './dialog.js';
import {$, button} from './dom.js';
import {drawBit} from './pictures.js';

/**
 * What OK does: take the table's entry at these positions, keep the slot as it is, or take
 * these codes.
 * @typedef {{kind: 'table', rate: number, point: number} | {kind: 'keep'} |
 *   {kind: 'codes', codes: number[]}} PickerChoice
 */

/**
 * The timing the picker shows, and where it comes from.
 * @typedef {{source: 'table', timing: import('./core.js').PointEntry} |
 *   {source: 'slot' | 'best', timing: import('./core.js').ShownTiming}} Shown
 */

/** @type {import('./core.js').RateEntry[]} the table's rates, asked for on first use */
let rates = [];
/** @type {(() => void) | null} redraws the open picker for a new bus; null while closed */
let redrawForBus = null;

const pad = (/** @type {string} */ text, /** @type {number} */ width) =>
  text.padStart(width, '\u00a0');
const MISFIT = '\u2717';  // the mark of what does not suit the bus

/** @param {import('./core.js').PointEntry} point */
const pointText = (point) => pad(point.point, 4) + '\u00a0\u00a0' + pad(point.error, 8) +
  '\u00a0\u00a0' + pad(point.tolerance, 9) + '\u00a0\u00a0' + pad(point.longest, 8) +
  '\u00a0' + (point.suits ? '\u00a0' : MISFIT);

/** @type {boolean[]} the marks the rate list shows, so that a new bus rewrites only changes */
let drawnMarks = [];

/**
 * Draws the rates' marks: those where no sample point suits the bus. Only the rates whose mark
 * changed are written again (each rewritten option costs the list a layout).
 * @param {import('./core.js').Core} core
 * @param {HTMLSelectElement} rateList
 */
function markRates(core, rateList) {
  const marks = core.rateMarks();
  rates.forEach((rate, r) => {
    if (drawnMarks[r] === marks[r]) return;
    const option = rateList.options[r];
    option.text = pad(rate.text, 9) + '\u00a0\u00a0' + pad(rate.note, 14) + '\u00a0' +
      (marks[r] ? '\u00a0' : MISFIT);
    option.classList.toggle('misfit', !marks[r]);
  });
  drawnMarks = marks;
}

/**
 * Opens the picker for one slot (0 to 5) on what the slot holds; resolves with what OK does,
 * null on Cancel.
 * @param {import('./core.js').Core} core
 * @param {number} slot
 * @returns {Promise<PickerChoice | null>}
 */
export async function openBitRatePicker(core, slot) {
  const rateList = $('rate-list', HTMLSelectElement);
  const pointList = $('point-list', HTMLSelectElement);
  const ok = $('picker-ok', HTMLButtonElement);
  const best = button('picker-best');
  const caption = $('bit-caption');
  const verdict = $('bit-verdict');
  const origin = $('picker-origin');
  const picture = /** @type {SVGSVGElement} */ (/** @type {unknown} */ ($('bit-picture')));
  const slotName = 'User BPS ' + (slot + 1);

  $('picker-title').textContent = 'Bit rate of ' + slotName;
  if (rates.length === 0) {
    rates = core.rates();
    for (let r = 0; r < rates.length; ++r) rateList.add(new Option());
    startBus(core, () => redrawForBus?.());
  }

  /** @type {import('./core.js').PointEntry[]} */
  let points = [];
  /** @type {Shown | null} */
  let shown = null;

  const draw = () => {
    const rate = rateList.selectedIndex;
    ok.disabled = shown === null;
    best.disabled = rate < 0;
    if (shown === null) {
      caption.textContent = rate < 0 ? '\u00a0' :
        'Choose a sample point of ' + rates[rate].text + ' for OK.';
      verdict.textContent = '\u00a0';
      origin.textContent = '';
      drawBit(picture, [], 0);
      return;
    }
    const timing = shown.timing;
    const rateText = shown.source === 'table' ? rates[rate].text : shown.timing.rate;
    caption.textContent = rateText + ' at ' + timing.point + ': ' + timing.quantaText +
      '; codes ' + timing.codes + '; real rate ' + timing.real + ', error ' + timing.error + '.';
    verdict.textContent = timing.judged ? timing.verdict : '\u00a0';
    verdict.className = 'bit-verdict ' + (timing.suits ? 'suits' : 'misfit');
    origin.textContent = originText(shown, slotName);
    drawBit(picture, timing.quanta, timing.roundTrip);
  };

  // The table's entry at the lists' positions, or nothing.
  const showEntry = () => {
    const point = points[pointList.selectedIndex];
    shown = point === undefined ? null : {source: 'table', timing: point};
    draw();
  };
  /** Lists the rate's sample points, keeping the one at `keep` (a point's text) selected. */
  const listPoints = (/** @type {string | undefined} */ keep) => {
    const rate = rateList.selectedIndex;
    points = rate < 0 ? [] : core.ratePoints(rate);
    pointList.replaceChildren(...points.map((point) => {
      const option = new Option(pointText(point));
      option.classList.toggle('misfit', !point.suits);
      return option;
    }));
    pointList.selectedIndex = points.findIndex((point) => point.point === keep);
  };
  // A new rate keeps the sample point chosen before where it has one.
  const rateChosen = () => {
    listPoints(points[pointList.selectedIndex]?.point);
    showEntry();
  };
  /** Shows a timing that need not be the table's entry, with its rate and point selected. */
  const showTiming = (/** @type {import('./core.js').ShownTiming} */ timing,
    /** @type {'slot' | 'best'} */ source) => {
    if (!timing.shown) {
      shown = null;
      return;
    }
    if (timing.position >= 0) {
      rateList.selectedIndex = Math.floor(timing.position / 1000);
      listPoints(undefined);
      pointList.selectedIndex = timing.position % 1000;
    }
    shown = timing.tableEntry ? {source: 'table', timing: points[pointList.selectedIndex]} :
      {source, timing};
  };
  const bestChosen = () => {
    if (rateList.selectedIndex < 0) return;
    showTiming(core.bestCodes(rateList.selectedIndex), 'best');
    draw();
  };

  redrawForBus = () => {
    markRates(core, rateList);
    const source = shown?.source;
    const keep = pointList.selectedIndex;
    // The same rate, its points judged again: only the texts that change are written.
    points = rateList.selectedIndex < 0 ? [] : core.ratePoints(rateList.selectedIndex);
    points.forEach((point, p) => {
      const option = pointList.options[p];
      const text = pointText(point);
      if (option.text !== text) option.text = text;
      option.classList.toggle('misfit', !point.suits);
    });
    if (source === 'slot') {
      showTiming(core.slotTiming(slot), 'slot');
    } else if (source === 'best') {
      showTiming(core.bestCodes(rateList.selectedIndex), 'best');
    } else {
      shown = source === 'table' ? {source: 'table', timing: points[keep]} : null;
    }
    draw();
  };

  markRates(core, rateList);
  rateList.selectedIndex = -1;
  points = [];
  pointList.replaceChildren();
  showTiming(core.slotTiming(slot), 'slot');
  draw();

  // Enter in either list is OK, once something is shown.
  const enterIsOk = (/** @type {KeyboardEvent} */ event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (!ok.disabled) ok.click();
  };
  rateList.addEventListener('change', rateChosen);
  pointList.addEventListener('change', showEntry);
  rateList.addEventListener('keydown', enterIsOk);
  pointList.addEventListener('keydown', enterIsOk);
  best.addEventListener('click', bestChosen);
  try {
    const chosen = await ask('picker', {
      focus: shown ? pointList : rateList,
      okAllowed: () => shown !== null,
    });
    // Set by the lists' handlers while the dialog was open.
    const final = /** @type {Shown | null} */ (shown);
    if (!chosen || final === null) return null;
    if (final.source === 'slot') return {kind: 'keep'};
    if (final.source === 'best') return {kind: 'codes', codes: final.timing.codeValues};
    return {kind: 'table', rate: rateList.selectedIndex, point: pointList.selectedIndex};
  } finally {
    redrawForBus = null;
    rateList.removeEventListener('change', rateChosen);
    pointList.removeEventListener('change', showEntry);
    rateList.removeEventListener('keydown', enterIsOk);
    pointList.removeEventListener('keydown', enterIsOk);
    best.removeEventListener('click', bestChosen);
  }
}

/**
 * Where the timing shown comes from, when it is not the table's entry: said plainly, with the
 * table's codes beside its own.
 * @param {Shown} shown
 * @param {string} slotName
 */
function originText(shown, slotName) {
  if (shown.source === 'table') return '';
  const timing = shown.timing;
  const at = timing.rate + ' at ' + timing.point;
  if (shown.source === 'slot') {
    return slotName + ' holds codes ' + timing.codes + (timing.tableCodes ?
      ', not the table\'s ' + timing.tableCodes + ' for ' + at :
      ', which the table does not list') + ': shown as it holds them, and OK keeps them.';
  }
  return 'Best codes for ' + timing.rate + ' on this bus: ' + timing.codes + (timing.tableCodes ?
    ', not the table\'s ' + timing.tableCodes + ' for ' + timing.point :
    ', which the table does not list') + '; OK writes these codes.';
}
