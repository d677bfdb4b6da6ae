// How the page looks, on the Demo: light and dark at two sizes (screenshots for a person to look
// at), the main actions, plain words, the About panel, values that are not fields, and the
// pictures: a bit to scale in the picker and the counters' charts.
'use strict';

const {describe, test} = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const paths = require('./support/paths');
const {sessionPerFile, press, text, pickTiming, selectOptionStartingWith, expectAccessible} =
  require('./support/fixture');

let session;
let page;
sessionPerFile({sim: false}, (opened) => ({session, page} = opened));

// Relative luminance of a computed "rgb(r, g, b)" colour, 0 (black) to 1 (white).
function luminance(color) {
  const [r, g, b] = color.match(/\d+(\.\d+)?/g).slice(0, 3).map((c) => {
    const v = Number(c) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

async function styleOf(selector, property) {
  return page.$eval(selector, (element, name) => getComputedStyle(element)[name], property);
}

describe('light and dark, wide and phone-sized', () => {
  for (const {width, height} of [{width: 1280, height: 800}, {width: 390, height: 844}]) {
    for (const scheme of ['light', 'dark']) {
      test(`${width} x ${height}, ${scheme}: follows the system, fits, passes axe-core`,
        async () => {
          await page.emulateMedia({colorScheme: scheme});
          await page.setViewportSize({width, height});
          await press(page, '#demo');
          await press(page, '#read');
          const back = luminance(await styleOf('section', 'backgroundColor'));
          const ink = luminance(await styleOf('section', 'color'));
          if (scheme === 'dark') {
            assert.ok(back < 0.1 && ink > 0.6, `dark panel ${back}, ink ${ink}`);
          } else {
            assert.ok(back > 0.9 && ink < 0.1, `light panel ${back}, ink ${ink}`);
          }
          const overflow = await page.evaluate(() =>
            document.documentElement.scrollWidth - window.innerWidth);
          assert.equal(overflow, 0);
          await expectAccessible(page, `${width}x${height} ${scheme}`);
          await page.screenshot({path: path.join(paths.screenshots(),
            `look-${width}x${height}-${scheme}.png`), fullPage: true});
          await page.click('#set-2');
          await page.waitForSelector('#picker[open]');
          await expectAccessible(page, `${width}x${height} ${scheme} picker`);
          await page.screenshot({path: path.join(paths.screenshots(),
            `look-${width}x${height}-${scheme}-picker.png`)});
        });
    }
  }
});

describe('what stands out and what it says', () => {
  test('Connect, Demo, Save and Update are filled and bold; other buttons are not', async () => {
    await press(page, '#demo');
    const looks = async (id) => ({
      back: await styleOf(id, 'backgroundColor'),
      weight: Number(await styleOf(id, 'fontWeight')),
    });
    const plain = await looks('#load');
    for (const id of ['#save', '#update']) {
      const main = await looks(id);
      assert.notEqual(main.back, plain.back, id);
      assert.ok(main.weight >= 600 && plain.weight < 600, id);
    }
    await press(page, '#disconnect');
    for (const id of ['#connect', '#demo']) {
      const main = await looks(id);
      assert.notEqual(main.back, (await looks('#default')).back, id);
      assert.ok(main.weight >= 600, id);
    }
  });

  test('the first frame drawn is the started page, never the empty one', async () => {
    ({page} = await session.open({
      beforeLoad: (p) => p.addInitScript(() => {
        window.firstFrame = new Promise((resolve) => requestAnimationFrame(() => resolve({
          ready: document.body.dataset.ready !== undefined,
          state: document.getElementById('port-state').textContent,
        })));
      }),
    }));
    assert.deepEqual(await page.evaluate(() => window.firstFrame),
      {ready: true, state: 'Not connected'});
  });

  test('nothing moves while the page starts and a Demo connects (no layout shift)', async () => {
    await press(page, '#demo');
    const shifts = await page.evaluate(() => new Promise((resolve) => {
      const moved = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          moved.push(entry.sources.map((source) => source.node && source.node.id).join(', '));
        }
      }).observe({type: 'layout-shift', buffered: true});
      setTimeout(() => resolve(moved), 300);
    }));
    assert.deepEqual(shifts, []);
  });

  // The connection's state shares its row with Reconnect: the longest state text must not push
  // Reconnect onto a line of its own at some widths only (at 390 and 760 it once did).
  for (const width of [1280, 760, 390, 320]) {
    test(`${width} px wide: the Demo connecting moves no panel`, async () => {
      await page.setViewportSize({width, height: 844});
      const tops = () => page.$$eval('section', (sections) => sections.map((section) =>
        `${section.id}: ${section.getBoundingClientRect().top}`));
      const before = await tops();
      await press(page, '#demo');
      assert.equal(await text(page, '#port-state'), 'Connected to the Demo repeater');
      assert.deepEqual(await tops(), before);
    });
  }

  test('the page words things plainly, and the About panel names version and build', async () => {
    assert.equal(await text(page, '#firmware-title'), 'Firmware update');
    assert.equal(await text(page, '#read-version'), 'Read version');
    const words = await page.evaluate(() => document.body.innerText);
    for (const jargon of [/F\/W/, /Downloading/, /CAN BPS Setting/]) {
      assert.doesNotMatch(words, jargon);
    }
    assert.equal(await page.isVisible('#about-text'), false);
    await page.click('#about summary');
    assert.match(await text(page, '#about-text'),
      /^Tarvel \d+\.\d+\.\d+, build ([0-9a-f]{7,}|unknown commit) of \d{4}-\d\d-\d\d$/);
    await expectAccessible(page, 'about open');
  });

  test('values the page shows have no field look and take no focus', async () => {
    await press(page, '#demo');
    const looks = await page.$$eval('.value', (values) => values.map((value) => {
      const style = getComputedStyle(value);
      return {border: style.borderTopStyle, back: style.backgroundColor, focusable: value.tabIndex >= 0};
    }));
    assert.equal(looks.length, 6 + 12 + 1);
    for (const look of looks) {
      assert.deepEqual(look, {border: 'none', back: 'rgba(0, 0, 0, 0)', focusable: false});
    }
  });
});

