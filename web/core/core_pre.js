// Instantiates the WebAssembly that this script carries inline. Left to itself the loader first
// tries to fetch its data: URL, which the page's Content-Security-Policy refuses (connect-src
// 'none'), and only then falls back; this goes straight to the bytes.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  WebAssembly.instantiate(inlineWasmBytes(), imports)
    .then(function (result) { receiveInstance(result.instance); })
    .catch(function (reason) { readyPromiseReject(reason); });
  return {};
};

// The browser's own base64 decoder where it has one: the loader's byte-by-byte copy of atob's
// string costs tens of milliseconds of the page's start on a slow machine.
function inlineWasmBytes() {
  if (typeof Uint8Array.fromBase64 !== 'function') return tryParseAsDataURI(wasmBinaryFile);
  return Uint8Array.fromBase64(wasmBinaryFile.slice(wasmBinaryFile.indexOf(',') + 1));
}
