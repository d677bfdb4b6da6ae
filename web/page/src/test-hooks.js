// Marks on the page's body for anyone watching it (the browser tests and the page bench): the
// page is ready, how its start went, calls into the core that have ended, the update's time, the
// manifests read, and how long the picker took to take an edit of the bus and draw its lists
// again.

let finished = 0;

export function markCallEnded() {
  document.body.dataset.finished = String(++finished);
}

/** @param {number} at performance.now() when the page was drawn @param {string} timing */
export function markReady(at, timing) {
  document.body.dataset.timing = timing;
  document.body.dataset.ready = String(at);
}

/** @param {number} ms */
export function markUpdateTime(ms) {
  document.body.dataset.updateMs = String(ms);
}

let manifestsRead = 0;

/** A manifest file chosen was read (taken or refused) and the panel drawn. */
export function markManifestRead() {
  document.body.dataset.manifestsRead = String(++manifestsRead);
}

export function markPortsChecked() {
  document.body.dataset.portsChecked = 'true';
}

let busEdits = 0;

/** @param {number} ms  from the edit's event until the picker was drawn again */
export function markBusApplied(ms) {
  document.body.dataset.busMs = String(ms);
  document.body.dataset.busEdits = String(++busEdits);
}
