// The web page's speed in headless chromium (a measurement, not a test):
//   node web/bench/page-bench.js [--runs N]
// 1. Page ready: from navigation start until the WebAssembly is instantiated, the bit-rate table
//    built and the page drawn (goal: under 150 ms median at 1280 x 800), over N fresh tabs, and
//    the layout shift of each load (goal: 0).
// 2. A full update of the carried image against tarvel-sim --pace through the Web Serial shim,
//    beside the line's minimum: every byte of the 29 requests and replies at 10 bits per byte and
//    115200 bit/s (goal: within 1.10 times that).
'use strict';

const fs = require('node:fs');
const {runsArgument, median} = require('./figures');
const {launch, openPage} = require('../tests/support/browser');
const {SerialHost} = require('../tests/support/serial-shim');
const {Sim} = require('../tests/support/sim');
const paths = require('../tests/support/paths');

const BLOCK_BYTES = 512;
const LINE_BYTES_PER_SECOND = 115200 / 10;

function frameBytes(payloadBytes) {
  return 2 * payloadBytes + 6;
}

// Both directions of a whole update: BeginUpdate (7), the blocks (7 + length), EndUpdate (1), each
// answered by a one-byte reply.
function lineMinimumSeconds(imageBytes) {
  let bytes = frameBytes(7) + frameBytes(1);
  let exchanges = 2;
  for (let offset = 0; offset < imageBytes; offset += BLOCK_BYTES) {
    bytes += frameBytes(7 + Math.min(BLOCK_BYTES, imageBytes - offset));
    ++exchanges;
  }
  bytes += exchanges * frameBytes(1);
  return bytes / LINE_BYTES_PER_SECOND;
}

async function main() {
  const runs = runsArgument(7);
  const browser = await launch();
  const host = new SerialHost();
  await host.install(browser.context);
  const sim = await Sim.start(['--pace']);
  try {
    const ready = [];
    let shift = 0;
    let detail = '';
    for (let i = 0; i < runs; ++i) {
      const {page} = await openPage(browser.context);
      ready.push(Number(await page.getAttribute('body', 'data-ready')));
      detail = await page.getAttribute('body', 'data-timing');
      // Every shift since navigation, after the page has had a moment to settle.
      shift = Math.max(shift, await page.evaluate(() => new Promise((resolve) => {
        let total = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) total += entry.value;
        }).observe({type: 'layout-shift', buffered: true});
        setTimeout(() => resolve(total), 300);
      })));
      await page.close();
    }
    console.log(`page ready: median ${median(ready).toFixed(1)} ms, min ` +
      `${Math.min(...ready).toFixed(1)} ms, max ${Math.max(...ready).toFixed(1)} ms over ${runs} ` +
      `tabs at 1280 x 800 (goal < 150 ms; last: ${detail})`);
    console.log(`layout shift: largest ${shift.toFixed(4)} over ${runs} loads (goal 0)`);

    const imageBytes = fs.statSync(paths.carriedImage()).size;
    const minimum = lineMinimumSeconds(imageBytes);
    const updates = [];
    for (let i = 0; i < Math.max(1, Math.min(runs, 3)); ++i) {
      host.choose(sim.line);
      const {page} = await openPage(browser.context);
      await page.click('#connect');
      await page.waitForSelector('#update:enabled');
      await page.click('#update');
      await page.click('#confirm-ok');  // waits for the confirmation, after the version read
      await page.waitForSelector('body[data-update-ms]', {timeout: 60000});
      const status = (await page.textContent('#update-status')).trim();
      if (status !== 'Update complete') {
        throw new Error('update ended with ' + status + ': ' +
          (await page.textContent('#update-failure-text')));
      }
      updates.push(Number(await page.getAttribute('body', 'data-update-ms')) / 1000);
      await page.close();
      host.closeAll();
    }
    const best = Math.min(...updates);
    console.log(`full update (${imageBytes} bytes) against tarvel-sim --pace: median ` +
      `${median(updates).toFixed(3)} s, best ${best.toFixed(3)} s; line minimum ` +
      `${minimum.toFixed(3)} s; median ratio ${(median(updates) / minimum).toFixed(3)} ` +
      '(goal <= 1.10)');
  } finally {
    host.closeAll();
    await browser.close();
    await sim.stop();
  }
}

main().catch((error) => {
  console.error('page-bench: ' + error.message);
  process.exit(1);
});
