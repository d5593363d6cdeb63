// Runs before the program, in both places this build runs. In a browser the
// page's query string becomes the command line. Under node the host's files
// keep their own paths, standard output and error are written byte for byte
// (not a console line at a time), and the module is compiled synchronously:
// the stock loader would fetch() a file path there and fail.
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
      // Every real top-level folder of the host, mounted at its own path.
      fs.readdirSync('/').forEach(function (name) {
        var host = '/' + name;
        if (name == 'dev' || name == 'proc' || name == 'sys') return;
        try {
          if (!fs.lstatSync(host).isDirectory()) return;
        } catch (e) {
          return;
        }
        try {
          FS.mkdir(host);
        } catch (e) {
          // /tmp and /home exist already
        }
        FS.mount(NODEFS, {root: host}, host);
      });
      FS.chdir(process.cwd());
    }];
  } else if (typeof location == 'object') {
    // ?game=runner&players=2&seed=5&demo: the run options, nothing else.
    var args = [];
    new URLSearchParams(location.search).forEach(function (value, name) {
      if (name == 'game' || name == 'players' || name == 'level' || name == 'seed')
        args.push('--' + name, value);
      else if (name == 'demo' || name == 'no-scanlines')
        args.push('--' + name);
    });
    Module['arguments'] = args;
  }
})();
