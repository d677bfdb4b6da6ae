// The bit-rate picker ("CAN BPS Setting"): a rate, then one of its sample points, each shown with
// the figures the core computes. It only draws the table's entries and hands back list positions;
// the core turns them into the slot's timing.
'use strict';

// Opens the picker for one slot; resolves with {rate, point} positions on OK, null otherwise.
function openBitRatePicker(api, slotNumber) {
  const dialog = document.getElementById('picker');
  const rateList = document.getElementById('rate-list');
  const pointList = document.getElementById('point-list');
  const ok = document.getElementById('picker-ok');
  const cancel = document.getElementById('picker-cancel');
  const detail = document.getElementById('picker-detail');
  const pad = (text, width) => text.padStart(width, '\u00a0');

  document.getElementById('picker-title').textContent = 'CAN BPS Setting: User BPS ' + slotNumber;
  if (rateList.options.length === 0) {
    for (let i = 0; i < api.rateCount; ++i) {
      rateList.add(new Option(pad(api.rateText(i), 9) + '\u00a0\u00a0' + api.rateNote(i)));
    }
  }
  rateList.selectedIndex = -1;
  pointList.replaceChildren();
  ok.disabled = true;
  detail.textContent = '\u00a0';

  const fillPoints = () => {
    const rate = rateList.selectedIndex;
    pointList.replaceChildren();
    for (let k = 0; k < api.pointCount(rate); ++k) {
      const text = pad(api.pointText(rate, k, 0), 4) + '\u00a0\u00a0' +
        pad(api.pointText(rate, k, 1), 17) + '\u00a0\u00a0' + pad(api.pointText(rate, k, 2), 8);
      pointList.add(new Option(text));
    }
    pointList.selectedIndex = -1;
    ok.disabled = true;
    detail.textContent = '\u00a0';
  };
  const pointChosen = () => {
    const rate = rateList.selectedIndex;
    const point = pointList.selectedIndex;
    ok.disabled = point < 0;
    detail.textContent = point < 0 ? '\u00a0' :
      api.rateText(rate) + ' at ' + api.pointText(rate, point, 0) + ': ' +
      api.pointText(rate, point, 3) + '; real rate ' + api.pointText(rate, point, 1) +
      ', error ' + api.pointText(rate, point, 2);
  };

  return new Promise((resolve) => {
    let result = null;
    const finish = () => {
      rateList.removeEventListener('change', fillPoints);
      pointList.removeEventListener('change', pointChosen);
      ok.removeEventListener('click', onOk);
      cancel.removeEventListener('click', onCancel);
      dialog.removeEventListener('close', finish);
      resolve(result);
    };
    const onOk = () => {
      if (rateList.selectedIndex >= 0 && pointList.selectedIndex >= 0) {
        result = {rate: rateList.selectedIndex, point: pointList.selectedIndex};
        dialog.close();
      }
    };
    const onCancel = () => dialog.close();
    rateList.addEventListener('change', fillPoints);
    pointList.addEventListener('change', pointChosen);
    ok.addEventListener('click', onOk);
    cancel.addEventListener('click', onCancel);
    dialog.addEventListener('close', finish);
    dialog.showModal();
    rateList.focus();
  });
}
