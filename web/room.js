// The page's side of a room: two sides that know a room code meet on an MQTT
// broker (over WebSocket here) without the code, or what they say, in the
// clear there. The same topic, key and sealed format as the desktop's
// net/room.cpp: the topic and the key from HMAC-SHA256 of the code, each
// message sealed with XChaCha20-Poly1305 under that key with the topic as its
// associated data, carrying the sender's id, a counter and the nonces. The
// primitives are libsodium's own (libsodium.js), never a copy of them.
// In the page: OmbrixRoom after libsodium-sumo.js and libsodium-wrappers.js
// (libsodium's full build: only it has HMAC-SHA256) and mqtt.min.js; under
// node: require('./room.js').
(function (root, make) {
  if (typeof module == 'object' && module.exports)
    module.exports = make(() => require('libsodium-wrappers-sumo'), () => require('mqtt'));
  else root.OmbrixRoom = make(() => root.sodium, () => root.mqtt);
})(this, function (getSodium, getMqtt) {
  'use strict';
  const OFFER = 1, HELLO = 2, REPLY = 3;
  const PAYLOAD_MAX = 1024;
  const NONCE = 16;
  const VERSION = 1;
  const NPUB = 24, ABYTES = 16;
  const PLAIN_HEAD = 1 + 8 + 8 + NONCE + NONCE + 2;
  const WIRE_MAX = 1 + NPUB + PLAIN_HEAD + PAYLOAD_MAX + ABYTES;
  const LETTERS = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
  const text = new TextEncoder();
  const untext = new TextDecoder();

  let sodium = null;
  async function ready() {
    if (!sodium) {
      const s = getSodium();
      await s.ready;
      sodium = s;
    }
    return sodium;
  }

  function hmac(code, label) {
    const st = sodium.crypto_auth_hmacsha256_init(text.encode(code));
    sodium.crypto_auth_hmacsha256_update(st, text.encode(label));
    return sodium.crypto_auth_hmacsha256_final(st);
  }

  // A code as typed: upper case, dashes and spaces left out; null when
  // nothing is left or it is too long (the desktop's omx_seal_normal_code).
  function normalCode(typed) {
    let out = '';
    for (const c of String(typed)) {
      if (c == '-' || c == ' ') continue;
      const code = c.charCodeAt(0);
      if (code < 0x21 || code > 0x7e) return null;
      out += c.toUpperCase();
    }
    return out.length > 0 && out.length <= 64 ? out : null;
  }

  // A new code of 9 letters without look-alikes, shown as "7KQ-3XW-9PA".
  function newCode() {
    let s = '';
    for (let i = 0; i < 9; ++i) {
      if (i == 3 || i == 6) s += '-';
      s += LETTERS[sodium.randombytes_uniform(LETTERS.length)];
    }
    return s;
  }

  function derive(code) {
    const t = hmac(code, 'ombrix room topic');
    return {topic: 'ombrix/1/' + sodium.to_hex(t.subarray(0, 16)), box: hmac(code, 'ombrix room box')};
  }

  function put64(p, at, v) {
    for (let i = 0; i < 8; ++i) p[at + i] = Number((v >> BigInt(8 * i)) & 0xffn);
  }
  function get64(p, at) {
    let v = 0n;
    for (let i = 0; i < 8; ++i) v |= BigInt(p[at + i]) << BigInt(8 * i);
    return v;
  }

  // m: {kind, from (BigInt), nonce, about (16 bytes each), text (string or
  // bytes)}. The sealed message as it goes on the broker, or null.
  function seal(keys, m, counter) {
    const body = typeof m.text == 'string' ? text.encode(m.text) : m.text;
    if (body.length > PAYLOAD_MAX) return null;
    const plain = new Uint8Array(PLAIN_HEAD + body.length);
    plain[0] = m.kind;
    put64(plain, 1, m.from);
    put64(plain, 9, BigInt(counter));
    plain.set(m.nonce, 17);
    plain.set(m.about || new Uint8Array(NONCE), 17 + NONCE);
    plain[17 + 2 * NONCE] = body.length & 0xff;
    plain[18 + 2 * NONCE] = body.length >> 8;
    plain.set(body, PLAIN_HEAD);
    const npub = sodium.randombytes_buf(NPUB);
    const sealed = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(
        plain, text.encode(keys.topic), null, npub, keys.box);
    const out = new Uint8Array(1 + NPUB + sealed.length);
    out[0] = VERSION;
    out.set(npub, 1);
    out.set(sealed, 1 + NPUB);
    return out;
  }

  // The message in a sealed one, with its counter, or null when it does not
  // open with the room's key (another code, a changed byte, junk).
  function open(keys, wire) {
    const n = wire.length;
    if (n < 1 + NPUB + PLAIN_HEAD + ABYTES || n > WIRE_MAX || wire[0] != VERSION) return null;
    let plain;
    try {
      plain = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
          null, wire.subarray(1 + NPUB), text.encode(keys.topic), wire.subarray(1, 1 + NPUB),
          keys.box);
    } catch (e) {
      return null;
    }
    const size = plain[17 + 2 * NONCE] | plain[18 + 2 * NONCE] << 8;
    if (plain.length != PLAIN_HEAD + size || size > PAYLOAD_MAX) return null;
    if (plain[0] < OFFER || plain[0] > REPLY) return null;
    return {
      kind: plain[0],
      from: get64(plain, 1),
      counter: get64(plain, 9),
      nonce: plain.slice(17, 17 + NONCE),
      about: plain.slice(17 + NONCE, 17 + 2 * NONCE),
      text: untext.decode(plain.subarray(PLAIN_HEAD)),
    };
  }

  const same = (a, b) => a.length == b.length && a.every((v, i) => v == b[i]);

  // One side in a room, over an MQTT client on `url` (ws://host:port). The
  // host keeps its offer on the broker for whoever comes later; a joiner
  // answers the offer with hellos; the host replies to each hello. Messages
  // from outside the code, changed, replayed or about another room's nonce
  // are dropped and counted, as on the desktop. onMessage(m) hears the rest.
  class Room {
    constructor(url, code, host, onMessage) {
      this.keys = derive(code);
      this.host = host;
      this.onMessage = onMessage;
      this.id = get64(sodium.randombytes_buf(8), 0);
      this.nonce = sodium.randombytes_buf(NONCE);
      this.counter = 0;
      this.offerNonce = null;
      this.senders = new Map();  // the last counter taken from each sender
      this.stats = {received: 0, forged: 0, replayed: 0, stale: 0};
      this.subscribed = false;
      this.keptOffer = null;
      this.waiting = [];
      this.client = getMqtt().connect(url, {clean: true, reconnectPeriod: 1000, connectTimeout: 5000});
      this.client.on('connect', () => {
        this.client.subscribe(this.keys.topic, {qos: 1}, (err) => {
          if (err) return;
          this.subscribed = true;
          if (this.keptOffer) this.offer(this.keptOffer);
          const w = this.waiting.splice(0);
          w.forEach((f) => f());
        });
      });
      this.client.on('close', () => {
        this.subscribed = false;
      });
      this.client.on('message', (topic, payload) => {
        if (payload.length) this.take(new Uint8Array(payload));
      });
    }

    // Resolves once the room can be spoken in, false after `ms`.
    ready(ms) {
      if (this.subscribed) return Promise.resolve(true);
      return new Promise((resolve) => {
        const t = setTimeout(() => resolve(false), ms);
        this.waiting.push(() => {
          clearTimeout(t);
          resolve(true);
        });
      });
    }

    take(wire) {
      const m = open(this.keys, wire);
      if (!m) return void ++this.stats.forged;
      if (m.from == this.id) return;  // its own, back from the broker
      const last = this.senders.get(m.from);
      if (last !== undefined && m.counter <= last) return void ++this.stats.replayed;
      this.senders.set(m.from, m.counter);
      if (this.host) {
        if (m.kind != HELLO || !same(m.about, this.nonce)) return void ++this.stats.stale;
      } else if (m.kind == OFFER) {
        this.offerNonce = m.nonce;
      } else if (m.kind != REPLY || !same(m.about, this.nonce)) {
        return void ++this.stats.stale;
      }
      ++this.stats.received;
      this.onMessage(m);
    }

    publish(kind, about, body, keep) {
      if (!this.subscribed) return false;
      const wire = seal(this.keys, {kind, from: this.id, nonce: this.nonce, about, text: body},
                        ++this.counter);
      if (!wire) return false;
      this.client.publish(this.keys.topic, wire, {qos: 1, retain: keep});
      return true;
    }

    offer(body) {
      this.keptOffer = body;
      return this.host && this.publish(OFFER, null, body, true);
    }
    hello(body) {
      return !this.host && this.offerNonce != null && this.publish(HELLO, this.offerNonce, body, false);
    }
    reply(hello, body) {
      return this.host && this.publish(REPLY, hello.nonce, body, false);
    }

    // Takes the offer off the broker (host) and disconnects.
    close() {
      if (this.host && this.subscribed)
        this.client.publish(this.keys.topic, new Uint8Array(0), {qos: 1, retain: true});
      this.client.end(false);
    }
  }

  return {OFFER, HELLO, REPLY, PAYLOAD_MAX, ready, normalCode, newCode, derive, seal, open, Room};
});
