// Debian's chromium, headless, driven by playwright-core; nothing is downloaded, nothing is kept
// between runs (an empty profile per launch).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');
const paths = require('./paths');

const CHROMIUM = process.env.TARVEL_CHROMIUM || '/usr/bin/chromium';

// extraArgs: more chromium switches, for instance a host-resolver rule for a test host name.
async function launch({extraArgs = []} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...extraArgs],
    viewport: {width: 1280, height: 800},
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}

// Opens the page in a new tab and waits until the core is ready. `problems` collects console
// errors, page errors and requests that leave the page's own folder.
async function openPage(context, {beforeLoad} = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push('console ' + message.type() + ': ' + message.text());
    }
  });
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  page.on('request', (request) => {
    if (!request.url().startsWith('file://' + paths.pageDir() + '/')) {
      problems.push('request: ' + request.url());
    }
  });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(paths.pageUrl());
  await page.waitForSelector('body[data-ready]', {timeout: 15000});
  return {page, problems};
}

async function screenshot(page, name) {
  await page.screenshot({path: path.join(paths.screenshots(), name + '.png'), fullPage: true});
}

module.exports = {launch, openPage, screenshot};
