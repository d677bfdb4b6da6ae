// The page's own words for figures: how long something takes, and how long an update takes on
// the line.

/**
 * "40 s", "3 min 12 s", "1 h 20 min": a duration to the second under an hour, to the minute above.
 * @param {number} seconds
 */
export function durationText(seconds) {
  const whole = Math.max(1, Math.round(seconds));
  if (whole < 60) return whole + ' s';
  if (whole < 3600) {
    const rest = whole % 60;
    return Math.floor(whole / 60) + ' min' + (rest > 0 ? ' ' + rest + ' s' : '');
  }
  const minutes = Math.round(whole / 60);
  const rest = minutes % 60;
  return Math.floor(minutes / 60) + ' h' + (rest > 0 ? ' ' + rest + ' min' : '');
}

// The line: 115200 bit/s, ten bits a byte; a frame carries each payload byte as two and six more;
// an image goes in blocks of 512 bytes, each request (begin with 7 bytes, each block with 7 more
// than its data, the end with 1) answered by a one-byte reply.
const LINE_BYTES_PER_SECOND = 115200 / 10;
const BLOCK_BYTES = 512;
const frameBytes = (/** @type {number} */ payload) => 2 * payload + 6;

/**
 * The least time an update of an image this size takes on the line, in seconds.
 * @param {number} imageBytes
 */
export function lineSeconds(imageBytes) {
  const blocks = Math.ceil(imageBytes / BLOCK_BYTES);
  const requests = frameBytes(7) + frameBytes(1) + blocks * frameBytes(7) + 2 * imageBytes;
  return (requests + (blocks + 2) * frameBytes(1)) / LINE_BYTES_PER_SECOND;
}
