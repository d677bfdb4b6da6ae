// Lighthouse's performance score of the page on a phone, with Debian's chromium (a measurement,
// not a test; goal: at least 95):
//   node web/bench/lighthouse.js [--runs N]
// The page is served from the loopback address by the tests' static server, texts compressed as
// web servers send them. Lighthouse comes from npm into web/bench/lighthouse/ (npm ci there on
// first use): it is large, and only this needs it.
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const {runsArgument, median} = require('./figures');
const path = require('node:path');
const {serveStatic} = require('../tests/support/static-server');

const HERE = path.join(__dirname, 'lighthouse');
const CHROMIUM = process.env.TARVEL_CHROMIUM || '/usr/bin/chromium';

async function main() {
  const runs = runsArgument(3);
  if (!fs.existsSync(path.join(HERE, 'node_modules', 'lighthouse'))) {
    execFileSync('npm', ['ci', '--no-audit', '--no-fund', '--loglevel=error'],
      {cwd: HERE, stdio: 'inherit'});
  }
  const load = (name) => import(require.resolve(name, {paths: [HERE]}));
  const {default: lighthouse} = await load('lighthouse');
  const chromeLauncher = await load('chrome-launcher');
  const server = await serveStatic();
  const chrome = await chromeLauncher.launch({chromePath: CHROMIUM,
    chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update']});
  try {
    const scores = [];
    let last = null;
    for (let i = 0; i < runs; ++i) {
      // The default settings: a mid-range phone on a slow 4G line, simulated.
      const result = await lighthouse(server.url, {port: chrome.port, output: 'json',
        logLevel: 'error', onlyCategories: ['performance']});
      last = result.lhr;
      if (last.runtimeError) throw new Error(last.runtimeError.message);
      scores.push(Math.round(last.categories.performance.score * 100));
    }
    const audit = (id) => last.audits[id].displayValue;
    console.log(`lighthouse performance on mobile: median ${median(scores)} over ${runs} runs ` +
      `(${scores.join(', ')}; goal >= 95). Last run: first contentful paint ` +
      `${audit('first-contentful-paint')}, largest contentful paint ` +
      `${audit('largest-contentful-paint')}, total blocking time ${audit('total-blocking-time')}, ` +
      `cumulative layout shift ${audit('cumulative-layout-shift')}, speed index ` +
      `${audit('speed-index')}`);
  } finally {
    await chrome.kill();
    await server.stop();
  }
}

main().catch((error) => {
  console.error('lighthouse-bench: ' + error.message);
  process.exit(1);
});
