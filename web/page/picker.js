// The bit-rate picker: a rate, then one of its sample points, each shown with the figures the core
// computes, and the chosen timing's bit drawn to scale. It only draws the table's entries and hands
// back list positions; the core turns them into the slot's timing.
'use strict';

// Opens the picker for one slot on `current` ({rate, point} positions, or null when the slot holds
// no timing of the table); resolves with {rate, point} on OK, null otherwise.
function openBitRatePicker(api, slotNumber, current) {
  const dialog = document.getElementById('picker');
  const rateList = document.getElementById('rate-list');
  const pointList = document.getElementById('point-list');
  const ok = document.getElementById('picker-ok');
  const cancel = document.getElementById('picker-cancel');
  const caption = document.getElementById('bit-caption');
  const picture = document.getElementById('bit-picture');
  const pad = (text, width) => text.padStart(width, '\u00a0');

  document.getElementById('picker-title').textContent = 'Bit rate of User BPS ' + slotNumber;
  if (rateList.options.length === 0) {
    for (let i = 0; i < api.rateCount; ++i) {
      rateList.add(new Option(pad(api.rateText(i), 9) + '\u00a0\u00a0' + api.rateNote(i)));
    }
  }

  const fillPoints = () => {
    const rate = rateList.selectedIndex;
    pointList.replaceChildren();
    for (let k = 0; k < api.pointCount(rate); ++k) {
      const text = pad(api.pointText(rate, k, 0), 4) + '\u00a0\u00a0' +
        pad(api.pointText(rate, k, 1), 17) + '\u00a0\u00a0' + pad(api.pointText(rate, k, 2), 8);
      pointList.add(new Option(text));
    }
    pointList.selectedIndex = -1;
    pointChosen();
  };
  const pointChosen = () => {
    const rate = rateList.selectedIndex;
    const point = pointList.selectedIndex;
    ok.disabled = point < 0;
    if (point < 0) {
      caption.textContent = '\u00a0';
      drawBit(picture, []);
      return;
    }
    caption.textContent = api.rateText(rate) + ' at ' + api.pointText(rate, point, 0) + ': ' +
      api.pointText(rate, point, 3) + '; real rate ' + api.pointText(rate, point, 1) +
      ', error ' + api.pointText(rate, point, 2);
    drawBit(picture, [0, 1, 2, 3].map((part) => api.pointQuanta(rate, point, part)));
  };

  rateList.selectedIndex = current ? current.rate : -1;
  fillPoints();
  if (current) {
    pointList.selectedIndex = current.point;
    pointChosen();
  }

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
    (current ? pointList : rateList).focus();
  });
}
