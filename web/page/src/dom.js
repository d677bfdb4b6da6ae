// The page's elements by id, typed, and the result line each panel keeps beside its controls.

/**
 * The element with this id, as the given kind (HTMLElement unless told).
 * @template {HTMLElement} [T=HTMLElement]
 * @param {string} id
 * @param {new () => T} [kind]
 * @returns {T}
 */
export function $(id, kind) {
  const element = document.getElementById(id);
  if (element === null || (kind && !(element instanceof kind))) {
    throw new Error('the page has no ' + (kind ? kind.name + ' ' : '') + '#' + id);
  }
  return /** @type {T} */ (element);
}

/** @param {string} id */
export const input = (id) => $(id, HTMLInputElement);
/** @param {string} id */
export const button = (id) => $(id, HTMLButtonElement);
/** @param {string} id */
export const dialog = (id) => $(id, HTMLDialogElement);

/** @typedef {'port' | 'config' | 'status' | 'firmware'} Panel */

/**
 * A result beside the control that caused it, in the panel's result line.
 * @param {Panel} where
 * @param {string} text
 * @param {'' | 'ok' | 'error'} kind
 */
export function say(where, text, kind) {
  const box = $(where + '-result');
  box.textContent = text || '';
  box.className = 'result ' + (kind || '');
}
