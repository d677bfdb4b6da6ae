// The web page's speed in headless chromium (a measurement, not a test):
//   node web/bench/page-bench.js [--runs N]
// 1. Page ready: from navigation start until the WebAssembly is instantiated, the bit-rate table
//    built and the page drawn (goal: under 150 ms median at 1280 x 800), over N fresh tabs, and
//    the layout shift of each load (goal: 0).
// 2. A full update of the carried image against tarvel-sim --pace through the Web Serial shim,
//    beside the line's minimum: every byte of the 29 requests and replies at 10 bits per byte and
//    115200 bit/s (goal: within 1.05 times that). Where the time beyond the minimum goes, from the
//    shim's record of each write and each chunk on Node's clock: the stand-in's part (from a
//    request's write to the last byte of its reply: the simulator, the pseudo-terminal and the
//    line time), the page's part (from that byte to the next request's write: the shim's
//    binding back to the page and forth, the stream, the core's wake-up and its work), and the
//    binding's own round trip measured apart.
'use strict';

const fs = require('node:fs');
const {runsArgument, median} = require('./figures');
const {launch, openPage} = require('../tests/support/browser');
const {SerialHost} = require('../tests/support/serial-shim');
const {Sim} = require('../tests/support/sim');
const paths = require('../tests/support/paths');

const BLOCK_BYTES = 512;
const LINE_BYTES_PER_SECOND = 115200 / 10;

// Where an update's time went, from the shim's trace: per exchange the stand-in's part beyond the
// line's time for its bytes, and the page's part between a reply and the next request.
function breakdown(trace) {
  const exchanges = [];
  for (const event of trace) {
    if (event.kind === 'write') {
      exchanges.push({written: event.ms, bytes: event.bytes, replied: null, replyBytes: 0});
    } else if (exchanges.length > 0) {
      const last = exchanges[exchanges.length - 1];
      last.replied = event.ms;
      last.replyBytes += event.bytes;
      last.chunks = (last.chunks || 0) + 1;
    }
  }
  let stand_in = 0;
  let line = 0;
  let page = 0;
  let chunks = 0;
  // From the start of the update (its request is the first of frameBytes(7) bytes): the version
  // read before it waits for the confirmation, which is no part of the update's time.
  const begin = exchanges.findIndex((e) => e.bytes === frameBytes(7));
  const answered = exchanges.slice(Math.max(0, begin)).filter((e) => e.replied !== null);
  answered.forEach((exchange, i) => {
    const lineMs = (exchange.bytes + exchange.replyBytes) / LINE_BYTES_PER_SECOND * 1000;
    line += lineMs;
    stand_in += exchange.replied - exchange.written - lineMs;
    chunks += exchange.chunks;
    if (i + 1 < answered.length) page += answered[i + 1].written - exchange.replied;
  });
  return {exchanges: answered.length, line, stand_in, page, chunks};
}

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
    const parts = [];
    const bindings = [];
    for (let i = 0; i < Math.max(1, Math.min(runs, 3)); ++i) {
      host.choose(sim.line);
      const {page} = await openPage(browser.context);
      await page.click('#connect');
      await page.waitForSelector('#update:enabled');
      // The binding's round trip alone: a call that the shim answers at once.
      bindings.push(await page.evaluate(async () => {
        const calls = 200;
        const started = performance.now();
        for (let k = 0; k < calls; ++k) await window.__tarvelSerialHost('granted', {});
        return (performance.now() - started) / calls;
      }));
      host.trace = [];
      await page.click('#update');
      await page.click('#confirm-ok');  // waits for the confirmation, after the version read
      await page.waitForSelector('body[data-update-ms]', {timeout: 60000});
      const status = (await page.textContent('#update-status')).trim();
      if (status !== 'Update complete') {
        throw new Error('update ended with ' + status + ': ' +
          (await page.textContent('#update-failure-text')));
      }
      updates.push(Number(await page.getAttribute('body', 'data-update-ms')) / 1000);
      parts.push(breakdown(host.trace));
      host.trace = null;
      await page.close();
      host.closeAll();
    }
    const best = Math.min(...updates);
    console.log(`full update (${imageBytes} bytes) against tarvel-sim --pace: median ` +
      `${median(updates).toFixed(3)} s, best ${best.toFixed(3)} s; line minimum ` +
      `${minimum.toFixed(3)} s; median ratio ${(median(updates) / minimum).toFixed(3)} ` +
      '(goal <= 1.05)');
    const part = parts[updates.indexOf(median(updates))];
    const binding = median(bindings);
    console.log(`where it went (the median run, ${part.exchanges} exchanges, ${part.chunks} chunks ` +
      `of replies): line time ${part.line.toFixed(0)} ms; the stand-in beyond it ` +
      `${part.stand_in.toFixed(0)} ms (${(part.stand_in / part.exchanges).toFixed(2)} ms each); ` +
      `the page between a reply and the next request ${part.page.toFixed(0)} ms ` +
      `(${(part.page / Math.max(1, part.exchanges - 1)).toFixed(2)} ms each), of which the ` +
      `shim's binding round trip is ${binding.toFixed(2)} ms a call (two calls per exchange: ` +
      `the read's return, the next write)`);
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
