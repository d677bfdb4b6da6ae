// The firmware panel with an image and its manifest chosen together, against tarvel-sim: the
// manifest is tarvelctl's own (image manifest), the simulator knows which version the image
// carries, and what it received and was asked shows what the page sent.
'use strict';

const {describe, test, before, after, beforeEach} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const paths = require('./support/paths');
const {startSession, connect, runUpdate, text, expectAccessible} =
  require('./support/fixture');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvel-web-manifest-'));
const savedImage = path.join(scratch, 'received.bin');
// A raw image of 3,000 bytes that the simulator is told carries version 1.4.
const image = Buffer.from(Array.from({length: 3000}, (_, i) => (i * 131 + 7) & 0xff));
const imagePath = path.join(scratch, 'repeater-1.4.bin');
const sha256 = crypto.createHash('sha256').update(image).digest('hex');
let manifest;
let session;
let page;

before(async () => {
  fs.writeFileSync(imagePath, image);
  manifest = execFileSync(paths.tarvelctl(), ['image', 'manifest', imagePath, '--version', '1.4']);
  session = await startSession(
    {simArgs: ['--save-image', savedImage, '--image-version', imagePath + '=1.4']});
});
after(async () => {
  await session.end();
  fs.rmSync(scratch, {recursive: true, force: true});
});
beforeEach(async () => {
  fs.rmSync(savedImage, {force: true});
  ({page} = await session.open());
});

// The requests the simulator saw since the page connected (Connect reads version, counters and
// configuration).
async function requestsAfterConnect() {
  const all = await session.sim.list('requests');
  assert.deepEqual(all.slice(0, 3), ['01', '03', '05']);
  return all.slice(3).map((request) => request.slice(0, 2));
}

/** Picks a manifest and waits until the page has read it. */
async function chooseManifest(manifestText, manifestName = 'repeater-1.4.manifest.json') {
  const before = Number(await page.getAttribute('body', 'data-manifests-read') || 0);
  await page.setInputFiles('#manifest-file',
    {name: manifestName, mimeType: 'application/json', buffer: Buffer.from(manifestText)});
  await page.waitForFunction((count) => Number(document.body.dataset.manifestsRead || 0) > count,
    before);
}

/** Picks a manifest and an image file (the manifest first, as an operator may). */
async function choose(imageBytes, manifestText, manifestName) {
  await chooseManifest(manifestText, manifestName);
  await page.setInputFiles('#image-file',
    {name: 'repeater-1.4.bin', mimeType: 'application/octet-stream', buffer: imageBytes});
}

