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

// Draws one bit into `svg` (viewBox 400 x 60): the synchronisation quantum and the three segments,
// each as wide as its quanta, and the sample point between the second and the third segment.
// parts: [sync, a, b, c] in quanta; an empty array clears the picture.
/** @param {SVGSVGElement} svg @param {number[]} parts */
export function drawBit(svg, parts) {
  svg.replaceChildren();
  const total = parts.reduce((sum, quanta) => sum + quanta, 0);
  if (total === 0) return;
  const width = 400;
  const names = ['sync', 'seg1', 'seg2', 'seg3'];
  let x = 0;
  parts.forEach((quanta, i) => {
    const w = width * quanta / total;
    svg.append(svgElement('rect', {x, y: 14, width: w, height: 24, class: 'bit-' + names[i],
      'data-quanta': quanta}));
    const label = svgElement('text', {x: x + w / 2, y: 31, class: 'bit-label'});
    label.textContent = i === 0 ? '' : String(quanta);
    svg.append(label);
    x += w;
  });
  // Quantum ticks, so that the scale can be counted.
  for (let q = 1; q < total; ++q) {
    const tx = width * q / total;
    svg.append(svgElement('line', {x1: tx, y1: 34, x2: tx, y2: 38, class: 'bit-tick'}));
  }
  const sample = width * (parts[0] + parts[1] + parts[2]) / total;
  svg.append(svgElement('line', {x1: sample, y1: 6, x2: sample, y2: 46, class: 'bit-sample',
    id: 'bit-sample'}));
  const mark = svgElement('text', {x: Math.min(Math.max(sample, 40), 360), y: 56,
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
