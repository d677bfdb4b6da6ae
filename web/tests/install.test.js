// The page served over http: installable (manifest, icons, service worker), and opening again with
// the server stopped; opened from a file it has neither and needs neither. Served from another
// computer over plain http it says why serial ports are out of reach.
'use strict';

const {describe, test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const {launch, screenshot} = require('./support/browser');
const {startSession, press, text, expectAccessible} = require('./support/fixture');
const {serveStatic} = require('./support/static-server');

let session;
before(async () => { session = await startSession({sim: false}); });
after(async () => { await session.end(); });

async function openServed(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready]', {timeout: 15000});
  return {page, problems};
}

describe('served over http', () => {
  test('installable: the manifest reads without errors and the browser finds nothing missing',
    async () => {
      const server = await serveStatic();
      try {
        const {page, problems} = await openServed(session.browser.context, server.url);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
          {timeout: 15000});
        const cdp = await page.context().newCDPSession(page);
        const manifest = await cdp.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
        assert.equal(manifest.url, server.url + 'manifest.webmanifest');
        const parsed = JSON.parse(manifest.data);
        assert.equal(parsed.display, 'standalone');
        assert.deepEqual(parsed.icons.map((icon) => icon.sizes), ['192x192', '512x512', 'any']);
        // Each icon is there and is the picture its entry says.
        for (const icon of parsed.icons) {
          const response = await page.request.get(server.url + icon.src);
          assert.equal(response.status(), 200, icon.src);
          assert.equal(response.headers()['content-type'], icon.type, icon.src);
        }
        const installability = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installability.installabilityErrors, []);
        assert.deepEqual(problems, []);
        await page.close();
      } finally {
        await server.stop();
      }
    });

  test('after one visit it opens, and its Demo runs, with the server stopped', async () => {
    const server = await serveStatic();
    let page;
    try {
      ({page} = await openServed(session.browser.context, server.url));
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
        {timeout: 15000});
    } finally {
      await server.stop();
    }
    // Nothing listens there any more: the page can only come from what the worker kept.
    const refused = await new Promise((resolve) => {
      http.get(server.url, () => resolve(false)).on('error', (error) => resolve(error.code));
    });
    assert.equal(refused, 'ECONNREFUSED', 'the server is stopped');
    await page.reload();
    await page.waitForSelector('body[data-ready]', {timeout: 15000});
    assert.equal(await text(page, '#port-state'), 'Not connected');
    await press(page, '#demo');
    assert.equal(await text(page, '#version'), 'Version 1.3');
    await expectAccessible(page, 'offline');
    await screenshot(page, 'install-offline');
    await page.close();
  });

  test('opened from a file it has no manifest and no worker, and works as it is', async () => {
    const {page, problems} = await session.open({
      beforeLoad: (p) => p.addInitScript(() => {
        window.workerRegistrations = 0;
        if (navigator.serviceWorker) {
          navigator.serviceWorker.register = async () => { ++window.workerRegistrations; };
        }
      }),
    });
    assert.equal(await page.$('link[rel="manifest"]'), null);
    assert.equal(await page.evaluate(() => window.workerRegistrations), 0);
    await press(page, '#demo');
    assert.equal(await text(page, '#version'), 'Version 1.3');
    assert.deepEqual(problems, []);
  });
});

describe('the reason serial ports are out of reach', () => {
  test('plain http from another host: the page says so and what to do, and the Demo runs',
    async () => {
      const server = await serveStatic();
      const browser = await launch({extraArgs: ['--host-resolver-rules=MAP tarvel.test 127.0.0.1']});
      try {
        const {page} = await openServed(browser.context,
          server.url.replace('127.0.0.1', 'tarvel.test'));
        assert.equal(await page.isVisible('#insecure'), true);
        assert.equal(await page.isHidden('#no-serial'), true);
        assert.match(await text(page, '#insecure'), /plain http from another computer/);
        assert.match(await text(page, '#insecure'), /https.*localhost/);
        assert.equal(await page.isDisabled('#connect'), true);
        await press(page, '#demo');
        assert.equal(await text(page, '#version'), 'Version 1.3');
        await expectAccessible(page, 'insecure origin');
        await screenshot(page, 'install-insecure-origin');
      } finally {
        await browser.close();
        await server.stop();
      }
    });
});
