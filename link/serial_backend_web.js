// The Web Serial half of the browser's serial back-end (serial_backend_web.cpp), linked into the
// WebAssembly's JavaScript with --js-library.
//
// A reader loop queues every chunk the port delivers; tarvel_web_serial_read_queued takes from
// that queue without waiting, and tarvel_web_serial_wait suspends the WebAssembly call (Asyncify)
// until the next chunk or a timer, so a receive window sleeps in the browser's event loop, as it
// sleeps in poll() on POSIX, and the page keeps drawing meanwhile.
mergeInto(LibraryManager.library, {
  $tarvelSerial: {
    error: '',
    lost: false,
    line: null,
  },

  tarvel_web_serial_open__deps: ['$tarvelSerial'],
  // 0 when open; otherwise the WebSerialOpenCode of serial_backend_web.h, the browser's words
  // kept for tarvel_web_serial_error.
  tarvel_web_serial_open: function (baudRate, dataBits, stopBits) {
    return Asyncify.handleAsync(async () => {
      tarvelSerial.error = '';
      tarvelSerial.lost = false;
      const port = Module.serialPortChosen;
      if (!port) {
        tarvelSerial.error = 'No port was chosen.';
        return 1;
      }
      try {
        await port.open({baudRate: baudRate, dataBits: dataBits, stopBits: stopBits,
          parity: 'none', flowControl: 'none'});
      } catch (e) {
        const codes = {NotFoundError: 2, InvalidStateError: 3, NetworkError: 4, SecurityError: 5};
        tarvelSerial.error = e.name + ': ' + e.message;
        return codes[e.name] || 6;
      }
      const line = {port: port, chunks: [], queued: 0, wake: null, closing: false, reader: null};
      tarvelSerial.line = line;
      const lost = () => {
        if (!line.closing) tarvelSerial.lost = true;
      };
      line.done = (async () => {
        // A framing or overrun error ends one readable stream and the port offers a fresh one; a
        // device that has gone offers none.
        while (port.readable && !line.closing) {
          const reader = port.readable.getReader();
          line.reader = reader;
          try {
            for (;;) {
              const chunk = await reader.read();
              if (chunk.done) {
                lost();
                return;
              }
              if (chunk.value && chunk.value.length > 0) {
                line.chunks.push(chunk.value);
                line.queued += chunk.value.length;
                const wake = line.wake;
                line.wake = null;
                if (wake) wake();
              }
            }
          } catch (e) {
            // The next turn of the loop tells a passing error from a lost device.
          } finally {
            reader.releaseLock();
            line.reader = null;
          }
        }
        lost();
      })();
      return 0;
    });
  },

  tarvel_web_serial_close__deps: ['$tarvelSerial'],
  tarvel_web_serial_close: function () {
    return Asyncify.handleAsync(async () => {
      const line = tarvelSerial.line;
      tarvelSerial.line = null;
      if (!line) return;
      line.closing = true;
      if (line.reader) {
        try { await line.reader.cancel(); } catch (e) {}
      }
      try { await line.done; } catch (e) {}
      try { await line.port.close(); } catch (e) {}
    });
  },

  tarvel_web_serial_write__deps: ['$tarvelSerial'],
  tarvel_web_serial_write: function (bytes, count) {
    return Asyncify.handleAsync(async () => {
      const line = tarvelSerial.line;
      if (!line || !line.port.writable) return 0;
      const data = HEAPU8.slice(bytes, bytes + count);
      let writer = null;
      try {
        writer = line.port.writable.getWriter();
        await writer.write(data);
        return count;
      } catch (e) {
        tarvelSerial.lost = true;
        return 0;
      } finally {
        if (writer) writer.releaseLock();
      }
    });
  },

  tarvel_web_serial_read_queued__deps: ['$tarvelSerial'],
  tarvel_web_serial_read_queued: function (buffer, room) {
    const line = tarvelSerial.line;
    if (!line) return 0;
    let taken = 0;
    while (taken < room && line.chunks.length > 0) {
      const chunk = line.chunks[0];
      const part = Math.min(chunk.length, room - taken);
      HEAPU8.set(chunk.subarray(0, part), buffer + taken);
      taken += part;
      if (part === chunk.length) {
        line.chunks.shift();
      } else {
        line.chunks[0] = chunk.subarray(part);
      }
    }
    line.queued -= taken;
    return taken;
  },

  tarvel_web_serial_wait__deps: ['$tarvelSerial'],
  tarvel_web_serial_wait: function (timeoutMs) {
    return Asyncify.handleAsync(async () => {
      const line = tarvelSerial.line;
      if (line && line.queued > 0) return 1;
      await new Promise((resolve) => {
        const timer = setTimeout(() => {
          if (line) line.wake = null;
          resolve();
        }, timeoutMs);
        if (line) {
          line.wake = () => {
            clearTimeout(timer);
            resolve();
          };
        }
      });
      return line && line.queued > 0 ? 1 : 0;
    });
  },

  tarvel_web_serial_error__deps: ['$tarvelSerial'],
  tarvel_web_serial_error: function (buffer, room) {
    return stringToUTF8(tarvelSerial.error, buffer, room);
  },

  tarvel_web_serial_lost__deps: ['$tarvelSerial'],
  tarvel_web_serial_lost: function () {
    return tarvelSerial.lost ? 1 : 0;
  },
});
