// Online play in the page: the meeting in a room (room.js) and the WebRTC
// peer connections it sets up, with two data channels to each peer (inputs
// unordered and without retransmission, everything else reliable), handed to
// the program as its transport (Module.rtc). What goes through the room is
// in docs/rtc-signalling.md. Loaded only when the player goes online.
(function (root) {
  'use strict';
  var CHUNK = 900, MAX_PARTS = 8;
  var FIND_MS = 10000;  // the longest a joiner looks for a code, as on the desktop
  var INBOX = 4096;     // packets held for the program: a hidden tab's worth

  function loadScript(src) {
    return new Promise(function (done, fail) {
      var s = document.createElement('script');
      s.src = src;
      s.onload = done;
      s.onerror = function () { fail(new Error('cannot load ' + src)); };
      document.head.appendChild(s);
    });
  }
  var loaded = null;
  function libraries() {
    if (!loaded) {
      loaded = loadScript('libsodium-sumo.js').then(function () {
        return Promise.all([loadScript('libsodium-wrappers-sumo.js'), loadScript('mqtt.min.js'),
          loadScript('room.js')]);
      }).then(function () { return root.OmbrixRoom.ready(); });
      loaded.catch(function () { loaded = null; });
    }
    return loaded;
  }

  // The servers: the query's broker, stun and turn, else ombrix-online.json
  // beside the page, else a broker on the page's own host (mosquitto's
  // websockets listener on its usual port).
  function settings(params) {
    var given = {broker: params.get('broker'), stun: params.get('stun'), turn: params.get('turn'),
      relay: params.has('relay') ? params.get('relay') : null};
    return fetch('ombrix-online.json', {cache: 'no-cache'}).then(function (r) {
      return r.ok ? r.json() : {};
    }).catch(function () { return {}; }).then(function (file) {
      var s = {};
      ['broker', 'stun', 'turn'].forEach(function (k) { s[k] = given[k] || file[k] || ''; });
      // relay: only through the TURN server, so that the other side never
      // learns this side's own addresses.
      var relay = given.relay !== null ? given.relay : file.relay;
      s.relay = relay !== undefined && relay !== null && relay !== false &&
        ['0', 'false', 'off', 'no'].indexOf(String(relay).toLowerCase()) < 0 && !!s.turn;
      if (!s.broker) s.broker = 'ws://' + (location.hostname || '127.0.0.1') + ':9001';
      if (!/^wss?:\/\//.test(s.broker)) s.broker = 'ws://' + s.broker;
      return s;
    });
  }
  // ICE servers: stun HOST:PORT, turn USER:PASS@HOST:PORT. With a TURN
  // server, no STUN server is needed: its allocation gives the reflexive
  // address too.
  function iceConfig(s) {
    var list = [];
    var turn = /^(?:turns?:)?([^:@]+):([^@]+)@(.+)$/.exec(s.turn || '');
    if (turn) list.push({urls: 'turn:' + turn[3], username: turn[1], credential: turn[2]});
    else if (s.stun) list.push({urls: 'stun:' + s.stun.replace(/^stun:/, '')});
    return {iceServers: list, iceTransportPolicy: s.relay ? 'relay' : 'all',
      bundlePolicy: 'max-bundle'};
  }

  // key=value lines, then "." and the body as it is.
  function compose(head, body) {
    var t = '';
    Object.keys(head).forEach(function (k) { t += k + '=' + head[k] + '\n'; });
    return body === undefined ? t : t + '.\n' + body;
  }
  function parse(text) {
    var head = {}, at = 0;
    while (at < text.length) {
      var end = text.indexOf('\n', at);
      if (end < 0) end = text.length;
      var line = text.slice(at, end);
      at = end + 1;
      if (line === '.') return {head: head, body: text.slice(at)};
      var eq = line.indexOf('=');
      if (eq > 0) head[line.slice(0, eq)] = line.slice(eq + 1);
    }
    return {head: head, body: null};
  }
  function parts(head, text) {
    var n = Math.max(1, Math.ceil(text.length / CHUNK)), out = [];
    if (n > MAX_PARTS) return null;
    for (var i = 0; i < n; ++i) {
      var h = Object.assign({}, head, {part: (i + 1) + '/' + n});
      out.push(compose(h, text.slice(i * CHUNK, (i + 1) * CHUNK)));
    }
    return out;
  }
  // Joins the parts of one description; the whole once every part is in.
  function gather(store, msg) {
    var p = /^(\d+)\/(\d+)$/.exec(msg.head.part || '');
    if (!p) return null;
    var i = +p[1], n = +p[2];
    if (n < 1 || n > MAX_PARTS || i < 1 || i > n) return null;
    var key = msg.head.type;
    if (!store[key] || store[key].n !== n) store[key] = {n: n, got: {}};
    store[key].got[i] = msg.body;
    if (Object.keys(store[key].got).length < n) return null;
    var whole = '';
    for (var k = 1; k <= n; ++k) whole += store[key].got[k];
    delete store[key];
    return whole;
  }

  // The transport the program reads: packets from every peer in one queue,
  // sends to a peer's channel by reliability.
  function Transport() {
    this.peers = [];
    this.inbox = new Array(INBOX);
    this.head = 0;
    this.count = 0;
    this.dropped = 0;
  }
  Transport.prototype.push = function (peer, data) {
    if (this.count === INBOX) return void ++this.dropped;
    this.inbox[(this.head + this.count) % INBOX] = {peer: peer, data: data};
    ++this.count;
  };
  Transport.prototype.receive = function () {
    if (!this.count) return null;
    var m = this.inbox[this.head];
    this.inbox[this.head] = undefined;
    this.head = (this.head + 1) % INBOX;
    --this.count;
    return m;
  };
  Transport.prototype.send = function (peer, bytes, reliable) {
    var p = this.peers[peer];
    var ch = p && (reliable ? p.control : p.inputs);
    if (!ch || ch.readyState !== 'open') return false;
    try {
      ch.send(bytes);
    } catch (e) {
      return false;
    }
    p.sent += bytes.length;
    return true;
  };
  Transport.prototype.rtt = function (peer) {
    var p = this.peers[peer];
    return p ? p.rtt : -1;
  };
  Transport.prototype.queued = function (peer) {
    var p = this.peers[peer];
    return p && p.control ? p.control.bufferedAmount : 0;
  };
  Transport.prototype.close = function (peer) {
    var p = this.peers[peer];
    if (!p) return;
    this.peers[peer] = null;
    p.close();
  };
  Transport.prototype.closeAll = function () {
    for (var i = 0; i < this.peers.length; ++i) if (this.peers[i]) this.close(i);
  };

  // One peer connection with its two channels, made the same way on both
  // sides (negotiated, fixed ids): neither waits for the other's announcement.
  function Peer(transport, id, ice, sendSignal) {
    var self = this;
    this.id = id;
    this.rtt = -1;
    this.path = '';
    this.wire = null;
    this.sent = 0;
    this.remoteSet = false;
    this.pending = [];
    this.parts = {};
    this.pc = new RTCPeerConnection(ice);
    this.inputs = this.pc.createDataChannel('inputs',
      {negotiated: true, id: 0, ordered: false, maxRetransmits: 0});
    this.control = this.pc.createDataChannel('control', {negotiated: true, id: 1});
    [this.inputs, this.control].forEach(function (ch) {
      ch.binaryType = 'arraybuffer';
      ch.onmessage = function (e) {
        if (e.data instanceof ArrayBuffer) transport.push(id, new Uint8Array(e.data));
      };
    });
    this.pc.onicecandidate = function (e) {
      var c = e.candidate;
      var line = c ? c.candidate : '';
      // The tests' hook: a loopback run puts its candidates on 127.0.0.1.
      if (line && root.ombrixCandidate) line = root.ombrixCandidate(line);
      var head = {rtc: 'cand', mid: c && c.sdpMid != null ? c.sdpMid : '0'};
      if (c && c.sdpMLineIndex != null) head.mline = c.sdpMLineIndex;
      sendSignal(compose(head, line));
    };
    this.timer = setInterval(function () { self.measure(); }, 1000);
  }
  Peer.prototype.measure = function () {
    var self = this;
    this.pc.getStats().then(function (stats) {
      var chosen = null;
      stats.forEach(function (r) {
        if (r.type === 'transport' && r.selectedCandidatePairId) chosen = r.selectedCandidatePairId;
      });
      stats.forEach(function (r) {
        if (r.type !== 'candidate-pair' || (chosen ? r.id !== chosen : !r.nominated)) return;
        if (r.currentRoundTripTime !== undefined)
          self.rtt = Math.round(r.currentRoundTripTime * 1000);
        // The path in use, this side's end: host, srflx, prflx or relay.
        var local = stats.get(r.localCandidateId);
        if (local) self.path = local.candidateType;
        // What went on the wire: DTLS, SCTP and the payload, and the packets
        // (each with 28 bytes of UDP and IPv4 header more).
        self.wire = {bytes: r.bytesSent, packets: r.packetsSent, at: r.timestamp};
      });
    }).catch(function () {});
  };
  Peer.prototype.candidate = function (msg) {
    if (!msg.body) return;  // the end of the other side's candidates
    // webrtcbin names a candidate's m-line by its index, a browser by its mid.
    var c = {candidate: msg.body.replace(/^a=/, '')};
    if (msg.head.mid !== undefined) c.sdpMid = msg.head.mid;
    if (/^\d+$/.test(msg.head.mline || '')) c.sdpMLineIndex = +msg.head.mline;
    if (c.sdpMid === undefined && c.sdpMLineIndex === undefined) c.sdpMLineIndex = 0;
    if (!this.remoteSet) return void this.pending.push(c);
    this.pc.addIceCandidate(c).catch(function () {});
  };
  Peer.prototype.remote = function (type, sdp) {
    var self = this;
    return this.pc.setRemoteDescription({type: type, sdp: sdp}).then(function () {
      self.remoteSet = true;
      self.pending.splice(0).forEach(function (c) {
        self.pc.addIceCandidate(c).catch(function () {});
      });
    });
  };
  Peer.prototype.close = function () {
    clearInterval(this.timer);
    try { this.pc.close(); } catch (e) { /* already closed */ }
  };

  function machine() {
    var b = root.sodium.randombytes_buf(8), s = '';
    for (var i = 0; i < 8; ++i) s += (b[i] < 16 ? '0' : '') + b[i].toString(16);
    return s;
  }

  // The host's side: a room under a new code, and a peer for every joiner
  // or spectator that says hello. Resolves to {code, transport, close()}.
  function host(params, onNote) {
    return Promise.all([libraries(), settings(params)]).then(function (r) {
      var s = r[1], R = root.OmbrixRoom, ice = iceConfig(s);
      var code = R.newCode(), transport = new Transport(), bySender = new Map();
      var room = new R.Room(s.broker, R.normalCode(code), true, function (m) {
        var msg = parse(m.text), who = bySender.get(m.from);
        if (!who) {
          if (!msg.head.role) return;  // not a hello: nothing to answer
          if (msg.head.rtc !== '1') return void room.reply(m, 'rtc=refused\nreason=rtc\n');
          var id = transport.peers.indexOf(null);
          if (id < 0) id = transport.peers.length;
          who = {hello: m, peer: null};
          who.peer = new Peer(transport, id, ice, function (t) { room.reply(who.hello, t); });
          transport.peers[id] = who.peer;
          bySender.set(m.from, who);
          if (onNote) onNote('a player is connecting');
          return;
        }
        var p = who.peer;
        if (msg.head.rtc === 'cand') return p.candidate(msg);
        if (msg.head.rtc !== 'sdp' || msg.head.type !== 'offer') return;
        var sdp = gather(p.parts, msg);
        if (sdp === null) return;
        p.remote('offer', sdp).then(function () {
          return p.pc.createAnswer();
        }).then(function (answer) {
          return p.pc.setLocalDescription(answer);
        }).then(function () {
          (parts({rtc: 'sdp', type: 'answer'}, p.pc.localDescription.sdp) || []).forEach(
            function (t) { room.reply(who.hello, t); });
        }).catch(function (e) { console.warn('online: the answer failed: ' + e); });
      });
      return room.ready(5000).then(function (ok) {
        if (!ok) {
          room.close();
          throw new Error('The broker at ' + s.broker + ' does not answer.');
        }
        room.offer('rtc=1\nmachine=' + machine() + '\n');
        return {code: code, transport: transport, room: room,
          close: function () { transport.closeAll(); room.close(); }};
      });
    });
  }

  // A joiner's (or spectator's) side: finds the room of `typed`, then offers
  // a peer connection to its host. Resolves to {transport, close()} once the
  // room answered; fails with what to tell the player.
  function join(params, typed, role, onNote) {
    return Promise.all([libraries(), settings(params)]).then(function (r) {
      var s = r[1], R = root.OmbrixRoom, normal = R.normalCode(typed);
      if (!normal) throw new Error('"' + typed + '" is no room code.');
      var transport = new Transport(), peer = null, found = null, refused = null;
      var room = new R.Room(s.broker, normal, false, function (m) {
        var msg = parse(m.text);
        if (m.kind === R.OFFER) {
          if (found) found(msg);
          return;
        }
        if (msg.head.rtc === 'refused') {
          if (refused) refused(msg.head.reason);
          return;
        }
        if (!peer) return;
        if (msg.head.rtc === 'cand') return peer.candidate(msg);
        if (msg.head.rtc !== 'sdp' || msg.head.type !== 'answer') return;
        var sdp = gather(peer.parts, msg);
        if (sdp !== null) peer.remote('answer', sdp).catch(function (e) {
          console.warn('online: the answer was refused: ' + e);
        });
      });
      var close = function () { transport.closeAll(); room.close(); };
      var offered = new Promise(function (done, fail) {
        found = function (msg) { found = null; done(msg); };
        setTimeout(function () {
          fail(new Error('No room answers the code ' + typed + ': check it with the host.'));
        }, FIND_MS);
      });
      return room.ready(5000).then(function (ok) {
        if (!ok) throw new Error('The broker at ' + s.broker + ' does not answer.');
        return offered;
      }).then(function (offer) {
        if (offer.head.rtc !== '1')
          throw new Error('The room\'s host is a desktop that takes no browser players.');
        room.hello(compose({role: role, rtc: '1'}));
        peer = new Peer(transport, 0, iceConfig(s), function (t) { room.hello(t); });
        transport.peers[0] = peer;
        refused = function (why) {
          if (onNote) onNote(why === 'full' ? 'The room is full.' : 'The host refused.');
        };
        return peer.pc.createOffer();
      }).then(function (o) {
        return peer.pc.setLocalDescription(o);
      }).then(function () {
        var list = parts({rtc: 'sdp', type: 'offer'}, peer.pc.localDescription.sdp);
        if (!list) throw new Error('The connection\'s description is too long for the room.');
        list.forEach(function (t) { room.hello(t); });
        return {transport: transport, room: room, close: close};
      }).catch(function (e) {
        close();
        throw e;
      });
    });
  }

  root.OmbrixOnline = {host: host, join: join, parse: parse, compose: compose, parts: parts,
    gather: gather, iceConfig: iceConfig};
})(typeof window == 'object' ? window : this);
