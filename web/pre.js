// Runs inside the program's module, before the program, in both places this
// build runs. Under node the host's files keep their own paths, standard
// output and error are written byte for byte (not a console line at a time),
// and the module is compiled synchronously: the stock loader would fetch() a
// file path there and fail. In a browser the page (index.html) gives the
// command line and the compiled module; here it only gets a way to put files
// in and take them out of the program's file system.
(function () {
  if (typeof process == 'object' && typeof process.versions == 'object' &&
      typeof process.versions.node == 'string') {
    var fs = require('fs');
    var path = require('path');
    Module['instantiateWasm'] = function (imports, done) {
      var bytes = fs.readFileSync(path.join(__dirname, 'ombrix.wasm'));
      var module = new WebAssembly.Module(bytes);
      var instance = new WebAssembly.Instance(module, imports);
      done(instance, module);
      return instance.exports;
    };
    var writer = function (fd) {
      var bytes = [];
      var flush = function () {
        if (bytes.length) fs.writeSync(fd, Buffer.from(bytes));
        bytes = [];
      };
      process.on('exit', flush);
      return function (b) {
        if (b === null || b === undefined) return flush();
        bytes.push(b);
        if (b === 10 || bytes.length >= 4096) flush();
      };
    };
    Module['stdout'] = writer(1);
    Module['stderr'] = writer(2);
    Module['preRun'] = [function () {
      var mount = function (host, at) {
        try {
          FS.mkdir(at);
        } catch (e) {
          // /tmp, /home and /proc exist already
        }
        FS.mount(NODEFS, {root: host}, at);
      };
      // Every real top-level folder of the host, mounted at its own path, so
      // that a file the program writes lands where native one would, or
      // fails as it would there (/proc and /sys take no new files).
      fs.readdirSync('/').forEach(function (name) {
        var host = '/' + name;
        if (name == 'dev') return;
        try {
          if (!fs.lstatSync(host).isDirectory()) return;
        } catch (e) {
          return;
        }
        mount(host, host);
      });
      // /dev keeps the runtime's own null, tty, random and standard streams,
      // which node's file calls cannot stand in for; the host's other
      // entries are reached through a hidden mount of the real /dev: its
      // folders (/dev/shm) mounted over, its devices linked to. A device the
      // host's file calls cannot open as a file (/dev/full) then fails to
      // open, and the write fails as it fails natively.
      var hostDev = '/.host-dev';
      mount('/dev', hostDev);
      var streams = ['stdin', 'stdout', 'stderr'];  // made after this, by the runtime
      fs.readdirSync('/dev').forEach(function (name) {
        if (streams.indexOf(name) >= 0) return;
        var at = '/dev/' + name, own = null;
        try {
          own = FS.lstat(at);
        } catch (e) {
          // not one of the runtime's
        }
        var dir = false;
        try {
          dir = fs.lstatSync(at).isDirectory();
        } catch (e) {
          return;
        }
        if (own && !(dir && FS.isDir(own.mode))) return;
        if (dir) mount(at, at);
        else FS.symlink(hostDev + '/' + name, at);
      });
      // node opens no character device as a file, so /dev/full is the
      // runtime's own device with the real one's numbers: it reads zeros and
      // every write fails for want of space, as the real one does.
      try {
        FS.unlink('/dev/full');
      } catch (e) {
        // the host has none
      }
      var full = FS.makedev(1, 7);
      FS.registerDevice(full, {
        read: function (stream, buffer, offset, length) {
          buffer.fill(0, offset, offset + length);
          return length;
        },
        write: function () {
          throw new FS.ErrnoError(51);  // ENOSPC
        },
      });
      FS.mkdev('/dev/full', full);
      FS.chdir(process.cwd());
    }];
  } else {
    // The page's files (a replay) go in before the program starts.
    var files = Module['files'] || {};
    Module['preRun'] = [function () {
      Object.keys(files).forEach(function (name) {
        FS.writeFile(name, files[name]);
      });
    }];
    Module['readFile'] = function (name) {
      try {
        return FS.readFile(name);
      } catch (e) {
        return null;
      }
    };
  }
})();
