// The pieces most tests share: a browser with the serial shim, the page, tarvel-sim, and a way to
// press a button and wait until the call into the core it starts has ended.
'use strict';

const {before, after, beforeEach} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {launch, openPage} = require('./browser');
const {SerialHost} = require('./serial-shim');
const {Sim} = require('./sim');

// A browser with the serial shim and, unless sim is false, tarvel-sim with simArgs. Pages are
// opened with open(); end() stops everything.
async function startSession({simArgs = [], sim: withSim = true} = {}) {
  const browser = await launch();
  const host = new SerialHost();
  await host.install(browser.context);
  const sim = withSim ? await Sim.start(simArgs) : null;
  const session = {
    browser, host, sim,
    // A fresh page on a fresh simulator state: faults cleared, power-on values, line chosen.
    async open({beforeLoad} = {}) {
      host.closeAll();
      host.granted = false;
      for (const old of browser.context.pages()) await old.close({runBeforeUnload: false});
      if (sim) {
        await sim.command('reset');
        host.choose((await sim.command('line')).replace(/^ok /, ''));
      }
      return openPage(browser.context, {beforeLoad});
    },
    async end() {
      host.closeAll();
      await browser.close();
      if (sim) await sim.stop();
    },
  };
  return session;
}

// The lifecycle most test files share: one session for the file, started before its first test
// and ended after its last, and a fresh page for each test. beforeOpen(session) runs before each
// page opens; opened({session, page, problems}) hands each test's page to the file (and may set
// up more on it).
function sessionPerFile(options, opened, {beforeOpen = () => {}} = {}) {
  let session;
  before(async () => { session = await startSession(options); });
  after(async () => { await session.end(); });
  beforeEach(async () => {
    await beforeOpen(session);
    await opened({session, ...await session.open()});
  });
}

// How many calls into the core the page has finished (it counts them on the body).
async function finishedCalls(page) {
  return Number(await page.getAttribute('body', 'data-finished') || 0);
}

// Waits until the page has finished more calls than count.
async function waitForCallAfter(page, count, {timeout} = {}) {
  await page.waitForFunction((before) => Number(document.body.dataset.finished || 0) > before,
    count, {timeout});
}

// Does action (a click, a key) and waits until the call into the core it starts has ended.
async function untilFinished(page, action, {timeout = 20000} = {}) {
  const before = await finishedCalls(page);
  await action();
  await waitForCallAfter(page, before, {timeout});
}

// Clicks and waits until the page's call into the core has ended (and the page has drawn it).
async function press(page, selector, {timeout = 20000} = {}) {
  await untilFinished(page, () => page.click(selector), {timeout});
}

// Connect pressed, and the port connected.
async function connect(page) {
  await press(page, '#connect');
  assert.equal(await text(page, '#port-state'), 'Connected');
}

// Presses Connect or Load with changes not saved: the page asks first, and the answer is to throw
// them away.
async function pressDiscarding(page, selector) {
  await page.click(selector);
  await page.waitForSelector('#discard[open]');
  await press(page, '#discard-ok');
}

// Presses the update button (or another that leads to the confirmation; null: it is on its way
// already), confirms, and waits until the update has ended.
async function runUpdate(page, {timeout = 30000, button = '#update'} = {}) {
  if (button !== null) await page.click(button);
  await page.waitForSelector('#confirm[open]');
  await press(page, '#confirm-ok', {timeout});
}

async function text(page, selector) {
  return (await page.textContent(selector)).trim();
}

// Picks rate and sample point in the bit-rate picker of slot (1..6) by their texts.
async function pickTiming(page, slot, rateText, pointText) {
  await page.click('#set-' + (slot - 1));
  await page.waitForSelector('#picker[open]');
  await selectOptionStartingWith(page, '#rate-list', rateText);
  await selectOptionStartingWith(page, '#point-list', pointText);
  await page.click('#picker-ok');
  await pickerTaken(page, 'set-' + (slot - 1));
}

// Waits until the picker has closed and the page has taken the answer: its close event comes
// after the dialog is hidden, and the slot is drawn, its Set button (setId) focused, after that.
async function pickerTaken(page, setId) {
  await page.waitForSelector('#picker', {state: 'hidden'});
  await page.waitForFunction((id) => document.activeElement?.id === id, setId);
}

async function selectOptionStartingWith(page, selector, start) {
  const index = await page.$eval(selector, (list, wanted) =>
    [...list.options].findIndex((option) =>
      option.text.replace(/\u00a0/g, ' ').trim().startsWith(wanted + ' ')), start);
  if (index < 0) throw new Error(selector + ' has no option ' + start);
  await page.selectOption(selector, {index});
}

// axe-core over the whole page as it stands (open dialogs included): no violation allowed. The
// script goes in through the debugging protocol, which the page's Content-Security-Policy does
// not govern.
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
async function expectAccessible(page, state) {
  if (!await page.evaluate(() => 'axe' in window)) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {resultTypes: ['violations']});
    return result.violations.map((violation) => violation.id + ': ' +
      violation.nodes.map((node) => node.target.join(' ')).join(', '));
  });
  assert.deepEqual(violations, [], 'axe-core in state "' + state + '"');
}

// A control is unavailable when disabled, or marked so while it keeps the focus during its call.
async function unavailable(page, selector) {
  return page.$eval(selector, (element) =>
    element.disabled || element.getAttribute('aria-disabled') === 'true');
}

module.exports = {startSession, sessionPerFile, finishedCalls, waitForCallAfter, untilFinished,
  press, connect, pressDiscarding, runUpdate, text, pickTiming, pickerTaken,
  selectOptionStartingWith, expectAccessible, unavailable};
