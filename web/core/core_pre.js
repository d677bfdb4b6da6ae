// Instantiates the WebAssembly that this script carries inline. Left to itself the loader first
// tries to fetch its data: URL, which the page's Content-Security-Policy refuses (connect-src
// 'none'), and only then falls back; this goes straight to the bytes.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports)
    .then(function (result) { receiveInstance(result.instance); })
    .catch(function (reason) { readyPromiseReject(reason); });
  return {};
};
