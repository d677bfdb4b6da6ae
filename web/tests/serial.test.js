// The page against tarvel-sim over the Web Serial shim: every function, the configuration round
// trip, updates compared byte for byte with what the simulator received, and the failures.
'use strict';

const {describe, test, before, after, beforeEach} = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const paths = require('./support/paths');
const {screenshot} = require('./support/browser');
const {startSession, connect: connectPage, press, runUpdate, text, pickTiming, expectAccessible} =
  require('./support/fixture');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvel-web-test-'));
const savedImage = path.join(scratch, 'received.bin');
let session;
let page;
let problems;

before(async () => {
  session = await startSession({simArgs: ['--save-image', savedImage]});
});
after(async () => {
  await session.end();
  fs.rmSync(scratch, {recursive: true, force: true});
});
beforeEach(async () => {
  fs.rmSync(savedImage, {force: true});
  ({page, problems} = await session.open());
});

// Connect reads version, counters and configuration at once.
const CONNECT_READS = ['01', '03', '05'];
// How many requests the simulator had once the page said it was connected.
let connectedAt = 0;

async function requests() {
  return session.sim.list('requests');
}

// Connected through the fixture, and Connect's reads sent.
async function connect() {
  await connectPage(page);
  const sent = await requests();
  // On a loaded machine a reply can miss its window and the read go out again: a request sent
  // twice in a row is one read.
  assert.deepEqual(sent.filter((code, k) => code !== sent[k - 1]), CONNECT_READS);
  connectedAt = sent.length;
}

// The requests since the page was connected.
async function requestsSinceConnect() {
  return (await requests()).slice(connectedAt);
}

