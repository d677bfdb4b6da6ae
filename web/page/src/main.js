// The page's start: the core's WebAssembly compiles while the page is parsed; once it runs, each
// panel is filled in and wired, and the page is drawn once, complete. The protocol, the table, the
// configuration rules and the update all live in the core: this script moves the user's clicks and
// the serial port's bytes to it and draws what it says.
import {bindCore} from './core.js';
import {$, button} from './dom.js';
import {drawEnabling} from './controls.js';
import {connectAgain, offerGrantedPort, wireConnection} from './connection.js';
import {drawConfig, wireConfig} from './config.js';
import {startCounters} from './counters.js';
import {runUpdate, startFirmware} from './firmware.js';
import {installable, startFooter} from './footer.js';
import {page, refresh} from './state.js';
import {markReady} from './test-hooks.js';

const scriptStart = performance.now();
const corePromise = createTarvelCore();

async function updateAgain() {
  if (!refresh().connected && !await connectAgain()) return;
  await runUpdate();
}

async function start() {
  $('insecure').hidden = window.isSecureContext;
  $('no-serial').hidden = !window.isSecureContext || 'serial' in navigator;
  const parsed = performance.now();
  const module = await corePromise;
  const instantiated = performance.now();
  page.core = bindCore(module);  // builds the bit-rate table
  const built = performance.now();
  refresh();
  wireConnection();
  wireConfig();
  startCounters();
  startFirmware();
  startFooter();
  button('update-again').addEventListener('click', updateAgain);
  drawConfig();
  drawEnabling();
  const ready = performance.now();
  markReady(ready, 'scripts at ' + scriptStart.toFixed(1) + ' ms, parsed at ' +
    parsed.toFixed(1) + ' ms, instantiated at ' + instantiated.toFixed(1) + ' ms, table ' +
    (built - instantiated).toFixed(1) + ' ms, drawn ' + (ready - built).toFixed(1) + ' ms');
  installable();
  await offerGrantedPort();
}

document.addEventListener('DOMContentLoaded', () => {
  start().catch((error) => {
    $('port-state').textContent = 'The page could not start: ' + error;
  });
});
