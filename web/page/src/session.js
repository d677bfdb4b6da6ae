// The one-call lock: the core takes one call that may wait for the repeater at a time, and while
// it runs nothing else calls in. Also what a failed call leaves: its text beside the control, and
// a lost line closed for good.
import {say} from './dom.js';
import {drawEnabling, offerReconnect} from './controls.js';
import {page, core, refresh, facts} from './state.js';
import {markCallEnded} from './test-hooks.js';

/** @type {Array<() => void>} */
const lineLostWatchers = [];

/** @param {() => void} watcher called when a lost line has been closed */
export function whenLineLost(watcher) {
  lineLostWatchers.push(watcher);
}

/**
 * Runs one call into the core that may wait for the repeater; nothing else runs meanwhile.
 * False when another call was under way (or the core has not started): then `work` did not run.
 * @param {() => Promise<unknown>} work
 */
export async function exclusive(work) {
  if (page.busy || page.core === null) return false;
  page.busy = true;
  drawEnabling();
  try {
    await work();
  } catch (error) {
    say('port', 'Unexpected error in the page: ' + error, 'error');
  } finally {
    page.busy = false;
    refresh();
    drawEnabling();
    markCallEnded();
  }
  return true;
}

/** True when the last failed call lost the line (the port has gone). */
export function lineLost() {
  return refresh().failure === facts().failureLineLost;
}

/** Closes a port whose line was lost; the page then offers Reconnect. */
export async function dropLostLine() {
  for (const watcher of lineLostWatchers) watcher();
  await core().disconnect();
  refresh();
  offerReconnect(null);
}

/**
 * After a failed call: the core's text beside the control, and a lost port closed for good.
 * @param {import('./dom.js').Panel} where
 */
export async function reportFailure(where) {
  const lost = lineLost();
  say(where, page.now?.message ?? '', 'error');
  if (lost) await dropLostLine();
  return lost;
}
