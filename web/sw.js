// The page's files for playing offline: each is fetched from the network
// when there is one (so a new build is seen at once) and kept; without a
// network, or when it has not answered in a few seconds, the kept copy
// serves. The query string (game, seed...) is the
// page's own business and never part of a kept file's name.
'use strict';
var CACHE = 'ombrix';
// Online play needs a network, so its libraries are not kept; the page's own
// small part of it is, so that the page loads whole without one.
var FILES = ['./', 'index.html', 'ombrix.js', 'ombrix.wasm', 'manifest.webmanifest',
             'ombrix.svg', 'ombrix-256.png', 'online.js'];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE).then(function (c) { return c.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(self.clients.claim());
});

// A network that answers nothing at all (a captive portal, a dead link that
// never says so) is given this long before the kept copy serves instead.
var PATIENCE_MS = 4000;

function kept(key) {
  return caches.match(key).then(function (hit) {
    return hit || caches.match(new URL('./', location.href).toString());
  });
}

self.addEventListener('fetch', function (e) {
  if (e.request.method !== 'GET') return;
  var url = new URL(e.request.url);
  if (url.origin !== location.origin) return;
  url.search = '';
  url.hash = '';
  var key = url.toString();
  var network = fetch(e.request).then(function (res) {
    if (res.ok) {
      var copy = res.clone();
      caches.open(CACHE).then(function (c) { return c.put(key, copy); });
    }
    return res;
  });
  // Without a kept copy the network is all there is: it is waited for.
  var late = new Promise(function (resolve) {
    setTimeout(function () {
      kept(key).then(function (hit) { if (hit) resolve(hit); });
    }, PATIENCE_MS);
  });
  e.respondWith(Promise.race([network, late]).catch(function () {
    return kept(key).then(function (hit) { return hit || Response.error(); });
  }));
});
