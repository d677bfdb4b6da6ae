// Instantiates the WebAssembly that this script carries inline. Left to itself the loader first
// tries to fetch its data: URL, which the page's Content-Security-Policy refuses (connect-src
// 'none'), and only then falls back; this goes straight to the bytes.
//
// The module is compiled on the page's own thread where the browser allows it: the compile is
// lazy, so it costs little, while the asynchronous compile's hops to other threads and back held
// the page's start up by 10 to 15 ms on a busy two-core machine. Older browsers refuse to compile
// a module this size on the page's thread (RangeError) and get the asynchronous compile.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  var bytes = inlineWasmBytes();
  var module;
  try {
    module = new WebAssembly.Module(bytes);
  } catch (error) {
    if (!(error instanceof RangeError)) {
      readyPromiseReject(error);
      return {};
    }
    WebAssembly.instantiate(bytes, imports)
      .then(function (result) { receiveInstance(result.instance); })
      .catch(function (reason) { readyPromiseReject(reason); });
    return {};
  }
  try {
    receiveInstance(new WebAssembly.Instance(module, imports));
  } catch (error) {
    readyPromiseReject(error);
  }
  return {};
};

// The browser's own base64 decoder where it has one: the loader's byte-by-byte copy of atob's
// string costs tens of milliseconds of the page's start on a slow machine.
function inlineWasmBytes() {
  if (typeof Uint8Array.fromBase64 !== 'function') return tryParseAsDataURI(wasmBinaryFile);
  return Uint8Array.fromBase64(wasmBinaryFile.slice(wasmBinaryFile.indexOf(',') + 1));
}
