// Run as `node ombrix.js ARGS...`, the module starts the program at once with
// the command line; loaded by the page, it waits to be started.
if (typeof require == 'function' && typeof module == 'object' && require.main === module) {
  createOmbrix();
}
