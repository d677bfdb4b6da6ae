// The pieces most tests share: a browser with the serial shim, the page, tarvel-sim, and a way to
// press a button and wait until the call into the core it starts has ended.
'use strict';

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

// Clicks and waits until the page's call into the core has ended (and the page has drawn it).
async function press(page, selector, {timeout = 20000} = {}) {
  const before = Number(await page.getAttribute('body', 'data-finished') || 0);
  await page.click(selector);
  await page.waitForFunction((count) => Number(document.body.dataset.finished || 0) > count,
    before, {timeout});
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
  const before = Number(await page.getAttribute('body', 'data-finished') || 0);
  await page.click('#confirm-ok');
  await page.waitForFunction((count) => Number(document.body.dataset.finished || 0) > count,
    before, {timeout});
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

module.exports = {startSession, press, pressDiscarding, runUpdate, text, pickTiming, pickerTaken,
  selectOptionStartingWith, expectAccessible, unavailable};
