// The one-call lock: the core takes one call that may wait for the repeater at a time, and while
// it runs nothing else calls in. Also what a failed call leaves: its text beside the control, and
// a lost line closed for good.
import {say} from './dom.js';
import {drawEnabling, offerReconnect} from './controls.js';
import {page, core, refresh, facts} from './state.js';
import {markCallEnded} from './test-hooks.js';

/** @typedef {import('./dom.js').Panel} Panel */
/** @typedef {import('./core.js').CoreResult} CoreResult */

/**
 * How a connection ended: the line was lost during a call, the adapter was unplugged while
 * nothing ran, or the user pressed Disconnect.
 * @typedef {'lost' | 'unplugged' | 'closed'} Ending
 */

/** @type {Array<(how: Ending, where: Panel) => void>} */
const endWatchers = [];

/**
 * @param {(how: Ending, where: Panel) => void} watcher  called once a connection has ended, with
 *   the panel that says why
 */
export function whenConnectionEnds(watcher) {
  endWatchers.push(watcher);
}

/** @param {Ending} how @param {Panel} where */
export function connectionEnded(how, where) {
  for (const watcher of endWatchers) watcher(how, where);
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

/**
 * True when the call that ended so lost the line (the port has gone).
 * @param {CoreResult} result
 */
export function lineLost(result) {
  return result.fault?.failure === facts().failureLineLost;
}

/**
 * Closes a port whose line was lost; the page then offers Reconnect.
 * @param {Panel} where  the panel that said what was lost
 */
export async function dropLostLine(where) {
  await core().disconnect();
  refresh();
  connectionEnded('lost', where);
  offerReconnect(null);
}

/**
 * After a failed call: the core's text beside the control, and a lost port closed for good.
 * @param {Panel} where
 * @param {CoreResult} result  how the call ended
 */
export async function reportFailure(where, result) {
  const lost = lineLost(result);
  say(where, result.text, 'error');
  if (lost) await dropLostLine(where);
  return lost;
}
