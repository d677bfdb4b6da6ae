// Where the tests find the page, the simulator and the folder for screenshots: from the
// environment that CTest sets, else the preset build folders of this checkout.
'use strict';

const path = require('node:path');
const fs = require('node:fs');

const root = path.resolve(__dirname, '..', '..', '..');

function pageDir() {
  return process.env.TARVEL_WEB_PAGE_DIR || path.join(root, 'build', 'wasm', 'web', 'page');
}

module.exports = {
  root,
  pageDir,
  pageUrl: () => 'file://' + path.join(pageDir(), 'index.html'),
  sim: () => process.env.TARVEL_SIM || path.join(root, 'build', 'linux', 'sim', 'tarvel-sim'),
  tarvelctl: () => process.env.TARVEL_CTL || path.join(root, 'build', 'linux', 'cli', 'tarvelctl'),
  carriedImage: () => path.join(root, 'device', 'firmware', 'repeater_v1_3.bin'),
  screenshots: () => {
    const dir = process.env.TARVEL_WEB_SCREENSHOTS ||
      path.join(root, 'build', 'wasm', 'web', 'screenshots');
    fs.mkdirSync(dir, {recursive: true});
    return dir;
  },
};
