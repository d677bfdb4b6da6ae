// The page's modal dialogs: each has an OK and a Cancel button named after it (name-ok,
// name-cancel), opens with the given control focused and resolves once it has closed.
import {button, dialog} from './dom.js';

/**
 * Opens the dialog `name`; resolves with true when its OK button closed it, false otherwise
 * (Cancel, Escape). `okAllowed`, when given, must agree before OK closes the dialog.
 * @param {string} name
 * @param {{focus?: HTMLElement, okAllowed?: () => boolean}} [options]  focus: Cancel unless told
 * @returns {Promise<boolean>}
 */
export function ask(name, {focus, okAllowed} = {}) {
  const box = dialog(name);
  const okButton = button(name + '-ok');
  const cancelButton = button(name + '-cancel');
  return new Promise((resolve) => {
    let answer = false;
    const ok = () => {
      if (okAllowed && !okAllowed()) return;
      answer = true;
      box.close();
    };
    const cancel = () => box.close();
    const closed = () => {
      okButton.removeEventListener('click', ok);
      cancelButton.removeEventListener('click', cancel);
      box.removeEventListener('close', closed);
      resolve(answer);
    };
    okButton.addEventListener('click', ok);
    cancelButton.addEventListener('click', cancel);
    box.addEventListener('close', closed);
    box.showModal();
    (focus ?? cancelButton).focus();
  });
}