describe('connecting', () => {
  test('opens the chosen port at 115200 8N1 and switches the buttons', async () => {
    assert.equal(await page.isDisabled('#read-version'), true);
    await connect();
    assert.deepEqual(session.host.openOptions.at(-1),
      {baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none'});
    for (const id of ['#read-version', '#read', '#load', '#save', '#update', '#disconnect']) {
      assert.equal(await page.isEnabled(id), true, id);
    }
    assert.equal(await page.isDisabled('#connect'), true);
    await screenshot(page, 'serial-connected');
    await press(page, '#disconnect');
    assert.equal(await text(page, '#port-state'), 'Not connected');
    assert.equal(await page.isDisabled('#read'), true);
    assert.deepEqual(problems, []);
  });

  test('a chooser closed without a port is no error', async () => {
    session.host.choose(null);
    await page.click('#connect');
    await page.waitForFunction(() =>
      document.getElementById('port-result').textContent === 'No port was chosen.');
    assert.equal(await page.getAttribute('#port-result', 'class'), 'result ');
    assert.equal(await text(page, '#port-state'), 'Not connected');
    await screenshot(page, 'serial-no-port-chosen');
  });

  test('says the port is busy when another tab holds it', async () => {
    await connect();
    const other = await session.browser.context.newPage();
    await other.goto(paths.pageUrl());
    await other.waitForSelector('body[data-ready]');
    await press(other, '#connect');
    assert.match(await text(other, '#port-result'), /^Serial port open failure: the port is busy/);
    await expectAccessible(other, 'port busy');
    await screenshot(other, 'serial-port-busy');
    await other.close();
  });
});

describe('reading', () => {
  test('version and counters, with every counter in its own box as unsigned decimal', async () => {
    await session.sim.command('version 2.17');
    await session.sim.command('counters 0 1 258 -1 0x80000000 3000000000 6 7 8 9 10 2147483647');
    await connect();
    assert.equal(await text(page, '#version'), 'Version 2.17');
    await press(page, '#read-version');
    assert.equal(await text(page, '#version'), 'Version 2.17');
    await press(page, '#read');
    const shown = [];
    for (let k = 0; k < 12; ++k) shown.push(await text(page, '#counter-' + k));
    assert.deepEqual(shown,
      ['0', '1', '258', '4294967295', '2147483648', '3000000000', '6', '7', '8', '9', '10',
        '2147483647']);
    assert.equal(await text(page, '#counter-label-4'), 'CAN0 TX Warning count');
    assert.deepEqual(await requestsSinceConnect(), ['01', '03']);
  });

  test('refresh every second marks the counters that changed and by how much', async () => {
    await session.sim.command('count-up on');
    await connect();
    await page.check('#refresh');
    await page.waitForFunction(() => Number(document.body.dataset.finished) >= 3, null,
      {timeout: 10000});
    assert.equal(await text(page, '#change-0'), '+1');
    assert.equal(await page.getAttribute('#counter-0', 'class'), 'value changed');
    await screenshot(page, 'serial-counters-refreshing');
    await page.uncheck('#refresh');
    // A read under way when the box was cleared is not one after it.
    await page.waitForFunction(() => !document.body.classList.contains('busy'), null,
      {timeout: 30000});
    const count = (await requests()).length;
    await page.waitForTimeout(1500);
    assert.equal((await requests()).length, count, 'no reads after the refresh was stopped');
  });
});

describe('configuration', () => {
  test('Set, listen flag and Save: read first, write, read back', async () => {
    await connect();
    await page.click('#default');
    await pickTiming(page, 1, '1000 Kbps', '75 %');
    await pickTiming(page, 6, '125 Kbps', '87 %');
    await page.click('#listen-1');
    assert.equal(await text(page, '#slot-0'), '1000 Kbps,  75 %');
    await press(page, '#save');
    assert.equal(await text(page, '#config-result'), 'Success: wrote User BPS 1 (1000 Kbps,  75 %), ' +
      'User BPS 6 (125 Kbps,  87 %) and the listen modes (CAN1 listening); the read-back holds them.');
    // 1000 kbit/s at 75 %: divider 3, segments 2 7 3; 125 kbit/s at 87 %: divider 24, 4 7 1.
    const written = '06' + '02020703' + '0F030302'.repeat(4) + '17040701' + '02';
    assert.deepEqual(await requestsSinceConnect(), ['05', written, '05']);
    assert.equal(await session.sim.command('config'),
      'ok 85' + written.slice(2));
    await screenshot(page, 'serial-config-saved');
  });

  test('Save stays off while the configuration was never read', async () => {
    await session.sim.command('fault set silent code=05 count=3');
    await connect();
    assert.match(await text(page, '#config-result'), /^Communication failure: no reply/);
    assert.equal(await page.isDisabled('#save'), true);
    await press(page, '#load');
    assert.equal(await page.isEnabled('#save'), true);
    assert.deepEqual((await requests()).filter((request) => request.startsWith('06')), []);
  });

  test('Load shows what the repeater holds, codes turned into rates', async () => {
    // Slot 1 all zero codes, slot 2 all FF, the rest default; both flags on.
    await session.sim.command('config 00000000 FFFFFFFF 0F030302 0F030302 0F030302 0F030302 03');
    await connect();
    await press(page, '#load');
    assert.equal(await text(page, '#slot-0'), '12000 Kbps,  75 %');
    assert.equal(await text(page, '#slot-1'), '0 Kbps,  66 %');
    assert.equal(await text(page, '#slot-2'), '250 Kbps,  75 %');
    assert.equal(await page.isChecked('#listen-0'), true);
    assert.equal(await page.isChecked('#listen-1'), true);
    await page.click('#listen-0');
    assert.equal(await page.isChecked('#listen-0'), false);
    assert.equal(await page.isChecked('#listen-1'), false);
  });

  test('a Save whose first read fails writes nothing', async () => {
    await connect();
    await page.click('#listen-0');
    await session.sim.command('fault set silent code=05');
    await press(page, '#save');
    assert.match(await text(page, '#config-result'),
      /^Communication failure: no reply from the repeater .*\. Nothing was written\.$/);
    assert.deepEqual(await requestsSinceConnect(), ['05', '05', '05']);
  });

  test('a write whose acknowledgement is lost, but which the read-back shows, is a success',
    async () => {
      await connect();
      await page.click('#listen-0');
      await session.sim.command('fault set silent code=06');
      await press(page, '#save');
      assert.equal(await text(page, '#config-result'),
        'Success: wrote the listen modes (CAN0 listening); the read-back holds it (its ' +
        'acknowledgement was lost on the way).');
      assert.match(await session.sim.command('config'), /01$/);
      assert.equal(await page.isVisible('#unsaved-listen.shown'), false);
    });

  test('a configuration the repeater holds already is not written again', async () => {
    await connect();
    await press(page, '#save');
    assert.equal(await text(page, '#config-result'),
      'Success: the repeater already holds this configuration; nothing was written.');
    assert.deepEqual(await requestsSinceConnect(), ['05']);
  });
});

describe('firmware update', () => {
  test('writes the carried image, which the repeater receives byte for byte', async () => {
    await connect();
    assert.equal(await text(page, '#update'), 'Update firmware');
    await runUpdate(page);
    assert.match(await text(page, '#update-status'), /^Update complete$/);
    assert.equal(await page.$eval('#progress', (bar) => `${bar.value}/${bar.max}`), '13597/13597');
    // Nothing is left once every byte is acknowledged: no "0 s left".
    assert.match(await text(page, '#update-figures'), /^13,597 of 13,597 bytes, [\d,]+ bytes\/s$/);
    assert.deepEqual(fs.readFileSync(savedImage), fs.readFileSync(paths.carriedImage()));
    await screenshot(page, 'serial-update-complete');
  });

  test('writes a picked file, which the repeater receives byte for byte', async () => {
    const image = crypto.randomBytes(1500);
    await page.setInputFiles('#image-file',
      {name: 'custom.bin', mimeType: 'application/octet-stream', buffer: image});
    await connect();
    await runUpdate(page);
    assert.match(await text(page, '#update-status'), /^Update complete$/);
    assert.deepEqual(fs.readFileSync(savedImage), image);
  });

  for (const {name, bytes, reason} of [
    {name: 'an empty file', bytes: 0,
      reason: /^This file is empty \(a firmware image holds 1 byte to 16 MiB\)\.$/},
    {name: 'a file over 16 MiB', bytes: 16 * 1024 * 1024 + 1,
      reason: /^This file is larger than 16 MiB \(a firmware image holds 1 byte to 16 MiB\)\.$/},
  ]) {
    test(`refuses ${name} with its reason, Update off until another image is chosen`, async () => {
      await connect();
      await page.setInputFiles('#image-file',
        {name: 'big.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(bytes)});
      assert.match(await text(page, '#image-problem'), reason);
      assert.equal(await page.isDisabled('#update'), true);
      await expectAccessible(page, 'image refused');
      await page.check('#image-carried');
      assert.equal(await page.isEnabled('#update'), true);
      await page.check('#image-file-choice');
      assert.equal(await page.isDisabled('#update'), true);
      assert.deepEqual(await requestsSinceConnect(), []);
    });
  }

  // Files that are recognisably something else: refused with what they look like, and written
  // only after "Write anyway" and the usual confirmation.
  const pngBytes = Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'),
    crypto.randomBytes(2000)]);
  for (const {name, file, says} of [
    {name: 'a PNG picture', file: {name: 'photo.png', buffer: pngBytes},
      says: 'This file looks like a PNG picture, not a raw firmware image: pick the ' +
        'repeater\'s raw firmware image (a .bin file).'},
    {name: 'an Intel HEX file',
      file: {name: 'firmware.hex', buffer: Buffer.from(
        ':10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n')},
      says: 'This file looks like an Intel HEX file, not a raw firmware image: make a raw ' +
        'image with: objcopy -I ihex -O binary IN.hex OUT.bin.'},
  ]) {
    test(`${name} is refused, and written only after a second confirmation`, async () => {
      await page.setInputFiles('#image-file', {...file, mimeType: 'application/octet-stream'});
      await connect();
      await page.click('#update');
      await page.waitForSelector('#foreign[open]');
      assert.equal(await text(page, '#foreign-text'), says);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'foreign-cancel');
      await expectAccessible(page, 'foreign image');
      await screenshot(page, 'serial-foreign-image');
      await page.keyboard.press('Enter');  // on Cancel
      await page.waitForSelector('#foreign', {state: 'hidden'});
      // The dialog's close event, and so the answer, comes a task after it hides.
      await page.waitForFunction((expected) =>
        document.getElementById('firmware-result').textContent.trim() === expected,
      says + ' Nothing was sent.', {timeout: 30000}).catch(() => {});
      assert.equal(await text(page, '#firmware-result'), says + ' Nothing was sent.');
      assert.equal(await page.isVisible('#confirm[open]'), false);
      assert.deepEqual(await requestsSinceConnect(), [], 'nothing asked, nothing written');

      // Write anyway, then the usual confirmation, whose Cancel still writes nothing.
      await page.click('#update');
      await page.click('#foreign-ok');
      await page.waitForSelector('#confirm[open]');
      assert.equal(await page.isVisible('#confirm-warning'), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-cancel');
      await expectAccessible(page, 'foreign image confirmation');
      await page.click('#confirm-cancel');
      await page.waitForSelector('#confirm', {state: 'hidden'});
      assert.deepEqual(await requestsSinceConnect(), ['01'], 'only the version read');

      await page.click('#update');
      await page.click('#foreign-ok');
      await runUpdate(page, {button: null});
      assert.equal(await text(page, '#update-status'), 'Update complete');
      assert.deepEqual(fs.readFileSync(savedImage), file.buffer);
    });
  }

  test('a raw image asks nothing more than the usual confirmation', async () => {
    await page.setInputFiles('#image-file', {name: 'raw.bin', mimeType: 'application/octet-stream',
      buffer: crypto.randomBytes(600)});
    await connect();
    await page.click('#update');
    await page.waitForSelector('#confirm[open]');
    assert.equal(await page.isVisible('#foreign[open]'), false);
    assert.equal(await page.isVisible('#confirm-warning'), false);
    await page.click('#confirm-cancel');
  });

  test('a full 16 MiB file is taken', async () => {
    await page.setInputFiles('#image-file', {name: 'max.bin', mimeType: 'application/octet-stream',
      buffer: Buffer.alloc(16 * 1024 * 1024)});
    assert.equal(await page.isHidden('#image-problem'), true);
  });
});

describe('failures said on the page', () => {
  const cases = [
    {fault: 'silent', message: /^Communication failure: no reply from the repeater/, sends: 3},
    // Twelve bytes of a reply with a bad checksum in each of the three windows.
    {fault: 'bad-checksum', message: /^Communication failure: 36 bytes came, but no valid reply among them/, sends: 3},
    {fault: 'wrong-code 7F', message: /^Communication failure: the repeater refused the request\.$/, sends: 1},
    // Another request's reply is skipped: all three tries go out.
    {fault: 'wrong-code 83', message: /^Communication failure: only replies to another request came \(reply code 0x83\)\.$/, sends: 3},
    {fault: 'hangup-after 0', message: /^Communication failure: the port has gone \(unplugged\?\)/, sends: 1,
      lost: true},
  ];
  for (const {fault, message, sends, lost} of cases) {
    test(`${fault}: the version read fails and says why`, async () => {
      await connect();
      await session.sim.command('fault set ' + fault);
      await press(page, '#read-version');
      assert.match(await text(page, '#firmware-result'), message);
      assert.equal(await text(page, '#version'), '');
      assert.equal((await requestsSinceConnect()).length, sends);
      assert.equal(await text(page, '#port-state'), lost ? 'Not connected' : 'Connected');
      await expectAccessible(page, 'failure ' + fault);
      await screenshot(page, 'serial-fault-' + fault.replace(/ /g, '-'));
    });
  }

  test('a silent repeater: three 200 ms windows pass with the page asleep, not polling',
    async () => {
      await connect();
      await session.sim.command('fault set silent');
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      // The main thread's CPU time: a window that spins would fill it. (Its time in tasks would
      // not do: on a loaded machine a task waits for the CPU, and that waiting counts too.)
      const busySeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
        .find((metric) => metric.name === 'ThreadTime').value;
      const busyBefore = await busySeconds();
      const started = Date.now();
      await press(page, '#read-version');
      const elapsedMs = Date.now() - started;
      const busyMs = (await busySeconds() - busyBefore) * 1000;
      assert.ok(elapsedMs >= 600, `three windows take 600 ms, not ${elapsedMs}`);
      assert.ok(busyMs < 300, `the page was busy ${busyMs.toFixed(1)} ms of ${elapsedMs} ms`);
      assert.equal((await requestsSinceConnect()).length, 3);
    });

  test('an adapter unplugged while idle: the page notices and goes back to not connected',
    async () => {
      await connect();
      await session.sim.command('hangup');
      await page.waitForFunction(() =>
        document.getElementById('port-state').textContent === 'Not connected');
      assert.match(await text(page, '#port-result'), /^The serial port has gone away/);
      assert.equal(await page.isEnabled('#connect'), true);
    });

  test('a block without reply stops the update where it was', async () => {
    await connect();
    await session.sim.command('fault set silent block=5120');
    await runUpdate(page);
    assert.equal(await text(page, '#update-status'), 'Update failed');
    assert.equal(await page.$eval('#progress', (bar) => bar.value), 5120);
    assert.equal(await text(page, '#update-figures'), 'Stopped at 37 %, 5,120 of 13,597 bytes');
    assert.match(await text(page, '#update-failure-text'),
      /no reply from the repeater.*The update stopped after 5,120 of 13,597 bytes/);
    assert.equal((await requests()).at(-1).slice(0, 10), '1200001400', 'no EndUpdate');
  });

  test('hang-up during an update: the state is said and the update runs again', async () => {
    await connect();
    // Eleven requests: the version read for the confirmation, the update's own version before,
    // BeginUpdate and eight blocks.
    await session.sim.command('fault set hangup-after 11');
    await runUpdate(page);
    assert.match(await text(page, '#update-failure-text'),
      /^Communication failure: the port has gone \(unplugged\?\).* The update stopped after 4,096 of 13,597 bytes: the repeater holds an incomplete image .* Run update again/);
    assert.equal(await text(page, '#port-state'), 'Not connected');
    assert.equal(await page.isVisible('#update-again'), true);
    await screenshot(page, 'serial-update-line-lost');
    await expectAccessible(page, 'update line lost');
    // The adapter is back (the simulator's new line) and the user runs the update again.
    session.host.choose((await session.sim.command('line')).replace(/^ok /, ''));
    await runUpdateAgain();
    assert.match(await text(page, '#update-status'), /^Update complete$/);
    assert.deepEqual(fs.readFileSync(savedImage), fs.readFileSync(paths.carriedImage()));
    await screenshot(page, 'serial-update-run-again');
  });
});

// "Run the update again": connect again to the adapter used before, confirm, update.
async function runUpdateAgain() {
  await runUpdate(page, {button: '#update-again'});
}
