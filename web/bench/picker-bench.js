// The bit-rate picker's update in headless chromium (a measurement, not a test):
//   node web/bench/picker-bench.js [--runs N]
// With the picker open on 500 Kbps, each run types a new bus length: the core judges every entry
// of the table for the rates' marks (5,252 of them) and the rate's sample points, and the page
// writes the rates whose mark changed, the points, the caption and the drawing again. Three
// figures per edit:
// - script: from the input event until the picker has drawn (the page's own mark, data-bus-ms);
// - laid out: until the browser has also laid the dialog out again (forced at once);
// - painted: until the next animation frame has run and a task after it (this waits for the
//   display's next frame, up to 16.7 ms at 60 Hz, whatever the page costs).
// Goal: the picker laid out again within 20 ms of the edit (median and 95th percentile; the
// slowest edit shows what else the machine was doing).
'use strict';

const {runsArgument, median} = require('./figures');
const {launch, openPage} = require('../tests/support/browser');

async function main() {
  const runs = runsArgument(50);
  const browser = await launch();
  try {
    const {page} = await openPage(browser.context);
    await page.click('#demo');
    await page.waitForSelector('#disconnect:enabled');
    await page.click('#set-0');
    await page.waitForSelector('#picker[open]');
    await page.$eval('#rate-list', (list) => {
      list.selectedIndex = [...list.options].findIndex((option) =>
        option.text.replace(/\u00a0/g, ' ').trim().startsWith('500 Kbps '));
      list.dispatchEvent(new Event('change'));
    });
    const script = [];
    const laid = [];
    const painted = [];
    for (let i = 0; i < runs + 3; ++i) {
      const edit = await page.evaluate((length) => new Promise((resolve) => {
        const field = /** @type {HTMLInputElement} */ (document.getElementById('bus-length'));
        const start = performance.now();
        field.value = String(length);
        field.dispatchEvent(new Event('input'));
        void (/** @type {HTMLElement} */ (document.getElementById('picker'))).offsetHeight;
        const laidMs = performance.now() - start;
        requestAnimationFrame(() => setTimeout(() => resolve({
          scriptMs: Number(document.body.dataset.busMs),
          laidMs,
          paintedMs: performance.now() - start,
        }), 0));
      }), 20 + (i % 90));
      if (i < 3) continue;  // the first edits warm the page up
      script.push(edit.scriptMs);
      laid.push(edit.laidMs);
      painted.push(edit.paintedMs);
    }
    const line = (/** @type {string} */ name, /** @type {number[]} */ values) => {
      const sorted = [...values].sort((a, b) => a - b);
      const p95 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
      return `${name}: median ${median(values).toFixed(2)} ms, 95th percentile ` +
        `${p95.toFixed(2)} ms, slowest ${sorted[sorted.length - 1].toFixed(2)} ms`;
    };
    console.log(`picker update after a bus edit, over ${runs} edits at 1280 x 800:`);
    console.log('  ' + line('script (judging and drawing the lists)', script));
    console.log('  ' + line('laid out', laid) + ' (goal < 20 ms)');
    console.log('  ' + line('painted (the next frame)', painted));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error('picker-bench: ' + error.message);
  process.exit(1);
});
