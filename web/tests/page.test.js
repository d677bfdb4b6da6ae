// The page itself: where it loads from, what it refuses, how it reads without Web Serial, by
// keyboard, and at two window sizes.
'use strict';

const {describe, test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const paths = require('./support/paths');
const {screenshot} = require('./support/browser');
const {startSession, press, text, pickerTaken, expectAccessible} = require('./support/fixture');
const {serveStatic} = require('./support/static-server');

let session;
before(async () => { session = await startSession({sim: false}); });
after(async () => { await session.end(); });

describe('loading', () => {
  test('from file:// it starts with nothing from elsewhere and no console errors', async () => {
    const {page, problems} = await session.open();
    assert.equal(await text(page, '#port-state'), 'Not connected');
    assert.equal(await page.isHidden('#no-serial'), true);
    assert.equal(await text(page, '#slot-0'), '0 Kbps,  0 %');
    assert.equal(await text(page, '#update'), 'Update firmware');
    assert.equal(await text(page, '#carried-caption'), 'the carried image v1.3 (13,597 bytes)');
    assert.deepEqual(problems, []);
    await expectAccessible(page, 'start');
    await screenshot(page, 'page-start');
  });

  test('an older browser (no Uint8Array.fromBase64, no compiling on the page\'s thread) starts ' +
      'the slower way', async () => {
    const {page, problems} = await session.open({
      beforeLoad: (tab) => tab.addInitScript(() => {
        delete Uint8Array.fromBase64;
        window.syncCompiles = 0;
        WebAssembly.Module = function () {
          ++window.syncCompiles;
          throw new RangeError('WebAssembly.Module(): Buffer size exceeds the limit');
        };
      }),
    });
    assert.equal(await page.evaluate(() => typeof Uint8Array.fromBase64), 'undefined');
    assert.equal(await page.evaluate(() => window.syncCompiles), 1);
    await press(page, '#demo');
    await press(page, '#read-version');
    assert.equal(await text(page, '#version'), 'Version 1.3');
    assert.deepEqual(problems, []);
  });

  test('its Content-Security-Policy refuses other origins and inline script', async () => {
    const {page} = await session.open();
    const outcome = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation',
        (event) => violations.push(event.effectiveDirective));
      let fetched = 'fetched';
      try {
        await fetch('http://127.0.0.1:9/anything');
      } catch (error) {
        fetched = 'refused';
      }
      const inline = document.createElement('script');
      inline.textContent = 'window.inlineRan = true;';
      document.body.append(inline);
      const image = document.createElement('img');
      image.src = 'http://127.0.0.1:9/logo.png';
      document.body.append(image);
      // The reports come as events of their own: wait for the three (a missing one ends the
      // wait after 10 s).
      for (const deadline = Date.now() + 10000; violations.length < 3 && Date.now() < deadline;) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return {fetched, inlineRan: window.inlineRan === true, violations: violations.sort()};
    });
    assert.deepEqual(outcome,
      {fetched: 'refused', inlineRan: false, violations: ['connect-src', 'img-src', 'script-src-elem']});
  });

  test('from a static server it works the same, Demo included', async () => {
    const server = await serveStatic();
    try {
      const page = await session.browser.context.newPage();
      const problems = [];
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push(message.text());
      });
      page.on('request', (request) => {
        if (!request.url().startsWith(server.url)) {
          problems.push(request.url());
        }
      });
      await page.goto(server.url);
      await page.waitForSelector('body[data-ready]');
      await press(page, '#demo');
      await press(page, '#read-version');
      assert.equal(await text(page, '#version'), 'Version 1.3');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await server.stop();
    }
  });
});

describe('without Web Serial', () => {
  test('the page says which browsers work, points to tarvelctl, and the Demo still runs',
    async () => {
      const {page, problems} = await session.open({
        beforeLoad: (p) => p.addInitScript(() => { delete Navigator.prototype.serial; }),
      });
      assert.equal(await page.isVisible('#no-serial'), true);
      const notice = await text(page, '#no-serial');
      assert.match(notice, /Chrome, Edge, Opera/);
      assert.match(notice, /Firefox and Safari do not offer it/);
      assert.match(notice, /tarvelctl/);
      assert.equal(await page.isDisabled('#connect'), true);
      await press(page, '#demo');
      await press(page, '#read-version');
      assert.equal(await text(page, '#version'), 'Version 1.3');
      assert.deepEqual(problems, []);
      await expectAccessible(page, 'no Web Serial');
      await screenshot(page, 'page-no-web-serial');
    });
});

describe('keyboard and labels', () => {
  test('every control has a name, and the picker works from the keyboard', async () => {
    const {page} = await session.open();
    const unnamed = await page.evaluate(() => {
      const name = (element) => element.getAttribute('aria-label') ||
        (element.getAttribute('aria-labelledby') &&
          document.getElementById(element.getAttribute('aria-labelledby')).textContent) ||
        (element.labels && [...element.labels].map((label) => label.textContent).join('')) ||
        (element.tagName === 'BUTTON' && element.textContent);
      return [...document.querySelectorAll('button, input, select, progress, .value')]
        .filter((element) => !String(name(element) || '').trim())
        .map((element) => element.id || element.outerHTML);
    });
    assert.deepEqual(unnamed, []);

    // Tab from the start reaches the Demo button (Connect is disabled until a port is chosen
    // only in browsers without Web Serial; here it comes first).
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'connect');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'demo');

    // Set for slot 2 by keyboard: Enter opens the picker, arrows choose, Enter on OK.
    await page.focus('#set-1');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#picker[open]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'rate-list');
    await page.keyboard.press('End');  // the last rate: 1000 Kbps
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'point-list');
    await page.keyboard.press('Home');  // its first sample point: 41 %
    assert.equal(await page.isEnabled('#picker-ok'), true);
    await screenshot(page, 'page-picker');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'picker-ok');
    await page.keyboard.press('Enter');
    // Taken: the slot drawn, the focus back on its Set button.
    await pickerTaken(page, 'set-1');
    assert.equal(await text(page, '#slot-1'), '1000 Kbps,  41 %');

    // Escape leaves the slot as it was.
    await page.keyboard.press('Enter');
    await page.waitForSelector('#picker[open]');
    await page.keyboard.press('Home');
    await page.keyboard.press('Escape');
    await pickerTaken(page, 'set-1');
    assert.equal(await text(page, '#slot-1'), '1000 Kbps,  41 %');
  });
});

describe('layout', () => {
  for (const {name, width, height} of [
    {name: 'wide', width: 1280, height: 800},
    {name: 'narrow', width: 380, height: 800},
  ]) {
    test(`${width} x ${height}: nothing runs off to the side`, async () => {
      const {page} = await session.open();
      await page.setViewportSize({width, height});
      await press(page, '#demo');
      await press(page, '#read');
      await page.screenshot({path: path.join(paths.screenshots(), `page-${name}.png`)});
      const overflow = await page.evaluate(() => {
        const wide = [...document.querySelectorAll('main *')]
          .filter((element) => element.getBoundingClientRect().right > window.innerWidth + 1)
          .map((element) => element.id || element.tagName);
        return {scroll: document.documentElement.scrollWidth - window.innerWidth, wide};
      });
      assert.deepEqual(overflow, {scroll: 0, wide: []});
      if (name === 'wide') {
        // The three panels fit on the screen without scrolling.
        const bottom = await page.$eval('#firmware', (element) =>
          element.getBoundingClientRect().bottom);
        assert.ok(bottom <= height, `firmware panel ends at ${bottom}`);
      }
    });
  }
});