describe('pictures', () => {
  // The caption's codes give the quanta independently of the drawing: a synchronisation quantum,
  // then each segment code + 1. The drawn sample point must land on the percentage listed.
  for (const {rate, point} of [
    {rate: '1000 Kbps', point: '75 %'},
    {rate: '125 Kbps', point: '87 %'},
    {rate: '33 Kbps', point: '50 %'},
  ]) {
    test(`${rate} at ${point}: the bit is drawn to scale with its sample point`, async () => {
      await page.click('#set-0');
      await page.waitForSelector('#picker[open]');
      await selectOptionStartingWith(page, '#rate-list', rate);
      await selectOptionStartingWith(page, '#point-list', point);
      const caption = await text(page, '#bit-caption');
      const [, total, a, b, c] =
        caption.match(/(\d+) quanta of .*; codes \d+\/(\d+)\/(\d+)\/(\d+);/).map(Number);
      const expected = [1, a + 1, b + 1, c + 1];
      assert.equal(expected.reduce((x, y) => x + y), total);
      const drawn = await page.$$eval('#bit-picture rect:not(#bit-trip)', (rects) =>
        rects.map((rect) => Number(rect.getAttribute('width'))));
      assert.deepEqual(drawn.map((w) => Math.round(w * total / 400 * 1000) / 1000), expected);
      const sampleX = Number(await page.getAttribute('#bit-sample', 'x1'));
      assert.equal(Math.floor(sampleX / 400 * 100 + 1e-9), Number(point.replace(' %', '')));
      await page.click('#picker-cancel');
    });
  }

  test('with refresh on, each counter draws its recent rate; off, the charts go', async () => {
    await press(page, '#demo');
    await page.check('#refresh');
    await page.waitForFunction(() =>
      document.querySelector('#spark-0 polyline')?.getAttribute('points').split(' ').length >= 2,
    null, {timeout: 10000});
    // The Demo's bus sends one frame per read on CAN0: its chart sits above zero.
    const heights = await page.$eval('#spark-0 polyline', (line) =>
      line.getAttribute('points').split(' ').map((xy) => Number(xy.split(',')[1])));
    assert.ok(heights.every((y) => y < 15), heights.join(' '));
    await expectAccessible(page, 'refreshing');
    await page.uncheck('#refresh');
    assert.equal(await page.$$eval('.sparkline polyline', (lines) => lines.length), 0);
  });

  test('the picker opens on the slot\'s value, keeps its width and fits 320 pixels', async () => {
    await pickTiming(page, 3, '500 Kbps', '87 %');
    await page.click('#set-2');
    await page.waitForSelector('#picker[open]');
    const width = await page.$eval('#picker', (dialog) => dialog.getBoundingClientRect().width);
    const chosen = await page.evaluate(() => ({
      rate: document.querySelector('#rate-list').selectedOptions[0]?.text.replace(/\u00a0/g, ' ')
        .trim(),
      point: document.querySelector('#point-list').selectedOptions[0]?.text.replace(/\u00a0/g, ' ')
        .trim(),
      focus: document.activeElement.id,
    }));
    assert.match(chosen.rate, /^500 Kbps/);
    assert.match(chosen.point, /^87 %/);
    assert.equal(chosen.focus, 'point-list');
    await selectOptionStartingWith(page, '#rate-list', '100 Kbps');
    assert.equal(await page.$eval('#picker', (dialog) => dialog.getBoundingClientRect().width),
      width, 'the same width whatever the lists hold');
    await page.keyboard.press('Escape');

    await page.setViewportSize({width: 320, height: 640});
    await page.click('#set-2');
    await page.waitForSelector('#picker[open]');
    const fit = await page.$eval('#picker', (dialog) => {
      const box = dialog.getBoundingClientRect();
      const wide = [...dialog.querySelectorAll('*')]
        .filter((element) => element.getBoundingClientRect().right > box.right + 0.5)
        .map((element) => element.id || element.tagName);
      return {left: box.left >= 0, right: box.right <= window.innerWidth, wide};
    });
    assert.deepEqual(fit, {left: true, right: true, wide: []});
    await expectAccessible(page, 'picker at 320');
    await page.screenshot({path: path.join(paths.screenshots(), 'look-320-picker.png')});
  });
});
