// Web Serial for tests: navigator.serial and its SerialPort objects with the standard interface
// (requestPort with filters, getPorts, open, readable, writable, close, getInfo, the connect and
// disconnect events), carried to Node through one Playwright binding, where each open port is a
// pseudo-terminal of tarvel-sim. Like Chromium, a second open of a line already open is refused
// (NetworkError), a line that goes away errors the readable stream and fires "disconnect", the
// chooser lists only the adapters that a filter lets through, and a port once chosen stays
// granted to the pages of the browser. There is one adapter: its line is what choose() set last.
'use strict';

const fs = require('node:fs');
const tty = require('node:tty');

// Runs in the page before its own scripts.
function pageSide() {
  const host = (op, args) => window.__tarvelSerialHost(op, args || {});
  // Bytes travel as Latin-1 strings: one character per byte, the cheapest form for the binding.
  const toText = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 4096) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    }
    return text;
  };
  const toBytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const lost = () => new DOMException('The device has been lost.', 'NetworkError');
  const serial = new EventTarget();

  class ShimSerialPort extends EventTarget {
    constructor(info) {
      super();
      this.info = info;
      this.id = null;
      this.readable = null;
      this.writable = null;
    }
    getInfo() { return this.info; }
    async open(options) {
      if (this.id !== null) {
        throw new DOMException('The port is already open.', 'InvalidStateError');
      }
      const opened = await host('open', {options});
      if (opened.error) throw new DOMException('Failed to open serial port.', 'NetworkError');
      const id = this.id = opened.id;
      const port = this;
      const gone = () => {
        port.readable = null;
        port.writable = null;
        const event = new Event('disconnect');
        port.dispatchEvent(event);
        serial.dispatchEvent(new Event('disconnect'));
      };
      this.readable = new ReadableStream({
        async pull(controller) {
          const got = await host('read', {id});
          if (got.lost) {
            controller.error(lost());
            gone();
          } else if (got.closed) {
            controller.close();
          } else {
            controller.enqueue(toBytes(got.data));
          }
        },
        async cancel() { await host('cancel', {id}); },
      });
      this.writable = new WritableStream({
        async write(chunk) {
          const done = await host('write', {id, data: toText(chunk)});
          if (done.error) throw lost();
        },
      });
    }
    async close() {
      if (this.id === null) throw new DOMException('The port is already closed.', 'InvalidStateError');
      await host('close', {id: this.id});
      this.id = null;
      this.readable = null;
      this.writable = null;
    }
  }

  let adapter = null;  // the one SerialPort object of this page, as Chromium keeps one per device
  const adapterPort = (info) => {
    if (adapter === null) adapter = new ShimSerialPort(info);
    return adapter;
  };
  serial.requestPort = async (options) => {
    const choice = await host('choose', {options: options || {}});
    if (!choice.info) throw new DOMException('No port selected by the user.', 'NotFoundError');
    return adapterPort(choice.info);
  };
  serial.getPorts = async () => {
    const granted = await host('granted');
    return granted.info ? [adapterPort(granted.info)] : [];
  };
  // The adapter plugged in again (the test calls this after choose() gave it its new line).
  window.__tarvelShimPlugIn = async () => {
    const granted = await host('granted');
    if (!granted.info) return;
    const port = adapterPort(granted.info);
    const event = new Event('connect');
    Object.defineProperty(event, 'target', {get: () => port});
    port.dispatchEvent(new Event('connect'));
    serial.dispatchEvent(event);
  };
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => serial, configurable: true});
}

// The Node side, shared by every page of a browser context.
class SerialHost {
  constructor() {
    this.choice = null;      // the adapter's line; null: the user cancels the chooser
    this.info = {usbVendorId: 0x0403, usbProductId: 0x6001};  // what the adapter says it is
    this.granted = false;    // chosen once: getPorts returns it
    this.open = new Map();   // id -> line
    this.nextId = 1;
    this.openOptions = [];   // what each open asked for
    this.requestOptions = [];  // what each requestPort asked for
    // When an array: each write the page made and each chunk the line gave, with its time in ms
    // on Node's clock ({kind: 'write' | 'data', ms, bytes}), for the page's benchmark.
    this.trace = null;
  }