describe('an image with its manifest', () => {
  test('is checked, written, and the version after is the manifest\'s', async () => {
    await connect(page);
    await choose(image, manifest);
    assert.equal(await text(page, '#manifest-summary'), 'Manifest: version 1.4 of ' +
      'repeater-1.4.bin, 3,000 bytes, SHA-256 ' + sha256.slice(0, 8) + '\u2026' + sha256.slice(-8));
    assert.equal(await page.isChecked('#image-file-choice'), true);
    await page.click('#update');
    await page.waitForSelector('#confirm[open]');
    assert.equal(await text(page, '#confirm-image-version'),
      'Version 1.4, by its manifest (size and SHA-256 match)');
    assert.equal(await text(page, '#confirm-sha256'), sha256);
    assert.equal(await text(page, '#confirm-version'), 'Version 1.3');
    await expectAccessible(page, 'confirmation with a manifest');
    await runUpdate(page, {button: null});
    assert.equal(await text(page, '#update-status'), 'Update complete');
    assert.equal(await text(page, '#firmware-result'), 'Update complete: 3,000 bytes written ' +
      'and accepted. The repeater now reports Version 1.4.');
    assert.equal(await page.getAttribute('#firmware-result', 'class'), 'result ok');
    assert.equal(await text(page, '#version'), 'Version 1.4');
    assert.deepEqual(fs.readFileSync(savedImage), image);
  });

  test('on a phone (390 px): the panel with a manifest chosen fits', async () => {
    await page.setViewportSize({width: 390, height: 844});
    await connect(page);
    await choose(image, manifest);
    const sideways = await page.evaluate(() =>
      document.documentElement.scrollWidth - window.innerWidth);
    assert.equal(sideways, 0, 'the page scrolls sideways');
    const panel = await page.$eval('#firmware', (box) => box.getBoundingClientRect().width);
    const summary = await page.$eval('#manifest-taken', (box) => box.getBoundingClientRect().right);
    const right = await page.$eval('#firmware', (box) => box.getBoundingClientRect().right);
    assert.ok(summary <= right, `the manifest's summary ends at ${summary}, the panel at ${right}`);
    assert.ok(panel <= 390);
    await page.click('.manifest-help summary');
    assert.equal(await page.isVisible('#manifest-help'), true);
    await expectAccessible(page, 'phone with a manifest');
    await (await page.$('#firmware')).screenshot(
      {path: path.join(paths.screenshots(), 'manifest-phone.png')});
    // The confirmation's SHA-256 wraps inside the dialog.
    await page.click('#update');
    await page.waitForSelector('#confirm[open]');
    const dialog = await page.$eval('#confirm', (box) => box.getBoundingClientRect().right);
    const digest = await page.$eval('#confirm-sha256', (box) => box.getBoundingClientRect().right);
    assert.ok(digest <= dialog && dialog <= 390, `SHA-256 to ${digest}, dialog to ${dialog}`);
    await page.screenshot({path: path.join(paths.screenshots(), 'manifest-phone-confirm.png')});
    await page.click('#confirm-cancel');
  });

  // What the page does instead of writing: nothing at all is sent for an image that is not the
  // manifest's; a repeater that the manifest's version leaves alone is asked about, and Cancel
  // writes nothing.
  const flipped = Buffer.from(image);
  flipped[1234] ^= 0x10;
  const refusals = [
    {name: 'a flipped bit in the image is refused before anything is sent', bytes: flipped,
      says: new RegExp('^The image has SHA-256 ' +
        crypto.createHash('sha256').update(flipped).digest('hex') + ', the manifest says ' +
        sha256 + ': the file is not the image the manifest describes \\(a damaged copy\\?\\)\\. ' +
        'Nothing was sent\\.$'), kind: 'error', sent: []},
    {name: 'a copy cut short is refused before anything is sent', bytes: image.subarray(0, 2999),
      says: /^The image is 2,999 bytes, the manifest says 3,000: the file is not the image the manifest describes \(a truncated or damaged copy\?\)\. Nothing was sent\.$/,
      kind: 'error', sent: []},
    {name: 'a repeater already on the version is left alone', runs: '1.4', dialog: 'same-version',
      asks: 'It runs version 1.4, the manifest\'s. Writing the image again is needed only to ' +
        'repair it.',
      says: /^The repeater already runs version 1\.4; nothing was written\.$/, kind: 'ok',
      sent: ['01']},
    {name: 'an image older than what the repeater runs is refused', runs: '1.5',
      dialog: 'downgrade', asks: 'It runs version 1.5; the image carries 1.4, older.',
      says: /^The repeater runs version 1\.5, newer than the image's 1\.4; nothing was written \(allow a downgrade to write it\)\.$/,
      kind: 'error', sent: ['01']},
  ];
  for (const {name, bytes = image, runs, dialog, asks, says, kind, sent} of refusals) {
    test(name, async () => {
      if (runs) await session.sim.command('version ' + runs);
      await connect(page);
      await choose(bytes, manifest);
      await page.click('#update');
      if (dialog) {
        await page.waitForSelector('#' + dialog + '[open]');
        assert.equal(await text(page, '#' + dialog + '-text'), asks);
        await expectAccessible(page, dialog);
        await page.click('#' + dialog + '-cancel');
      }
      await page.waitForFunction(() => document.getElementById('firmware-result').textContent);
      assert.match(await text(page, '#firmware-result'), says);
      assert.equal(await page.getAttribute('#firmware-result', 'class'), 'result ' + kind);
      assert.equal(await page.isVisible('#confirm'), false);
      assert.deepEqual(await requestsAfterConnect(), sent);
      assert.equal(fs.existsSync(savedImage), false, 'the simulator received an image');
    });
  }

  for (const {runs, dialog} of [{runs: '1.4', dialog: 'same-version'},
    {runs: '1.5', dialog: 'downgrade'}]) {
    test(`a repeater on ${runs} is written when the operator says so`, async () => {
      await session.sim.command('version ' + runs);
      await connect(page);
      await choose(image, manifest);
      await page.click('#update');
      await page.waitForSelector('#' + dialog + '[open]');
      await page.click('#' + dialog + '-ok');
      await runUpdate(page, {button: null});
      assert.equal(await text(page, '#firmware-result'), 'Update complete: 3,000 bytes written ' +
        'and accepted. The repeater now reports Version 1.4.');
      assert.deepEqual(fs.readFileSync(savedImage), image);
    });
  }

  test('a repeater that reports another version after the update fails', async () => {
    // The simulator knows no version for this image: the repeater goes on reporting 1.3.
    const other = Buffer.concat([image, Buffer.from([0x5a])]);
    const otherPath = path.join(scratch, 'other.bin');
    fs.writeFileSync(otherPath, other);
    const otherManifest =
      execFileSync(paths.tarvelctl(), ['image', 'manifest', otherPath, '--version', '1.4']);
    await connect(page);
    await choose(other, otherManifest);
    await runUpdate(page);
    // The status line says what the result says: the update failed, though every byte went.
    assert.equal(await text(page, '#update-status'), 'Update failed');
    assert.equal(await text(page, '#firmware-result'), '3,001 bytes written and accepted. ' +
      'The repeater reports version 1.3 after the update, not 1.4.');
    assert.equal(await page.getAttribute('#firmware-result', 'class'), 'result error');
    assert.equal(await text(page, '#version'), 'Version 1.3');
    assert.deepEqual(fs.readFileSync(savedImage), other);
  });
});

