// What the page's script finds around it: the core's loader (tarvel-core.js, a classic script
// that emscripten writes). Web Serial's types come with TypeScript's DOM library.

interface TarvelModule {
  cwrap(name: string, result: 'number' | 'string' | null, args: Array<'number' | 'string'>):
    (...values: Array<number | string>) => any;
  ccall(name: string, result: 'string', args: string[], values: number[],
    options: {async: true}): Promise<string>;
  ccall(name: string, result: null, args: string[], values: number[],
    options: {async: true}): Promise<void>;
  HEAPU8: Uint8Array;
  /** The port link/serial_backend_web.js opens on the next Connect. */
  serialPortChosen: SerialPort | null;
  /** Called by the core while it writes an image. */
  onUpdateProgress?: (kind: number, value: number) => void;
}

declare function createTarvelCore(): Promise<TarvelModule>;
