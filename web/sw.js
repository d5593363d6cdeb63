// The page's files for playing offline: each is fetched from the network
// when there is one (so a new build is seen at once) and kept; without a
// network the kept copy serves. The query string (game, seed...) is the
// page's own business and never part of a kept file's name.
'use strict';
var CACHE = 'ombrix';
var FILES = ['./', 'index.html', 'ombrix.js', 'ombrix.wasm', 'manifest.webmanifest',
             'ombrix.svg', 'ombrix-256.png'];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE).then(function (c) { return c.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (e) {
  if (e.request.method !== 'GET') return;
  var url = new URL(e.request.url);
  if (url.origin !== location.origin) return;
  url.search = '';
  url.hash = '';
  var key = url.toString();
  e.respondWith(fetch(e.request).then(function (res) {
    if (res.ok) {
      var copy = res.clone();
      caches.open(CACHE).then(function (c) { return c.put(key, copy); });
    }
    return res;
  }).catch(function () {
    return caches.match(key).then(function (hit) {
      return hit || caches.match(new URL('./', location.href).toString());
    }).then(function (hit) {
      return hit || Response.error();
    });
  }));
});
