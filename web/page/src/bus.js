// The bus the picker judges timings against: its length and, folded away, the cable's delay, the
// nodes' transceiver delay, the repeater's SJW and the oscillators' tolerance. The page keeps the
// description in the browser's own storage (localStorage) for the next visit; nothing else.
// The figures are read here as typed; the core checks their ranges and does the judging.
import {$, input} from './dom.js';
import {markBusApplied} from './test-hooks.js';

const STORAGE_KEY = 'tarvel.bus';

/**
 * One figure of the description as the page asks for it.
 * @typedef {object} BusField
 * @property {string} id  the input's id
 * @property {string} name  "The bus length"
 * @property {string} unit  the unit the field is in, shown beside it
 * @property {number} scale  the core's units per unit: 1000 mm per m
 * @property {number} decimals  how many the core's unit resolves
 * @property {string} usual  the figure taken when the field is empty
 * @property {string} example
 */

/** @type {BusField[]} in the order the core's setBus takes them */
const FIELDS = [
  {id: 'bus-length', name: 'The bus length', unit: 'm', scale: 1000, decimals: 3, usual: '0',
    example: '40 or 12.5'},
  {id: 'bus-cable', name: 'The cable delay', unit: 'ns/m', scale: 1000, decimals: 3, usual: '5',
    example: '5 or 5.5'},
  {id: 'bus-nodes', name: 'The node delay', unit: 'ns', scale: 1000, decimals: 3, usual: '250',
    example: '250'},
  {id: 'bus-sjw', name: 'The SJW', unit: 'quanta', scale: 1, decimals: 0, usual: '1',
    example: '1 to 4'},
  {id: 'bus-oscillator', name: 'The oscillator tolerance', unit: '%', scale: 10000, decimals: 4,
    usual: '0.1', example: '0.1 or 0.05'},
];

const KEPT = 'Kept in this browser for your next visit.';

/**
 * A field's text in the core's unit, exactly (no floating point between the digits and the
 * whole number); a string saying why not when it is no such number.
 * @param {BusField} field
 * @param {string} typed
 * @returns {number | string}
 */
function figure(field, typed) {
  const text = typed.trim().replace(',', '.');
  if (text === '') return figure(field, field.usual);
  const pattern = field.decimals === 0 ? /^(\d{1,6})$/ : /^(\d{1,6})(?:\.(\d+))?$/;
  const match = pattern.exec(text);
  const decimals = match?.[2] ?? '';
  if (!match || decimals.length > field.decimals) {
    return `${field.name}: "${typed.trim()}" is not a number of ${field.unit} ` +
      `(for instance ${field.example})`;
  }
  return Number(match[1]) * field.scale +
    Number(decimals.padEnd(field.decimals, '0') || '0') * field.scale / 10 ** field.decimals;
}

/** @returns {Record<string, string>} what was kept, or nothing */
function kept() {
  try {
    const stored = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '{}');
    return stored !== null && typeof stored === 'object' ? stored : {};
  } catch {
    return {};
  }
}

/** @param {Record<string, string>} texts @returns {boolean} */
function keep(texts) {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(texts));
    return true;
  } catch {
    return false;
  }
}

/** The line under the fields: kept, or what is wrong. @param {string} text @param {boolean} bad */
function note(text, bad) {
  const line = $('bus-note');
  line.textContent = text;
  line.classList.toggle('bad', bad);
}

/** "5 ns/m cable, nodes 250 ns, SJW 1, oscillators ±0.1 %": what the fold holds. */
function summary() {
  const value = (/** @type {string} */ id) => {
    const field = /** @type {BusField} */ (FIELDS.find((f) => f.id === id));
    return input(id).value.trim() || field.usual;
  };
  return `${value('bus-cable')} ns/m cable, nodes ${value('bus-nodes')} ns, ` +
    `SJW ${value('bus-sjw')}, oscillators \u00b1${value('bus-oscillator')} %`;
}

/**
 * Hands the fields to the core. True when it took them (and they are kept); false when a field
 * is no number or the core refuses the bus: the note says why, and the bus before stays.
 * @param {import('./core.js').Core} core
 * @returns {boolean}
 */
function apply(core) {
  const values = [];
  for (const field of FIELDS) {
    const value = figure(field, input(field.id).value);
    if (typeof value === 'string') {
      note(value + '; the lists keep the bus before.', true);
      return false;
    }
    values.push(value);
  }
  const taken = core.setBus(values[0], values[1], values[2], values[3], values[4]);
  if (!taken.ok) {
    const problem = taken.text;
    note(problem.charAt(0).toUpperCase() + problem.slice(1) + '; the lists keep the bus before.',
      true);
    return false;
  }
  $('bus-summary').textContent = summary();
  /** @type {Record<string, string>} */
  const texts = {};
  for (const field of FIELDS) texts[field.id] = input(field.id).value.trim();
  const length = lengthGiven() ? '' : 'No length given: judged as a bus of no cable. ';
  note(length + (keep(texts) ? KEPT : 'This browser keeps nothing for this page: the bus is ' +
    'lost when it closes.'), false);
  return true;
}

/**
 * Fills the fields with what was kept and hands them to the core (a kept figure the core
 * refuses leaves its usual one); `changed` runs after each edit that the core took.
 * @param {import('./core.js').Core} core
 * @param {() => void} changed
 */
export function startBus(core, changed) {
  const stored = kept();
  for (const field of FIELDS) {
    const text = stored[field.id];
    input(field.id).value = typeof text === 'string' && typeof figure(field, text) === 'number' ?
      text : '';
  }
  if (!apply(core)) {
    for (const field of FIELDS) input(field.id).value = '';
    apply(core);
  }
  for (const field of FIELDS) {
    input(field.id).addEventListener('input', () => {
      const start = performance.now();
      if (apply(core)) changed();
      markBusApplied(performance.now() - start);
    });
  }
}

/** Whether a length was given: without one, the lists judge a bus of no cable. */
function lengthGiven() {
  return input('bus-length').value.trim() !== '';
}
