// Asks the program for its config and hands the answer back as the track
// metadata, where the native side can see it.
(function () {
  "use strict";
  const shell = window.shell;
  shell.invoke("get_config").then((config) =>
    shell.invoke("set_metadata", { metadata: { raw: "", displayLine: "", config } }),
  );
})();
