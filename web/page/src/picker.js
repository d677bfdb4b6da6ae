// The bit-rate picker: a rate, then one of its sample points, each shown with the figures the core
// computes, and the chosen timing's bit drawn to scale. It only draws the table's entries and hands
// back list positions; the core turns them into the slot's timing.
import {ask} from './dialog.js';
import {$} from './dom.js';
import {drawBit} from './pictures.js';

/** @typedef {{rate: number, point: number}} PickerPosition */

/** @type {import('./core.js').RateEntry[]} the table's rates, asked for on first use */
let rates = [];

const pad = (/** @type {string} */ text, /** @type {number} */ width) =>
  text.padStart(width, '\u00a0');

/**
 * Opens the picker for one slot on `current` (positions, or null when the slot holds no timing of
 * the table); resolves with the positions chosen on OK, null otherwise.
 * @param {import('./core.js').Core} core
 * @param {number} slotNumber  1 to 6
 * @param {PickerPosition | null} current
 * @returns {Promise<PickerPosition | null>}
 */
export async function openBitRatePicker(core, slotNumber, current) {
  const rateList = $('rate-list', HTMLSelectElement);
  const pointList = $('point-list', HTMLSelectElement);
  const ok = $('picker-ok', HTMLButtonElement);
  const caption = $('bit-caption');
  const picture = /** @type {SVGSVGElement} */ (/** @type {unknown} */ ($('bit-picture')));

  $('picker-title').textContent = 'Bit rate of User BPS ' + slotNumber;
  if (rates.length === 0) {
    rates = core.rates();
    for (const rate of rates) {
      rateList.add(new Option(pad(rate.text, 9) + '\u00a0\u00a0' + rate.note));
    }
  }

  /** @type {import('./core.js').PointEntry[]} */
  let points = [];
  const pointChosen = () => {
    const rate = rateList.selectedIndex;
    const point = points[pointList.selectedIndex];
    ok.disabled = point === undefined;
    if (point === undefined) {
      caption.textContent = '\u00a0';
      drawBit(picture, []);
      return;
    }
    caption.textContent = rates[rate].text + ' at ' + point.point + ': ' + point.codes +
      '; real rate ' + point.real + ', error ' + point.error;
    drawBit(picture, point.quanta);
  };
  const fillPoints = () => {
    const rate = rateList.selectedIndex;
    points = rate < 0 ? [] : core.ratePoints(rate);
    pointList.replaceChildren(...points.map((point) => new Option(pad(point.point, 4) +
      '\u00a0\u00a0' + pad(point.real, 17) + '\u00a0\u00a0' + pad(point.error, 8))));
    pointList.selectedIndex = -1;
    pointChosen();
  };

  rateList.selectedIndex = current ? current.rate : -1;
  fillPoints();
  if (current) {
    pointList.selectedIndex = current.point;
    pointChosen();
  }

  rateList.addEventListener('change', fillPoints);
  pointList.addEventListener('change', pointChosen);
  try {
    const chosen = await ask('picker', {
      focus: current ? pointList : rateList,
      okAllowed: () => rateList.selectedIndex >= 0 && pointList.selectedIndex >= 0,
    });
    return chosen ? {rate: rateList.selectedIndex, point: pointList.selectedIndex} : null;
  } finally {
    rateList.removeEventListener('change', fillPoints);
    pointList.removeEventListener('change', pointChosen);
  }
}
