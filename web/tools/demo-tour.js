// Takes the page through the Demo in headless chromium and saves a screenshot of each state:
//   node web/tools/demo-tour.js [OUTPUT_DIR]
// (the run command's --web without a display). Prints what it saw and the screenshots' paths.
'use strict';

const path = require('node:path');
const fs = require('node:fs');
const {launch, openPage} = require('../tests/support/browser');
const {press, text, selectOptionStartingWith} = require('../tests/support/fixture');

async function tour(outputDir) {
  fs.mkdirSync(outputDir, {recursive: true});
  const shots = [];
  const {context, close} = await launch();
  try {
    const {page, problems} = await openPage(context);
    const shot = async (name) => {
      const file = path.join(outputDir, name + '.png');
      await page.screenshot({path: file});
      shots.push(file);
    };
    await shot('1-start');
    await press(page, '#demo');
    await press(page, '#read-version');
    await press(page, '#read');
    await press(page, '#read');
    await press(page, '#load');
    console.log('web tour: ' + await text(page, '#version') + ', CAN0 TX count ' +
      await text(page, '#counter-0') + ', User BPS 1 ' + await text(page, '#slot-0'));
    await shot('2-demo-read');
    await page.click('#set-0');
    await selectOptionStartingWith(page, '#rate-list', '1000 Kbps');
    await selectOptionStartingWith(page, '#point-list', '75 %');
    await shot('3-picker');
    await page.click('#picker-ok');
    await press(page, '#save');
    console.log('web tour: Save says "' + await text(page, '#config-result') + '"');
    await shot('4-saved');
    await page.click('#update');
    await page.click('#confirm-ok');
    await page.waitForFunction(() => document.getElementById('progress').value >= 6144);
    await shot('5-updating');
    await page.waitForFunction(() =>
      /^Update (complete|failed)$/.test(document.getElementById('update-status').textContent),
    null, {timeout: 30000});
    console.log('web tour: update says "' + await text(page, '#update-status') + '"');
    await shot('6-updated');
    await page.setViewportSize({width: 380, height: 800});
    await shot('7-narrow');
    if (problems.length > 0) console.log('web tour: the page reported ' + problems.join('; '));
  } finally {
    await close();
  }
  return shots;
}

if (require.main === module) {
  const outputDir = path.resolve(process.argv[2] ||
    path.join(__dirname, '..', '..', 'build', 'wasm', 'web', 'tour'));
  tour(outputDir).then((shots) => {
    for (const file of shots) console.log(file);
  }).catch((error) => {
    console.error('web tour: ' + error.message);
    process.exit(1);
  });
}

module.exports = {tour};
