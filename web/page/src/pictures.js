// The page's small pictures, drawn as SVG from figures the core gives: one CAN bit to scale, and a
// counter's recent rate per second.

const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * @param {string} name
 * @param {Record<string, string | number>} attributes
 */
function svgElement(name, attributes) {
  const element = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// Draws one bit into `svg` (viewBox 400 x 76): the synchronisation quantum and the three segments,
// each as wide as its quanta, the sample point between the second and the third segment, and
// above them the quanta the signal's round trip takes after the synchronisation quantum (past the
// sample point when it needs more than the timing has). parts: [sync, a, b, c] in quanta; an
// empty array clears the picture.
/** @param {SVGSVGElement} svg @param {number[]} parts @param {number} roundTrip */
export function drawBit(svg, parts, roundTrip) {
  svg.replaceChildren();
  const total = parts.reduce((sum, quanta) => sum + quanta, 0);
  if (total === 0) return;
  const width = 400;
  const names = ['sync', 'seg1', 'seg2', 'seg3'];
  const at = (/** @type {number} */ quanta) => width * Math.min(quanta, total) / total;
  const beforeSample = parts[1] + parts[2];
  if (roundTrip > 0) {
    const over = roundTrip >= beforeSample;
    const tripEnd = at(parts[0] + roundTrip);
    svg.append(svgElement('rect', {x: at(parts[0]), y: 17, width: tripEnd - at(parts[0]),
      height: 6, class: over ? 'bit-trip over' : 'bit-trip', id: 'bit-trip',
      'data-quanta': roundTrip}));
    const label = svgElement('text', {x: Math.min(Math.max((at(parts[0]) + tripEnd) / 2, 60), 340),
      y: 13, class: 'bit-trip-label'});
    label.textContent = 'round trip ' + roundTrip;
    svg.append(label);
  }
  let x = 0;
  parts.forEach((quanta, i) => {
    const w = width * quanta / total;
    svg.append(svgElement('rect', {x, y: 26, width: w, height: 24, class: 'bit-' + names[i],
      'data-quanta': quanta}));
    const label = svgElement('text', {x: x + w / 2, y: 43, class: 'bit-label'});
    label.textContent = i === 0 ? '' : String(quanta);
    svg.append(label);
    x += w;
  });
  // Quantum ticks, so that the scale can be counted.
  for (let q = 1; q < total; ++q) {
    const tx = width * q / total;
    svg.append(svgElement('line', {x1: tx, y1: 46, x2: tx, y2: 50, class: 'bit-tick'}));
  }
  const sample = at(parts[0] + beforeSample);
  svg.append(svgElement('line', {x1: sample, y1: 16, x2: sample, y2: 58, class: 'bit-sample',
    id: 'bit-sample'}));
  const mark = svgElement('text', {x: Math.min(Math.max(sample, 40), 360), y: 71,
    class: 'bit-sample-label'});
  mark.textContent = 'sample point';
  svg.append(mark);
}

// Draws the recent rates (events per second, oldest first) as a line into `svg` (viewBox 60 x 16).
/** @param {SVGSVGElement} svg @param {number[]} rates */
export function drawSparkline(svg, rates) {
  svg.replaceChildren();
  if (rates.length < 2) return;
  const top = Math.max(...rates, 1);
  const step = 60 / (rates.length - 1);
  const points = rates.map((rate, i) =>
    (i * step).toFixed(1) + ',' + (15 - 14 * rate / top).toFixed(1)).join(' ');
  svg.append(svgElement('polyline', {points, class: 'spark'}));
}
