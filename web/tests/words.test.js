// The page's own words for figures (web/page/src/words.js), as plain functions under Node.js. The
// module is ES; this package's scripts are CommonJS, so it is imported from a copy named .mjs.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

async function words() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvel-words-'));
  const copy = path.join(dir, 'words.mjs');
  fs.copyFileSync(path.join(__dirname, '..', 'page', 'src', 'words.js'), copy);
  try {
    return await import(copy);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

test('durations: seconds under a minute, minutes and seconds under an hour, then hours', async () => {
  const {durationText} = await words();
  const cases = [
    [0, '1 s'], [0.4, '1 s'], [2.43, '2 s'], [59.4, '59 s'], [59.6, '1 min'], [60, '1 min'],
    [61, '1 min 1 s'], [192, '3 min 12 s'], [3599.4, '59 min 59 s'], [3599.6, '1 h'],
    [3038.4, '50 min 38 s'], [4800, '1 h 20 min'], [7199, '2 h'], [90061, '25 h 1 min'],
  ];
  for (const [seconds, expected] of cases) {
    assert.equal(durationText(seconds), expected, `${seconds} s`);
  }
});

test('the line\'s least time of an update: every byte both ways at 11,520 bytes/s', async () => {
  const {lineSeconds} = await words();
  // Counted frame by frame: BeginUpdate (7 payload bytes), one 7 + n byte request per block of at
  // most 512, EndUpdate (1); each frame is 2 * payload + 6 bytes, each reply a 1-byte payload.
  const reference = (image) => {
    let bytes = 2 * 7 + 6 + 2 * 1 + 6;
    let exchanges = 2;
    for (let at = 0; at < image; at += 512, ++exchanges) {
      bytes += 2 * (7 + Math.min(512, image - at)) + 6;
    }
    return (bytes + exchanges * (2 * 1 + 6)) / 11520;
  };
  for (const image of [1, 511, 512, 513, 13597, 16 * 1024 * 1024]) {
    assert.ok(Math.abs(lineSeconds(image) - reference(image)) < 1e-9, `${image} bytes`);
  }
  assert.ok(Math.abs(lineSeconds(13597) - 2.430) < 0.001);
});