describe('choosing the manifest', () => {
  test('a file that is no manifest keeps Update off; "No manifest" takes it away', async () => {
    await connect(page);
    await choose(image, '{"image": "repeater-1.4.bin", "version": "1.4.2", "size": 3000, ' +
      '"sha256": "' + sha256 + '"}', 'bad.json');
    assert.equal(await text(page, '#image-problem'),
      'bad.json is no image manifest: "version" is not "X.Y" (e.g. "1.4").');
    assert.equal(await page.isDisabled('#update'), true);
    assert.equal(await page.isHidden('#manifest-taken'), true);
    await expectAccessible(page, 'manifest refused');
    // A good one in its place, then none: the image alone is written as before.
    await chooseManifest(manifest, 'm.json');
    assert.equal(await page.isHidden('#image-problem'), true);
    assert.equal(await page.isEnabled('#update'), true);
    await page.click('#manifest-drop');
    assert.equal(await page.isHidden('#manifest-taken'), true);
    await page.click('#update');
    await page.waitForSelector('#confirm[open]');
    assert.equal(await page.isVisible('#confirm-sha256'), false);
    await page.click('#confirm-cancel');
  });

  test('a manifest without its image asks for the image it names', async () => {
    await chooseManifest(manifest, 'm.json');
    assert.equal(await page.isChecked('#image-file-choice'), true);
    assert.equal(await text(page, '#image-problem'),
      'Choose the image that the manifest describes (repeater-1.4.bin).');
    await page.check('#image-carried');
    assert.equal(await page.isHidden('#image-problem'), true);
    assert.match(await text(page, '#manifest-summary'),
      /\(for a file: the carried image is written without it\)$/);
  });
});
