// What the page keeps between the user's clicks, beside what the core keeps (the session, which
// `now` mirrors after every call that may change it).

/** @typedef {import('./core.js').Core} Core */
/** @typedef {import('./core.js').CoreState} CoreState */

/**
 * @typedef {object} UpdateFigures
 * @property {number} total  the image's bytes, once the update said
 * @property {number} started  performance.now() when the image's first block went
 */

export const page = {
  /** @type {Core | null} null until the core has started */
  core: null,
  /** @type {CoreState | null} the session after the last call into the core */
  now: null,
  busy: false,
  demo: false,
  updating: false,
  /** @type {Set<number | 'listen'>} slot numbers, and 'listen', changed since Load or Save */
  unsaved: new Set(),
  /** @type {SerialPort | null} a port granted before, offered by Reconnect */
  knownPort: null,
  /** the image chosen cannot be written (an empty or oversized file, or none picked) */
  imageBlocked: false,
  /**
   * The manifest the core took for the picked image: its summary, version and image's name.
   * @type {{text: string, version: string, image: string} | null}
   */
  manifest: null,
  /** why the manifest file chosen is none ('' when none was refused); keeps Update off */
  manifestProblem: '',
  /** @type {UpdateFigures | null} figures of the update under way */
  update: null,
};

/** The core, once the page has started (everything that draws runs after that). */
export function core() {
  if (page.core === null) throw new Error('the core has not started');
  return page.core;
}

/** Takes the session's snapshot again; returns it. */
export function refresh() {
  page.now = core().state();
  return page.now;
}

/** The snapshot taken last. */
export function now() {
  return page.now ?? refresh();
}

/** The facts that never change while the page is open. */
export function facts() {
  return core().facts;
}

export function serialUsable() {
  return window.isSecureContext && 'serial' in navigator;
}
