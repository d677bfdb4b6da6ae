// A static server of the page's folder on the loopback address, as any web server would serve it
// (texts gzip-compressed for a browser that accepts it), that a test can stop (open connections
// included) to see the page without it.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const paths = require('./paths');

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json'};
// PNG is compressed already.
const COMPRESSED_TYPES = new Set(['.html', '.js', '.css', '.svg', '.webmanifest']);

function accepts(request, encoding) {
  return (request.headers['accept-encoding'] || '').split(',')
    .some((item) => item.trim().split(';')[0] === encoding);
}

async function serveStatic() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost').pathname;
    const file = path.join(paths.pageDir(), path.normalize(url === '/' ? '/index.html' : url));
    fs.readFile(file, (error, data) => {
      const headers = {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Vary': 'Accept-Encoding'};
      if (error) {
        response.writeHead(404, headers);
        response.end();
        return;
      }
      if (COMPRESSED_TYPES.has(path.extname(file)) && accepts(request, 'gzip')) {
        headers['Content-Encoding'] = 'gzip';
        data = zlib.gzipSync(data);
      }
      response.writeHead(200, headers);
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    url: `http://127.0.0.1:${server.address().port}/`,
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = {serveStatic};
