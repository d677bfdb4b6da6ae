// The bit rates and listen modes panel: the six slots with their pickers, the two listen boxes,
// Default, Load and Save, and the marks of what is not saved yet.
import {$, button, input, say} from './dom.js';
import {drawEnabling} from './controls.js';
import {ask} from './dialog.js';
import {openBitRatePicker} from './picker.js';
import {exclusive, reportFailure} from './session.js';
import {page, core, facts, now, refresh} from './state.js';

// The longest slot text: "1000 Kbps,  75 %".
const SLOT_TEXT_WIDTH = 16;

export function drawConfig() {
  const state = now();
  for (let s = 0; s < facts().slotCount; ++s) {
    // Right-aligned in the fixed-width face, so that "250 Kbps" lines up under "1000 Kbps".
    $('slot-' + s).textContent = state.slots[s].padStart(SLOT_TEXT_WIDTH);
    $('unsaved-' + s).classList.toggle('shown', page.unsaved.has(s));
  }
  $('unsaved-listen').classList.toggle('shown', page.unsaved.has('listen'));
  input('listen-0').checked = state.listen[0];
  input('listen-1').checked = state.listen[1];
  drawEnabling();
}

/**
 * Connect and Load read the repeater's configuration into the page: changes not saved yet go,
 * so the user is asked first. True when there are none, or the user lets them go.
 * @param {string} what  "Connect" or "Load", what would throw them away
 */
export async function mayThrowAwayChanges(what) {
  if (page.unsaved.size === 0) return true;
  $('discard-text').textContent = what + ' reads the configuration the repeater holds into the ' +
    'page: the slots and listen modes marked "not saved" go back to what it holds.';
  return ask('discard');
}

async function load() {
  if (page.busy || !await mayThrowAwayChanges('Load')) return;
  await exclusive(async () => {
    const result = await core().load();
    refresh();
    if (result.ok) {
      page.unsaved.clear();
      drawConfig();
      say('config', 'Loaded what the repeater holds.', 'ok');
    } else {
      await reportFailure('config', result);
    }
  });
}

async function save() {
  await exclusive(async () => {
    const result = await core().save();
    refresh();
    if (result.ok) {
      page.unsaved.clear();
      drawConfig();
      say('config', result.text, 'ok');
    } else {
      await reportFailure('config', result);
    }
  });
}

/** @param {number} slot */
async function setSlot(slot) {
  if (page.busy) return;
  const choice = await openBitRatePicker(core(), slot);
  if (choice !== null && choice.kind !== 'keep' && !page.busy) {
    if (choice.kind === 'table') {
      core().setSlot(slot, choice.rate, choice.point);
    } else {
      const [prescaler, segA, segB, segC] = choice.codes;
      core().setSlotCodes(slot, prescaler, segA, segB, segC);
    }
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
