// The bit rates and listen modes panel: the six slots with their pickers, the two listen boxes,
// Default, Load and Save, and the marks of what is not saved yet.
import {$, button, input, say} from './dom.js';
import {drawEnabling} from './controls.js';
import {openBitRatePicker} from './picker.js';
import {exclusive, reportFailure} from './session.js';
import {page, core, facts, now, refresh} from './state.js';

export function drawConfig() {
  const state = now();
  for (let s = 0; s < facts().slotCount; ++s) {
    $('slot-' + s).textContent = state.slots[s];
    $('unsaved-' + s).classList.toggle('shown', page.unsaved.has(s));
  }
  $('unsaved-listen').classList.toggle('shown', page.unsaved.has('listen'));
  input('listen-0').checked = state.listen[0];
  input('listen-1').checked = state.listen[1];
  drawEnabling();
}

async function load() {
  await exclusive(async () => {
    const ok = await core().load() === 1;
    refresh();
    if (ok) {
      page.unsaved.clear();
      drawConfig();
      say('config', 'Loaded what the repeater holds.', 'ok');
    } else {
      await reportFailure('config');
    }
  });
}

async function save() {
  await exclusive(async () => {
    const ok = await core().save() === 1;
    const state = refresh();
    if (ok) {
      page.unsaved.clear();
      drawConfig();
      say('config', state.message, 'ok');
    } else {
      await reportFailure('config');
    }
  });
}

/** @param {number} slot */
async function setSlot(slot) {
  if (page.busy) return;
  const at = now().slotPositions[slot];
  const current = at < 0 ? null : {rate: Math.floor(at / 1000), point: at % 1000};
  const choice = await openBitRatePicker(core(), slot + 1, current);
  if (choice !== null && !page.busy) {
    core().setSlot(slot, choice.rate, choice.point);
    refresh();
    page.unsaved.add(slot);
    drawConfig();
  }
  button('set-' + slot).focus();
}

/** @param {number} channel */
function clickListen(channel) {
  if (!page.busy) {
    core().clickListen(channel);
    refresh();
    page.unsaved.add('listen');
  }
  drawConfig();
}

function setDefault() {
  if (page.busy) return;
  core().setDefault();
  refresh();
  for (let s = 0; s < facts().slotCount; ++s) page.unsaved.add(s);
  page.unsaved.add('listen');
  drawConfig();
}


export function wireConfig() {
  for (let s = 0; s < facts().slotCount; ++s) {
    button('set-' + s).addEventListener('click', () => setSlot(s));
  }
  button('load').addEventListener('click', load);
  button('save').addEventListener('click', save);
  button('default').addEventListener('click', setDefault);
  input('listen-0').addEventListener('click', () => clickListen(0));
  input('listen-1').addEventListener('click', () => clickListen(1));
}
