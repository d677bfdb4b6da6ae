// A static server of the page's folder on the loopback address, as any web server would serve it,
// that a test can stop (open connections included) to see the page without it.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const paths = require('./paths');

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json'};

async function serveStatic() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost').pathname;
    const file = path.join(paths.pageDir(), path.normalize(url === '/' ? '/index.html' : url));
    fs.readFile(file, (error, data) => {
      response.writeHead(error ? 404 : 200,
        {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
      response.end(error ? '' : data);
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