  note(kind, bytes) {
    if (this.trace) this.trace.push({kind, ms: performance.now(), bytes});
  }

  choose(path) { this.choice = path; }

  // The adapter's USB identity; {} for a port that is not a USB device.
  identify(info) { this.info = info; }

  // Whether the chooser lists the adapter under these requestPort options.
  listed(options) {
    const filters = options.filters || [];
    return filters.length === 0 || filters.some((filter) =>
      Object.entries(filter).every(([key, value]) => this.info[key] === value));
  }

  chooser(options) {
    this.requestOptions.push(options);
    if (this.choice === null || !this.listed(options)) return {};
    this.granted = true;
    return {info: this.info};
  }

  async install(context) {
    await context.exposeBinding('__tarvelSerialHost', (source, op, args) => this.handle(op, args));
    await context.addInitScript(pageSide);
  }

  handle(op, args) {
    switch (op) {
      case 'choose': return this.chooser(args.options);
      case 'granted': return this.granted ? {info: this.info} : {};
      case 'open': return this.openLine(this.choice, args.options);
      case 'read': return this.read(args.id);
      case 'write': return this.write(args.id, args.data);
      case 'cancel': return this.finish(args.id, {closed: true});
      case 'close': return this.closeLine(args.id);
      default: return {error: 'unknown ' + op};
    }
  }

  openLine(path, options) {
    this.openOptions.push(options);
    if (path === null) return {error: 'ENOENT'};
    for (const line of this.open.values()) {
      if (line.path === path) return {error: 'EBUSY'};
    }
    let fd;
    try {
      fd = fs.openSync(path, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
    } catch (error) {
      return {error: error.code};
    }
    const line = {path, fd, chunks: [], waiter: null, lost: false, stream: new tty.ReadStream(fd)};
    const wake = () => {
      const waiter = line.waiter;
      line.waiter = null;
      if (waiter) waiter();
    };
    line.stream.on('data', (data) => {
      this.note('data', data.length);
      line.chunks.push(data);
      wake();
    });
    line.stream.on('error', () => { line.lost = true; wake(); });
    line.stream.on('close', () => { line.lost = true; wake(); });
    const id = this.nextId++;
    this.open.set(id, line);
    return {id};
  }

  async read(id) {
    const line = this.open.get(id);
    if (!line) return {closed: true};
    while (line.chunks.length === 0 && !line.lost && !line.finished) {
      await new Promise((resolve) => { line.waiter = resolve; });
    }
    if (line.finished) return line.finished;
    if (line.chunks.length > 0) {
      return {data: Buffer.concat(line.chunks.splice(0)).toString('latin1')};
    }
    return {lost: true};
  }

  // A request frame is far smaller than a pseudo-terminal's buffer: the write does not block.
  write(id, data) {
    const line = this.open.get(id);
    if (!line || line.lost) return {error: 'lost'};
    this.note('write', data.length);
    try {
      fs.writeSync(line.fd, Buffer.from(data, 'latin1'));
      return {};
    } catch (error) {
      line.lost = true;
      return {error: error.code};
    }
  }

  // Ends the pending read (the page cancelled its reader).
  finish(id, answer) {
    const line = this.open.get(id);
    if (line) {
      line.finished = answer;
      const waiter = line.waiter;
      line.waiter = null;
      if (waiter) waiter();
    }
    return {};
  }

  closeLine(id) {
    const line = this.open.get(id);
    if (!line) return {};
    this.finish(id, {closed: true});
    this.open.delete(id);
    line.stream.destroy();  // closes the descriptor too
    return {};
  }

  closeAll() {
    for (const id of [...this.open.keys()]) this.closeLine(id);
  }
}

module.exports = {SerialHost};
